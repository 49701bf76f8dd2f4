// HTTP over curl: an HTTP request has handles of its own (HTTP/1.0 closes the connection after
// each response anyway); the HTTPS requests of one connection object share one set of handles,
// whose connection cache keeps the connection alive from one request to the next.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "platform/inet/curl/ftp.h"
#include "platform/inet/curl/transfer.h"

namespace inet::curlhost {

namespace {

// The sizes are compared first because std::equal takes the length of a alone and would read past
// a shorter b.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The cast matters: std::tolower is undefined for negative values, which a plain
               // char gives for bytes above 127 where char is signed.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Used on header names and values. For " 1234\r\n" b is 1 and e is 4, so the four characters
// "1234" remain.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    // An empty string, or one of spaces and tabs alone, has no first character to keep.
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// The name of a "Name: value" line, or "" when it is no header line.
std::string HeaderName(const std::string& line) {
    size_t colon = line.find(':');
    if (colon == std::string::npos)
        return {};
    // A line that starts with its colon also gives "", so callers treat it like a line without
    // one.
    return Trim(line.substr(0, colon));
}

// One GET request and its response. Headers are added first, SendRequest returns once the
// response's headers are in, then the Query methods answer from what OnHeader stored and Read
// hands out the body. An object sends once.
class CurlHttpFile final : public HttpFile {
  public:
    // handles: the connection's shared ones (HTTPS), or null for handles of the request's own.
    CurlHttpFile(std::string url, const std::string& agent, const Waits& waits,
                 std::shared_ptr<Handles> handles, bool keepAlive)
        : m_handles(handles ? std::move(handles) : std::make_shared<Handles>(waits)),
          m_url(std::move(url)),
          m_keepAlive(keepAlive) {
        // The agent goes in first, so a User-Agent line passed to AddRequestHeaders later is
        // dropped as already present.
        if (!agent.empty())
            m_headers.push_back("User-Agent: " + HeaderValue(agent));
    }
    ~CurlHttpFile() override { Close(); }

    // The first header of a name wins, whatever its case: after "Accept: a", a line "accept: b" is
    // ignored, also within one call. Lines without a name are skipped. SendRequest copies the list
    // for curl, so a header added after it is not sent.
    void AddRequestHeaders(const std::string& headers) override {
        for (const std::string& line : HeaderLines(headers)) {
            std::string name = HeaderName(line);
            if (name.empty())
                continue;
            bool present =
                std::any_of(m_headers.begin(), m_headers.end(),
                            [&](const std::string& h) { return SameName(HeaderName(h), name); });
            if (!present)
                m_headers.push_back(line);
        }
    }

