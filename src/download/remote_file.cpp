// Opening one file on an FTP or HTTP server, with the captions the item line shows meanwhile.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/paths.h"
#include "common/pauses.h"
#include "common/reports.h"
#include "common/run_state.h"
#include "common/server_list.h"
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
        line->Flush();  // the caption of a wait that may be long is shown before it
    }
    auto* connection = connect();
    if (connection == nullptr) {
        G_NoteFailure("could not connect");
        if (line != nullptr)
            line->AppendText(" ... failed!");
        G_Pause(1000);  // lets the caption be read
    }
    return connection;
}

}  // namespace

inet::RemoteFile* G_FileHandleFtp(std::string address, std::string path, std::string name,
                                  uint64_t* size, ProgressLine* line, std::string user,
                                  std::string password, uint16_t port, uint64_t offset) {
    std::unique_ptr<inet::RemoteFile>& held = G_RunState().download.ftpFile;
    inet::FtpConnection* connection =
        Contact(held, address, line, [&] { return G_ConnectToFTP(address, user, password, port); });
    if (connection == nullptr)
        return nullptr;
    if (line != nullptr) {
        line->SetText("Retrieving info on %s", name.c_str());
        line->Flush();
    }
    if (size != nullptr)
        *size = G_GetFtpFileSize(*connection, path + name);
    connection->SetCurrentDirectory(path);  // a refusal shows when the file is opened
    try {
        held = connection->OpenFile(name, offset);
    } catch (const InternetException& e) {
        G_ReportInetException(e, "G_FileHandleFtp");
        G_NoteFailure("the server did not send the file");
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
                                 uint64_t* size, ProgressLine* line, uint16_t port, bool secure,
                                 std::string user, std::string password, HttpResume* resume) {
    std::unique_ptr<inet::HttpFile>& held = G_RunState().download.httpFile;
    inet::HttpConnection* connection =
        Contact(held, address, line, [&] { return G_ConnectToHTTP(address, port, secure); });
    if (connection == nullptr)
        return nullptr;
    // The object name goes out in lower case (ASCII letters only, so that the bytes of a
    // multibyte character are never changed).
    std::string object = G_AsciiLower(path + name);
    // The server asked: the line's own until a redirection moves on. The line's credentials go
    // to the line's server only.
    std::string host = address;
    uint16_t hostPort = port;
    const bool login = secure && !(user.empty() && password.empty());
    uint32_t status = 0;
    bool haveStatus = false;
    for (int redirects = 0;; ++redirects) {
        haveStatus = false;
        try {
            held = connection->OpenRequest(object);
            // The session's agent name is the same fixed name, so every host sends it whether
            // its client puts the agent name in first or the added line.
            std::string headers =
                std::string("Accept: text/*\r\nUser-Agent: ") + kAgentName + "\r\n";
            if (login && host == address && hostPort == port)
                headers += "Authorization: Basic " + G_Base64(user + ":" + password) + "\r\n";
            if (resume != nullptr && resume->offset != 0) {
                headers += "Range: bytes=" + std::to_string(resume->offset) + "-\r\n";
                if (!resume->validator.empty())
                    headers += "If-Range: " + resume->validator + "\r\n";
            }
            held->AddRequestHeaders(headers);
            held->SendRequest();
            haveStatus = held->QueryStatusCode(status);
        } catch (const InternetException& e) {
            G_ReportInetException(e, "G_FileHandleHTTP");
            haveStatus = false;
        }
        // HTTPS lines follow a redirection to an https URL, a few times at the most; HTTP lines
        // never follow one, and every refused one fails as any status from 300 up.
        if (!secure || !haveStatus || !G_IsRedirectStatus(status))
            break;
        std::string location;
        RedirectTarget target;
        if (!held->QueryLocation(location) || !G_ParseHttpsRedirect(location, target)) {
            G_ReportInetException(
                InternetException(inet::err::kHttpsToHttpOnRedirect,
                                  "The server redirected to a place that is not an https URL."),
                "G_FileHandleHTTP");
            G_NoteFailure("the redirection was not followed");
            break;
        }
        if (redirects == kMaxRedirects) {
            G_ReportInetException(InternetException(inet::err::kRedirectFailed,
                                                    "The server redirected too many times."),
                                  "G_FileHandleHTTP");
            G_NoteFailure("the redirection was not followed");
            break;
        }
        if (target.address.empty()) {
            target.address = host;
            target.port = hostPort;
        }
        G_CloseAndRelease(held);
        host = target.address;
        hostPort = target.port;
        object = target.object;
        connection = G_ConnectToHTTP(host, hostPort, true);
        if (connection == nullptr) {
            G_NoteFailure("could not connect to " + host + ", where the server redirected");
            if (line != nullptr)
                line->AppendText(" ... failed!");
            G_Pause(1000);
            return nullptr;
        }
    }
    // An answer without a readable status is no file: treated as a failed request.
    if (!haveStatus || status >= 300) {
        char note[64] = " ... failed!";
        if (haveStatus) {
            std::snprintf(note, sizeof note, " ... got %i error!", static_cast<int>(status));
            G_NoteFailure("the server answered " + std::to_string(status));
        } else {
            G_NoteFailure("the request got no answer");
        }
        if (line != nullptr)
            line->AppendText(note);
        G_CloseAndRelease(held);
        G_Pause(1000);
        return nullptr;
    }
    uint64_t length = G_GetHttpContentLength(*held);
    if (resume != nullptr) {
        resume->partial = false;
        resume->answerValidator.clear();
        if (!held->QueryHeader("ETag", resume->answerValidator))
            held->QueryHeader("Last-Modified", resume->answerValidator);
    }
    if (status == 206) {
        // Only the rest of the file from the kept bytes on will do.
        std::string range;
        uint64_t first = 0;
        uint64_t whole = 0;
        if (resume == nullptr || resume->offset == 0 ||
            !held->QueryHeader("Content-Range", range) ||
            !G_ParseContentRange(range, first, whole) || first != resume->offset ||
            (whole != 0 && length != 0 && first + length != whole)) {
            G_NoteFailure("the server sent another part of the file than the rest asked for");
            if (line != nullptr)
                line->AppendText(" ... failed!");
            G_CloseAndRelease(held);
            G_Pause(1000);
            return nullptr;
        }
        resume->partial = true;
        length = whole != 0 ? whole : (length != 0 ? first + length : 0);
    }
    if (size != nullptr)
        *size = length;
    return held.get();
}

bool G_ParseContentRange(const std::string& text, uint64_t& first, uint64_t& length) {
    // Digits only, no sign, no overflow.
    auto number = [](const std::string& digits, uint64_t& value) {
        if (digits.empty() || digits.size() > 19)
            return false;
        value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        return true;
    };
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos || G_AsciiLower(text.substr(at, 6)) != "bytes ")
        return false;
    std::string rest = text.substr(at + 6);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
        rest.pop_back();
    const size_t dash = rest.find('-');
    const size_t slash = rest.find('/');
    if (dash == std::string::npos || slash == std::string::npos || slash < dash)
        return false;
    uint64_t last = 0;
    if (!number(rest.substr(0, dash), first) ||
        !number(rest.substr(dash + 1, slash - dash - 1), last) || last < first)
        return false;
    const std::string total = rest.substr(slash + 1);
    if (total == "*") {
        length = 0;
        return true;
    }
    return number(total, length) && last + 1 == length;
}

