// The session of the curl host and the factory the core calls.
#include <curl/curl.h>

#include <mutex>

#include "platform/inet/curl/curl_inet.h"
#include "platform/inet/curl/ftp.h"
#include "platform/inet/curl/transfer.h"
#include "platform/inet/inet.h"

namespace inet {

namespace {

// The host as a URL names it: an IPv6 address in brackets.
std::string UrlHost(const std::string& address) {
    // "::1" becomes "[::1]", while "[::1]" and "example.com" stay as they are. The address must
    // come without a port, since a colon is taken as the sign of IPv6. An empty address has no
    // colon, so front() is not reached.
    if (address.find(':') == std::string::npos || address.front() == '[')
        return address;
    return "[" + address + "]";
}

class CurlSession final : public Session {
  public:
    CurlSession(std::string agent, const Waits& waits)
        : m_agent(std::move(agent)), m_waits(waits) {}

    std::unique_ptr<FtpConnection> GetFtpConnection(const std::string& address,
                                                    const std::string& user,
                                                    const std::string& password,
                                                    uint16_t port) override {
        // The connection logs in while it is constructed, so this call can wait for the server and
        // throw.
        return curlhost::OpenFtpConnection(UrlHost(address), user, password, port, m_ftpModes,
                                           m_waits);
    }
    std::unique_ptr<HttpConnection> GetHttpConnection(const std::string& address, uint16_t port,
                                                      bool secure) override {
        return curlhost::OpenHttpConnection(UrlHost(address), port, secure, m_agent, m_waits);
    }
    // The connections hold what they need themselves and may outlive the session.
    void Close() override {}

  private:
    std::string m_agent;
    Waits m_waits;
    // Shared by the session's FTP connections, so a mode one of them found is used by the next.
    std::shared_ptr<curlhost::FtpModes> m_ftpModes = std::make_shared<curlhost::FtpModes>();
};

}  // namespace

std::unique_ptr<Session> OpenSession(const std::string& agent, const Waits& waits) {
    // Checked first because the loader's message is more exact than the CURLE_FAILED_INIT that
    // curl_global_init would return.
    if (const std::string missing = curlhost::LibraryError(); !missing.empty())
        throw curlhost::MakeError(err::kInternalError, "libcurl could not be loaded: " + missing);
    static std::once_flag once;
    static CURLcode started = CURLE_OK;
    // Runs once for all sessions and threads; the kept result makes later calls fail the same way.
    std::call_once(once, [] { started = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (started != CURLE_OK)
        throw curlhost::MakeError(started, nullptr, std::string());
    return std::make_unique<CurlSession>(agent, waits);
}

}  // namespace inet