    void SendRequest() override {
        // m_transfer stays set after a failed send too, so a retry needs a new request object.
        // After Close it is m_handles that is null.
        if (m_transfer || !m_handles)
            throw MakeError(err::kIncorrectHandleState, "The request was already sent.");
        if (m_handles->busy)
            throw MakeError(err::kIncorrectHandleState,
                            "A request of this connection is still open.");
        CURL* easy = m_handles->easy;
        // Options of the previous request on shared handles go; its connection stays cached.
        curl_easy_reset(easy);
        // The reset above also cleared the time-outs, certificate checks and error buffer, so they
        // are set again for each request.
        SetCommonOptions(*m_handles);
        curl_easy_setopt(easy, CURLOPT_URL, m_url.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        // HTTPS: HTTP/2 where the server offers it in the TLS handshake, else HTTP/1.1, both
        // keeping the connection for the next request.
        curl_easy_setopt(
            easy, CURLOPT_HTTP_VERSION,
            static_cast<long>(m_keepAlive ? CURL_HTTP_VERSION_2TLS : CURL_HTTP_VERSION_1_0));
        // A redirect is not followed: the caller gets the 3xx status and reads the target with
        // QueryLocation.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        m_list.reset();
        curl_slist* list = nullptr;
        bool accept = false;
        for (const std::string& h : m_headers) {
            accept = accept || SameName(HeaderName(h), "Accept");
            list = curl_slist_append(list, h.c_str());
        }
        if (!accept)
            list = curl_slist_append(list, "Accept:");  // no Accept header at all
        // curl keeps only the pointer to the list, so m_list owns it until Close has ended the
        // transfer.
        m_list.reset(list);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

        m_transfer = std::make_unique<Transfer>(m_handles, std::string());
        // The callback holds this. That works because the object is neither copied nor moved, and
        // its destructor ends the transfer first.
        m_transfer->onHeader = [this](const char* data, size_t size) { OnHeader(data, size); };
        m_transfer->Start();
        // Body bytes that arrive together with the headers wait in the transfer's ring buffer for
        // Read.
        m_transfer->DriveUntil([this] { return m_headersDone; });
        if (!m_headersDone) {
            // The exception is built before Finish, while the result and the text in errbuf are
            // still those of the failure. A transfer that ended well but without a complete set of
            // headers counts as an invalid answer.
            InternetException e =
                m_transfer->Result() != CURLE_OK
                    ? MakeError(m_transfer->Result(), m_handles->errbuf, std::string())
                    : MakeError(err::kHttpInvalidServerResponse, "The server sent no answer.");
            m_transfer->Finish();
            throw e;
        }
    }

    bool QueryStatusCode(uint32_t& code) override {
        // A status of 0 means the status line held no readable number.
        if (!m_headersDone || m_status <= 0)
            return false;
        code = static_cast<uint32_t>(m_status);
        return true;
    }

    bool QueryContentLength(std::string& text) override {
        if (!m_headersDone || !m_hasLength)
            return false;
        text = m_length;
        return true;
    }

    bool QueryLocation(std::string& text) override {
        if (!m_headersDone || !m_hasLocation)
            return false;
        text = m_location;
        return true;
    }

    bool QueryHeader(const std::string& name, std::string& text) override {
        if (!m_headersDone)
            return false;
        // Fields are kept in order of arrival, so a name sent more than once gives its first
        // value.
        for (const auto& [have, value] : m_fields)
            if (SameName(have, name)) {
                text = value;
                return true;
            }
        return false;
    }

    unsigned Read(void* buffer, unsigned count) override {
        return ReadBlock(m_transfer.get(), buffer, count, "The request was not sent.");
    }

    // The transfer ends first, since curl may use the handles and the header list until then. A
    // second call, as from the destructor, finds nothing left to do. The Query methods still
    // answer afterwards, but Read throws.
    void Close() override {
        EndTransfer(m_transfer);
        m_handles.reset();
        m_list.reset();
    }

  private:
    // Called by the transfer with one header line at a time, line end included.
    void OnHeader(const char* data, size_t size) {
        std::string line(data, size);
        if (line.compare(0, 5, "HTTP/") == 0) {
            // A new response begins (after an interim one): forget the last one's headers.
            m_hasLength = false;
            m_length.clear();
            m_hasLocation = false;
            m_location.clear();
            m_fields.clear();
            m_status = 0;
            size_t sp = line.find(' ');
            // For "HTTP/1.1 200 OK" the space is at 8, and atoi reads from 9 and stops after 200.
            // "HTTP/2 200" works alike.
            if (sp != std::string::npos)
                m_status = std::atoi(line.c_str() + sp + 1);
            return;
        }
        if (line == "\r\n" || line == "\n") {
            // The blank line after an interim response such as 100 does not end the wait, because
            // the final response is still to come. An unreadable status (0) does end it.
            if (m_status >= 200 || m_status == 0)
                m_headersDone = true;
            return;
        }
        if (const std::string name = HeaderName(line); !name.empty())
            m_fields.emplace_back(name, Trim(line.substr(line.find(':') + 1)));
        // The first Content-Length counts, as does the first Location below.
        if (!m_hasLength && SameName(HeaderName(line), "Content-Length")) {
            m_hasLength = true;
            m_length = Trim(line.substr(line.find(':') + 1));
        }
        if (!m_hasLocation && SameName(HeaderName(line), "Location")) {
            m_hasLocation = true;
            m_location = Trim(line.substr(line.find(':') + 1));
        }
    }

    // Frees the whole list; unique_ptr does not call it for null.
    struct SlistFree {
        void operator()(curl_slist* l) const { curl_slist_free_all(l); }
    };

    std::shared_ptr<Handles> m_handles;
    std::string m_url;
    bool m_keepAlive;
    std::vector<std::string> m_headers;
    std::unique_ptr<curl_slist, SlistFree> m_list;
    std::unique_ptr<Transfer> m_transfer;
    bool m_headersDone = false;
    int m_status = 0;
    bool m_hasLength = false;
    std::string m_length;
    bool m_hasLocation = false;
    std::string m_location;
    std::vector<std::pair<std::string, std::string>> m_fields;  // the response's headers
};

class CurlHttpConnection final : public HttpConnection {
  public:
    CurlHttpConnection(std::string address, uint16_t port, bool secure, std::string agent,
                       const Waits& waits)
        : m_address(std::move(address)),
          m_port(port),
          m_secure(secure),
          m_agent(std::move(agent)),
          m_waits(waits) {}

    std::unique_ptr<HttpFile> OpenRequest(const std::string& object) override {
        // BuildUrl puts a slash in front of the path, so one leading slash is taken off here:
        // "/a/b" becomes "a/b" and ends up as "/a/b" again.
        std::string path = object;
        if (!path.empty() && (path[0] == '/' || path[0] == '\\'))
            path.erase(0, 1);
        // A request still open on the shared handles (the caller has not closed it) leaves the
        // next one a set of its own.
        std::shared_ptr<Handles> handles;
        if (m_secure) {
            // Made on the first HTTPS request, and again if one is opened after Close.
            if (!m_shared)
                m_shared = std::make_shared<Handles>(m_waits);
            // A count of 1 means that only this connection holds the handles. A file holds them
            // from its creation until its Close, so a request that is open but not yet sent also
            // keeps the next one off them.
            if (!m_shared->busy && m_shared.use_count() == 1)
                handles = m_shared;
        }
        return std::make_unique<CurlHttpFile>(
            BuildUrl(m_secure ? "https" : "http", m_address, m_port, path), m_agent, m_waits,
            std::move(handles), m_secure);
    }
    // Drops only this connection's share: a file still open keeps the handles alive until it
    // closes.
    void Close() override { m_shared.reset(); }

  private:
    std::string m_address;
    uint16_t m_port;
    bool m_secure;
    std::string m_agent;
    Waits m_waits;
    std::shared_ptr<Handles> m_shared;  // HTTPS: the handles every request shares
};

}  // namespace

std::unique_ptr<HttpConnection> OpenHttpConnection(const std::string& address, uint16_t port,
                                                   bool secure, const std::string& agent,
                                                   const Waits& waits) {
    // Nothing is sent yet; a server that cannot be reached shows up in SendRequest.
    return std::make_unique<CurlHttpConnection>(address, port, secure, agent, waits);
}

}  // namespace inet::curlhost
