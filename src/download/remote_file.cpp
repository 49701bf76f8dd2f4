// Opening one file on an FTP or HTTP server, with the captions the item line shows meanwhile.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "download/download.h"
#include "files/reports.h"
#include "platform/host.h"
#include "platform/inet/inet.h"

namespace {

std::unique_ptr<inet::RemoteFile>& FtpFile() {
    static std::unique_ptr<inet::RemoteFile> file;
    return file;
}

std::unique_ptr<inet::HttpFile>& HttpFile() {
    static std::unique_ptr<inet::HttpFile> file;
    return file;
}

template <class F>
void Drop(std::unique_ptr<F>& file) {
    if (file) {
        file->Close();
        file.reset();
    }
}

// Lower case for the HTTP object name: ASCII letters only, so that the bytes of a multibyte
// character are never changed.
std::string ToLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

inet::RemoteFile* G_FileHandleFtp(std::string address, std::string path, std::string name,
                                  uint32_t* size, ProgressLine* line, std::string user,
                                  std::string password) {
    std::unique_ptr<inet::RemoteFile>& held = FtpFile();
    Drop(held);
    if (address.empty())
        return nullptr;
    if (line != nullptr) {
        line->SetPos(0);
        line->SetText("Contacting %s", address.c_str());
    }
    inet::FtpConnection* connection = G_ConnectToFTP(address, user, password, G_FtpPort());
    if (connection == nullptr) {
        if (line != nullptr)
            line->AppendText(" ... failed!");
        plat::Sleep(1000);
        return nullptr;
    }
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

uint32_t G_GetFtpFileSize(inet::FtpConnection& connection, const std::string& path) {
    uint64_t size = 0;
    try {
        if (!connection.GetFileSize(path, size))
            return 0;
    } catch (const InternetException&) {
        return 0;  // a lookup that finds nothing is no failure worth a report
    }
    return static_cast<uint32_t>(size);  // the low 32 bits
}

inet::HttpFile* G_FileHandleHTTP(std::string address, std::string path, std::string name,
                                 uint32_t* size, ProgressLine* line) {
    std::unique_ptr<inet::HttpFile>& held = HttpFile();
    Drop(held);
    if (address.empty())
        return nullptr;
    if (line != nullptr) {
        line->SetPos(0);
        line->SetText("Contacting %s", address.c_str());
    }
    inet::HttpConnection* connection = G_ConnectToHTTP(address, G_HttpPort());
    if (connection == nullptr) {
        if (line != nullptr) {
            line->AppendText(" ... failed!");
            plat::Sleep(1000);
        }
        return nullptr;
    }
    const std::string object = ToLower(path + name);
    uint32_t status = 0;
    bool haveStatus = false;
    try {
        held = connection->OpenRequest(object);
        // The request already carries the session's agent name (misc_title) as its User-Agent,
        // as WinInet puts it there, so the server sees misc_title; "KORVANs_installer" goes out
        // only when misc_title is empty.
        held->AddRequestHeaders("Accept: text/*\r\nUser-Agent: KORVANs_installer\r\n");
        held->SendRequest();
        haveStatus = held->QueryStatusCode(status);
    } catch (const InternetException& e) {
        G_ReportInetException(e, "G_FileHandleHTTP");
        if (line != nullptr)
            line->AppendText(" ... failed!");
        Drop(held);
        plat::Sleep(1000);
        return nullptr;
    }
    if (!haveStatus) {
        // An answer without a readable status is no file: treated as a failed request.
        if (line != nullptr)
            line->AppendText(" ... failed!");
        Drop(held);
        plat::Sleep(1000);
        return nullptr;
    }
    if (status >= 300) {
        if (line != nullptr) {
            char note[64];
            std::snprintf(note, sizeof note, " ... got %i error!", static_cast<int>(status));
            line->AppendText(note);
        }
        Drop(held);
        plat::Sleep(1000);
        return nullptr;
    }
    if (size != nullptr)
        *size = G_GetHttpContentLength(*held);
    return held.get();
}

uint32_t G_GetHttpContentLength(inet::HttpFile& file) {
    std::string text;
    if (!file.QueryContentLength(text))
        return 0;
    return static_cast<uint32_t>(std::atol(text.c_str()));
}
