// HTTP over WinInet: HTTP/1.0 GET requests on a connection object; HTTPS ones are HTTP/1.1 and
// keep their connection alive for the next request of the connection object.
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/inet/inet.h"
#include "platform/inet/wininet/wininet_api.h"
#include "platform/inet/wininet/wininet_inet.h"

namespace inet::wininethost {

namespace {

// A connection opens requests; each request takes its headers, is sent once, and is then queried
// and read. m_sent marks the border between these phases: before a successful SendRequest the
// queries answer false and Read throws. Failures to open, send or read leave as exceptions, while
// a missing status or header is a plain false. The errors raised here carry an empty secret, since
// no password takes part in a request.
constexpr DWORD_PTR kContext = 1;

class WinInetHttpFile final : public HttpFile {
  public:
    WinInetHttpFile(Handle request, std::chrono::milliseconds stall)
        : m_request(std::move(request), std::string()), m_stall(stall) {}
    ~WinInetHttpFile() override { Close(); }

    void AddRequestHeaders(const std::string& headers) override {
        if (!m_request)
            return;
        for (std::string line : HeaderLines(headers)) {
            // WinInet wants a line end after each header, and the size passed counts it: a line of
            // 11 characters goes out with size 13.
            line += "\r\n";
            // Refused when the request has the header already: that is the point of the flag.
            ::HttpAddRequestHeadersA(m_request.Get(), line.c_str(), static_cast<DWORD>(line.size()),
                                     HTTP_ADDREQ_FLAG_ADD_IF_NEW);
        }
    }

    void SendRequest() override {
        // A closed request and a second send get the same error.
        if (!m_request || m_sent)
            throw MakeError(ERROR_INTERNET_INCORRECT_HANDLE_STATE, std::string());
        if (!::HttpSendRequestA(m_request.Get(), nullptr, 0, nullptr, 0))
            throw LastError(std::string());
        // Set only on success: after a failed send the queries go on answering false, and
        // SendRequest may be called again.
        m_sent = true;
        // The answer is in: from here on the body is waited for with the stall bound.
        SetWait(m_request.Get(), INTERNET_OPTION_RECEIVE_TIMEOUT, m_stall);
    }

    bool QueryStatusCode(uint32_t& code) override {
        if (!m_request || !m_sent)
            return false;
        // With the NUMBER flag WinInet writes a DWORD instead of text, so the length is that of
        // the variable. A status of 0 counts as no answer, and code is left untouched on every
        // false.
        DWORD status = 0;
        DWORD length = sizeof status;
        if (!::HttpQueryInfoA(m_request.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                              &status, &length, nullptr) ||
            status == 0)
            return false;
        code = status;
        return true;
    }

    // Handed over as text: the numeric form of the query is 32 bits wide and could not hold a
    // length above 4294967295.
    bool QueryContentLength(std::string& text) override {
        return QueryText(HTTP_QUERY_CONTENT_LENGTH, text);
    }

    bool QueryLocation(std::string& text) override { return QueryText(HTTP_QUERY_LOCATION, text); }

    bool QueryHeader(const std::string& name, std::string& text) override {
        if (!m_request || !m_sent || name.empty())
            return false;
        // HTTP_QUERY_CUSTOM: the buffer holds the header's name going in and its value coming
        // out.
        std::vector<char> buf(std::max<size_t>(256, name.size() + 1));
        for (int round = 0; round < 2; ++round) {
            std::fill(buf.begin(), buf.end(), '\0');
            std::copy(name.begin(), name.end(), buf.begin());
            DWORD length = static_cast<DWORD>(buf.size());
            if (::HttpQueryInfoA(m_request.Get(), HTTP_QUERY_CUSTOM, buf.data(), &length,
                                 nullptr)) {
                text.assign(buf.data(), std::min<size_t>(length, buf.size()));
                return true;
            }
            if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
                return false;
            buf.resize(std::max<size_t>(length + 1, name.size() + 1));
        }
        return false;
    }

    // A closed handle is refused by BlockReader::Read with the same error as an unsent request. A
    // return of 0 for a non-zero count means the body has ended.
    unsigned Read(void* buffer, unsigned count) override {
        if (!m_sent)
            throw MakeError(ERROR_INTERNET_INCORRECT_HANDLE_STATE, std::string());
        return m_request.Read(buffer, count);
    }

