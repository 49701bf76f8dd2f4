// The internet client of the download engine: one session, FTP and HTTP connections made from
// it, and remote files read in blocks. Each host implements it in a folder of its own (curl/ on
// Linux, wininet/ on Windows); this header names no system or library header.
//
// Every failure throws InternetException (platform/exceptions.h) with an error number and a
// message. The numbers are WinInet's on every host (the constants below), so a report reads the
// same wherever it was made. No message ever holds a password.
//
// Ownership: every object is owned by the caller, who closes it and then destroys it. Close
// remote files before their connection and connections before their session.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace inet {

// Error numbers, as WinInet numbers them.
namespace err {
constexpr uint32_t kTimeout = 12002;
constexpr uint32_t kExtendedError = 12003;  // the server refused; the message holds its answer
constexpr uint32_t kInternalError = 12004;
constexpr uint32_t kInvalidUrl = 12005;
constexpr uint32_t kNameNotResolved = 12007;
constexpr uint32_t kLoginFailure = 12015;
constexpr uint32_t kIncorrectHandleState = 12019;
constexpr uint32_t kCannotConnect = 12029;
constexpr uint32_t kConnectionAborted = 12030;
constexpr uint32_t kConnectionReset = 12031;
constexpr uint32_t kFtpTransferInProgress = 12110;
constexpr uint32_t kFtpDropped = 12111;
constexpr uint32_t kHttpInvalidServerResponse = 12152;
// The server's certificate: signed by no trusted root, for another name, out of its dates; and
// a secure channel that could not be set up.
constexpr uint32_t kSecInvalidCa = 12045;
constexpr uint32_t kSecCertCnInvalid = 12038;
constexpr uint32_t kSecCertDateInvalid = 12037;
constexpr uint32_t kSecCertError = 12055;
constexpr uint32_t kSecurityChannelError = 12157;
// A redirection that is not followed: to a place that is no https URL, or one too many.
constexpr uint32_t kHttpsToHttpOnRedirect = 12040;
constexpr uint32_t kRedirectFailed = 12156;
}  // namespace err

// How long the client waits on a server before it gives up with err::kTimeout. The defaults are
// the program's; tests shorten them (G_SetInternetWaits of the download engine), nothing else does.
struct Waits {
    // To connect, and for every answer the client waits for: an HTTP status line and headers,
    // the FTP greeting and each reply on the control connection.
    std::chrono::milliseconds reply{15000};
    // A transfer that moves no byte for this long is broken; a slow one that keeps moving never is.
    std::chrono::milliseconds stall{30000};
};

// Paths and objects: both '/' and '\\' separate components, as everywhere in the core; what goes
// out on the wire uses '/'.

// A file being read from a server. Destroying it closes it.
class RemoteFile {
  public:
    virtual ~RemoteFile() = default;
    // Waits for up to count bytes (count at most 4096) and returns how many arrived: fewer only
    // when the data ends, 0 at the end. When the transfer fails, the bytes that arrived before
    // the failure are handed out first, then the next call throws.
    virtual unsigned Read(void* buffer, unsigned count) = 0;
    // Ends the transfer (early or not) and releases it; idempotent, never throws.
    virtual void Close() = 0;
};

// A GET request and, once sent, its response.
class HttpFile : public RemoteFile {
  public:
    // Adds each "Name: value" line of headers (each ended by CR LF) unless the request already
    // has a header of that name (names compare without regard to case). A control character
    // inside a line goes out as a space.
    virtual void AddRequestHeaders(const std::string& headers) = 0;
    // Sends the request with no body and waits for the status line and headers; throws when the
    // server cannot be reached or the exchange breaks before the headers are in.
    virtual void SendRequest() = 0;
    // The response's status code; false when the response has none that can be read.
    virtual bool QueryStatusCode(uint32_t& code) = 0;
    // The Content-Length header's value as the server wrote it; false when there is none.
    virtual bool QueryContentLength(std::string& text) = 0;
    // The Location header's value as the server wrote it; false when there is none.
    virtual bool QueryLocation(std::string& text) = 0;
    // The value of the response's header of that name (names compare without regard to case)
    // as the server wrote it, the first one when there are several; false when there is none.
    virtual bool QueryHeader(const std::string& name, std::string& text) = 0;
};