bool G_IsRedirectStatus(uint32_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool G_ParseHttpsRedirect(const std::string& location, RedirectTarget& target) {
    // The object: what follows the server's part, without a fragment; no blank or control
    // character may be in it.
    auto takeObject = [&](std::string rest) {
        rest = rest.substr(0, rest.find('#'));
        for (char c : rest)
            if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
                return false;
        while (!rest.empty() && rest.front() == '/')
            rest.erase(0, 1);
        target.object = rest;
        return true;
    };
    if (location.size() >= 2 && location[0] == '/' && location[1] != '/') {
        target.address.clear();
        target.port = 443;
        return takeObject(location);
    }
    const std::string scheme = "https://";
    if (location.size() <= scheme.size() ||
        G_AsciiLower(location.substr(0, scheme.size())) != scheme)
        return false;
    std::string rest = location.substr(scheme.size());
    const size_t end = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, end);
    rest = end == std::string::npos ? std::string() : rest.substr(end);
    if (!rest.empty() && rest[0] != '/')
        rest.insert(rest.begin(), '/');
    // An IPv6 address in brackets ("[::1]:8443"): taken out, kept bare; the port may follow.
    std::string ipv6;
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos || !G_IsIpv6Literal(authority.substr(1, close - 1)))
            return false;
        ipv6 = authority.substr(1, close - 1);
        authority.erase(0, close + 1);
        if (!authority.empty() && authority[0] != ':')
            return false;
    }
    uint16_t port = 443;
    if (size_t colon = authority.find(':'); colon != std::string::npos) {
        const std::string digits = authority.substr(colon + 1);
        unsigned value = 0;
        if (digits.empty() || digits.size() > 5)
            return false;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value == 0 || value > 65535)
            return false;
        port = static_cast<uint16_t>(value);
        authority.erase(colon);
    }
    if (!ipv6.empty()) {
        target.address = ipv6;
        target.port = port;
        return takeObject(rest);
    }
    // A plain host name or IPv4 address; a login in the URL is refused.
    if (authority.empty())
        return false;
    for (char c : authority)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            return false;
    target.address = authority;
    target.port = port;
    return takeObject(rest);
}

std::string G_Base64(const std::string& bytes) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    if (i + 1 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

uint64_t G_GetHttpContentLength(inet::HttpFile& file) {
    std::string text;
    if (!file.QueryContentLength(text))
        return 0;
    // atoll: the C library's atol is 32 bits wide on Windows.
    return static_cast<uint64_t>(std::atoll(text.c_str()));
}
