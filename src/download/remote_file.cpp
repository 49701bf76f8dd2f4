// Opening one file on an FTP or HTTP server, with the captions the item line shows meanwhile.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/paths.h"
#include "common/pauses.h"
#include "common/reports.h"
#include "common/run_state.h"
#include "download/download.h"
#include "platform/host.h"
#include "platform/inet/inet.h"

namespace {

// The start both protocols share: closes the file held from the previous call, shows
// "Contacting <address>" and connects. Null (with the failure shown) when no connection can be
// made, and at once for an empty address, which only closes.
template <class RemoteFile, class Connect>
auto Contact(std::unique_ptr<RemoteFile>& held, const std::string& address, ProgressLine* line,
             Connect connect) -> decltype(connect()) {
    G_CloseAndRelease(held);
    if (address.empty())
        return nullptr;
    if (line != nullptr) {
        line->SetPos(0);
        line->SetText("Contacting %s", address.c_str());
    }
    auto* connection = connect();
    if (connection == nullptr) {
        if (line != nullptr)
            line->AppendText(" ... failed!");
        G_Pause(1000);  // lets the caption be read
    }
    return connection;
}

}  // namespace

inet::RemoteFile* G_FileHandleFtp(std::string address, std::string path, std::string name,
                                  uint64_t* size, ProgressLine* line, std::string user,
                                  std::string password) {
    std::unique_ptr<inet::RemoteFile>& held = G_RunState().download.ftpFile;
    inet::FtpConnection* connection = Contact(
        held, address, line, [&] { return G_ConnectToFTP(address, user, password, G_FtpPort()); });
    if (connection == nullptr)
        return nullptr;
    if (line != nullptr)
        line->SetText("Retrieving info on %s", name.c_str());
    if (size != nullptr)
        *size = G_GetFtpFileSize(*connection, path + name);
    connection->SetCurrentDirectory(path);  // a refusal shows when the file is opened
    try {
        held = connection->OpenFile(name);
    } catch (const InternetException& e) {
        G_ReportInetException(e, "G_FileHandleFtp");
        return nullptr;
    }
    return held.get();
}

uint64_t G_GetFtpFileSize(inet::FtpConnection& connection, const std::string& path) {
    uint64_t size = 0;
    try {
        if (!connection.GetFileSize(path, size))
            return 0;
    } catch (const InternetException&) {
        return 0;  // a lookup that finds nothing is no failure worth a report
    }
    return size;
}

inet::HttpFile* G_FileHandleHTTP(std::string address, std::string path, std::string name,
                                 uint64_t* size, ProgressLine* line) {
    std::unique_ptr<inet::HttpFile>& held = G_RunState().download.httpFile;
    inet::HttpConnection* connection =
        Contact(held, address, line, [&] { return G_ConnectToHTTP(address, G_HttpPort()); });
    if (connection == nullptr)
        return nullptr;
    // The object name goes out in lower case (ASCII letters only, so that the bytes of a
    // multibyte character are never changed).
    const std::string object = G_AsciiLower(path + name);
    uint32_t status = 0;
    bool haveStatus = false;
    try {
        held = connection->OpenRequest(object);
        // The session's agent name is the same fixed name, so every host sends it whether its
        // client puts the agent name in first or the added line.
        held->AddRequestHeaders(std::string("Accept: text/*\r\nUser-Agent: ") + kAgentName +
                                "\r\n");
        held->SendRequest();
        haveStatus = held->QueryStatusCode(status);
    } catch (const InternetException& e) {
        G_ReportInetException(e, "G_FileHandleHTTP");
        haveStatus = false;
    }
    // An answer without a readable status is no file: treated as a failed request.
    if (!haveStatus || status >= 300) {
        char note[64] = " ... failed!";
        if (haveStatus)
            std::snprintf(note, sizeof note, " ... got %i error!", static_cast<int>(status));
        if (line != nullptr)
            line->AppendText(note);
        G_CloseAndRelease(held);
        G_Pause(1000);
        return nullptr;
    }
    if (size != nullptr)
        *size = G_GetHttpContentLength(*held);
    return held.get();
}

uint64_t G_GetHttpContentLength(inet::HttpFile& file) {
    std::string text;
    if (!file.QueryContentLength(text))
        return 0;
    // atoll: the C library's atol is 32 bits wide on Windows.
    return static_cast<uint64_t>(std::atoll(text.c_str()));
}