// A logged-in FTP control connection. Transfers are binary.
//
// Paths are relative to the directory the login placed the connection in (one beginning with '/'
// starts at the server's root), whatever an earlier call did: a reused connection finds every
// file where a fresh one would.
class FtpConnection {
  public:
    virtual ~FtpConnection() = default;
    // Makes path the directory OpenFile reads from; false when the server refuses it. A host
    // may learn of a refusal only when the file is opened, and answer true here.
    virtual bool SetCurrentDirectory(const std::string& path) = 0;
    // Starts the binary download of name in the current directory, from byte offset on (REST
    // before the transfer when offset is not 0); throws when the server refuses it (missing
    // file, no permission, no restart at the offset) or the transfer cannot start.
    virtual std::unique_ptr<RemoteFile> OpenFile(const std::string& name, uint64_t offset = 0) = 0;
    // The size of the file at path, asked of the server afresh (never from a cache); false when
    // the server has no such file or gives no size.
    virtual bool GetFileSize(const std::string& path, uint64_t& size) = 0;
    // Logs out and closes; idempotent, never throws.
    virtual void Close() = 0;
};

// An HTTP server, or an HTTPS one: HTTP requests are HTTP/1.0 with a connection of their own;
// HTTPS requests are HTTP/1.1 (HTTP/2 where the server offers it and the host's library speaks
// it) and the requests of one connection object share one kept-alive connection, one after the
// other (a request is closed before the next is sent). Requests are never answered from a cache,
// and never follow a redirection (the caller decides, from the status and QueryLocation). No user
// name or password is sent but a header the caller adds. Over HTTPS the server's certificate chain
// is verified against the system's trust store and its name against the address, always; a refusal
// throws from SendRequest with one of the err::kSec* numbers.
class HttpConnection {
  public:
    virtual ~HttpConnection() = default;
    // A GET request for the object, the place below the server's root ("q3/x.bsp" asks for
    // "/q3/x.bsp"). Nothing is sent before SendRequest. The request starts with the session's
    // agent name (through HeaderValue) as its User-Agent header (none when the name is empty) and
    // no Accept header.
    virtual std::unique_ptr<HttpFile> OpenRequest(const std::string& object) = 0;
    virtual void Close() = 0;
};

class Session {
  public:
    virtual ~Session() = default;
    // Connects and logs in. An empty user name with an empty password is an anonymous login.
    // Throws when the server cannot be reached or refuses the login. Files come over passive
    // data connections first (EPSV, then PASV); a server that refuses them is asked in active
    // mode (PORT), and the mode a server took is the one its connections of this session use
    // first.
    virtual std::unique_ptr<FtpConnection> GetFtpConnection(const std::string& address,
                                                            const std::string& user,
                                                            const std::string& password,
                                                            uint16_t port) = 0;
    // An HTTP connection object for the server; it may connect only when a request is sent.
    virtual std::unique_ptr<HttpConnection> GetHttpConnection(const std::string& address,
                                                              uint16_t port,
                                                              bool secure = false) = 0;
    virtual void Close() = 0;
};

// Opens a session with the agent name and the system's proxy configuration, bounding every wait
// of its connections and files by waits; throws when the client library cannot be started.
// Implemented once per host.
std::unique_ptr<Session> OpenSession(const std::string& agent, const Waits& waits = {});

// text fit for a header value: every control character (CR and LF among them) becomes a space,
// so that no text can end a header line and start another.
inline std::string HeaderValue(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return text;
}

// Strikes every occurrence of secret out of text, so that a password never reaches a report.
inline std::string Scrub(std::string text, const std::string& secret) {
    if (secret.empty())
        return text;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 4))
        text.replace(at, secret.size(), "****");
    return text;
}

// The lines of a block of request headers, without their line ends and through HeaderValue;
// empty lines left out.
inline std::vector<std::string> HeaderLines(const std::string& headers) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < headers.size()) {
        size_t end = headers.find('\n', start);
        if (end == std::string::npos)
            end = headers.size();
        std::string line = headers.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (!line.empty())
            lines.push_back(HeaderValue(std::move(line)));
    }
    return lines;
}

}  // namespace inet