    // m_sent stays as it was; later queries fail on the empty handle instead. Closing twice does
    // nothing more.
    void Close() override { m_request.Close(); }

  private:
    bool QueryText(DWORD what, std::string& text) {
        if (!m_request || !m_sent)
            return false;
        // Most values fit the first buffer; a longer one costs a second call with the size WinInet
        // asked for.
        std::vector<char> buf(64);
        DWORD length = static_cast<DWORD>(buf.size());
        if (!::HttpQueryInfoA(m_request.Get(), what, buf.data(), &length, nullptr)) {
            if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
                return false;
            // On this error length holds the bytes needed, terminator included. A value of 100
            // characters reports 101, the buffer grows to 102, and the second call brings length
            // back to 100.
            buf.resize(length + 1);
            length = static_cast<DWORD>(buf.size());
            if (!::HttpQueryInfoA(m_request.Get(), what, buf.data(), &length, nullptr))
                return false;
        }
        // After success length leaves out the terminator, so none ends up in the string. The
        // minimum keeps the copy inside the buffer whatever length says.
        text.assign(buf.data(), std::min<size_t>(length, buf.size()));
        return true;
    }

    BlockReader m_request;
    // Held back until the send succeeds, because the wait for the response headers runs under the
    // reply bound.
    std::chrono::milliseconds m_stall;
    bool m_sent = false;
};

class WinInetHttpConnection final : public HttpConnection {
  public:
    WinInetHttpConnection(Handle connection, bool secure, const Waits& waits)
        : m_connection(std::move(connection)), m_secure(secure), m_waits(waits) {}
    ~WinInetHttpConnection() override { Close(); }

    std::unique_ptr<HttpFile> OpenRequest(const std::string& object) override {
        if (!m_connection)
            throw MakeError(ERROR_INTERNET_INCORRECT_HANDLE_STATE, std::string());
        std::string path = WirePath(object);
        if (path.empty() || path.front() != '/')
            path.insert(path.begin(), '/');
        // Over HTTPS WinInet verifies the chain against the system's roots and the name; none of
        // the INTERNET_FLAG_IGNORE_CERT_* flags is ever set. It would follow a redirection by
        // itself (https to http too): NO_AUTO_REDIRECT leaves that to the caller.
        DWORD flags =
            INTERNET_FLAG_RELOAD | INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_NO_AUTO_REDIRECT;
        // HTTPS keeps its connection for the next request (HTTP/1.1 keep-alive); HTTP asks
        // HTTP/1.0, a connection per request.
        if (m_secure)
            flags |= INTERNET_FLAG_SECURE | INTERNET_FLAG_KEEP_CONNECTION;
        HINTERNET request = ::HttpOpenRequestA(m_connection.Get(), "GET", path.c_str(),
                                               m_secure ? "HTTP/1.1" : "HTTP/1.0", nullptr, nullptr,
                                               flags, kContext);
        if (request == nullptr)
            throw LastError(std::string());
        // Set on the request itself: not every WinInet passes the session's on to its requests.
        SetWait(request, INTERNET_OPTION_RECEIVE_TIMEOUT, m_waits.reply);
        SetWait(request, INTERNET_OPTION_SEND_TIMEOUT, m_waits.reply);
        SetWait(request, INTERNET_OPTION_CONNECT_TIMEOUT, m_waits.reply);
        return std::make_unique<WinInetHttpFile>(Handle(request), m_waits.stall);
    }

    void Close() override { m_connection.Reset(); }

  private:
    Handle m_connection;
    bool m_secure;
    Waits m_waits;
};

}  // namespace

// For HTTP this call only prepares a handle and contacts no server, so an unreachable host shows
// up in SendRequest and not here.
std::unique_ptr<HttpConnection> OpenHttpConnection(HINTERNET session, const std::string& address,
                                                   uint16_t port, bool secure, const Waits& waits) {
    HINTERNET connection =
        ::InternetConnectA(session, address.c_str(), port, nullptr, nullptr, INTERNET_SERVICE_HTTP,
                           secure ? INTERNET_FLAG_SECURE : 0, kContext);
    if (connection == nullptr)
        throw LastError(std::string());
    return std::make_unique<WinInetHttpConnection>(Handle(connection), secure, waits);
}

}  // namespace inet::wininethost
