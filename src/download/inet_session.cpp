// The internet session and the one FTP and one HTTP connection the downloads keep open.
#include <memory>

#include "download/download.h"
#include "files/reports.h"
#include "platform/inet/inet.h"
#include "script/script.h"

namespace {

struct Holders {
    std::unique_ptr<inet::Session> session;
    std::unique_ptr<inet::FtpConnection> ftp;
    std::string ftpAddress;
    std::unique_ptr<inet::HttpConnection> http;
    std::string httpAddress;
};

Holders& Held() {
    static Holders holders;
    return holders;
}

uint16_t g_ftpPort = 21;
uint16_t g_httpPort = 80;

template <class Connection>
void Drop(std::unique_ptr<Connection>& connection, std::string& address) {
    if (connection) {
        connection->Close();
        connection.reset();
    }
    address.clear();
}

}  // namespace

void G_SetInternetPorts(uint16_t ftpPort, uint16_t httpPort) {
    g_ftpPort = ftpPort;
    g_httpPort = httpPort;
}

uint16_t G_FtpPort() {
    return g_ftpPort;
}
uint16_t G_HttpPort() {
    return g_httpPort;
}

inet::Session* G_ManageInetSession(bool open) {
    Holders& h = Held();
    if (open) {
        if (h.session)
            return h.session.get();
        try {
            h.session = inet::OpenSession(g_misc_title);
        } catch (const InternetException& e) {
            G_ReportInetException(e, "G_ManageInetSession");
            return nullptr;
        }
        return h.session.get();
    }
    if (!h.session)
        return nullptr;
    G_FileHandleFtp("", "", "", nullptr, nullptr, "", "");
    G_FileHandleHTTP("", "", "", nullptr, nullptr);
    G_ConnectToFTP("", "", "", 0);
    G_ConnectToHTTP("", 0);
    h.session->Close();
    h.session.reset();
    return nullptr;
}

inet::FtpConnection* G_ConnectToFTP(const std::string& address, const std::string& user,
                                    const std::string& password, uint16_t port) {
    Holders& h = Held();
    if (address.empty()) {
        Drop(h.ftp, h.ftpAddress);
        return nullptr;
    }
    if (h.ftp) {
        if (h.ftpAddress == address)
            return h.ftp.get();
        Drop(h.ftp, h.ftpAddress);
    }
    inet::Session* session = G_ManageInetSession(true);
    if (session == nullptr)
        return nullptr;
    try {
        h.ftp = session->GetFtpConnection(address, user, password, port, false);
    } catch (const InternetException& e) {
        G_ReportInetException(e, "G_ConnectToFTP");
        return nullptr;
    }
    h.ftpAddress = address;
    return h.ftp.get();
}

inet::HttpConnection* G_ConnectToHTTP(const std::string& address, uint16_t port) {
    Holders& h = Held();
    if (address.empty()) {
        Drop(h.http, h.httpAddress);
        return nullptr;
    }
    if (h.http) {
        if (h.httpAddress == address)
            return h.http.get();
        Drop(h.http, h.httpAddress);
    }
    inet::Session* session = G_ManageInetSession(true);
    if (session == nullptr)
        return nullptr;
    try {
        h.http = session->GetHttpConnection(address, port);
    } catch (const InternetException& e) {
        G_ReportInetException(e, "G_ConnectToHTTP");
        return nullptr;
    }
    h.httpAddress = address;
    return h.http.get();
}
