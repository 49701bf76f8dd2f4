// FTP over curl: one set of handles per connection, so every file shares its control connection.
#include "platform/inet/curl/ftp.h"

#include "platform/inet/curl/transfer.h"

namespace inet::curlhost {

namespace {

// A failure that says the data connection could not be made in the mode asked for: the server
// refused EPSV and PASV or what they named could not be reached (passive), or it refused PORT or
// never connected back (active: behind a NAT router the wait for that ends in a time-out). Every
// other failure (a missing file, a refused login) is the same in either mode.
bool ModeFailed(CURLcode code, bool active) {
    if (active)
        return code == CURLE_FTP_PORT_FAILED || code == CURLE_FTP_ACCEPT_FAILED ||
               code == CURLE_FTP_ACCEPT_TIMEOUT || code == CURLE_OPERATION_TIMEDOUT;
    return code == CURLE_FTP_WEIRD_PASV_REPLY || code == CURLE_FTP_WEIRD_227_FORMAT ||
           code == CURLE_FTP_CANT_GET_HOST || code == CURLE_COULDNT_CONNECT;
}

class CurlFtpFile final : public RemoteFile {
  public:
    explicit CurlFtpFile(std::unique_ptr<Transfer> transfer) : m_transfer(std::move(transfer)) {}
    ~CurlFtpFile() override { Close(); }
    unsigned Read(void* buffer, unsigned count) override {
        return ReadBlock(m_transfer.get(), buffer, count, "The file is closed.");
    }
    void Close() override { EndTransfer(m_transfer); }

  private:
    std::unique_ptr<Transfer> m_transfer;
};

class CurlFtpConnection final : public FtpConnection {
  public:
    CurlFtpConnection(const std::string& address, const std::string& user,
                      const std::string& password, uint16_t port, std::shared_ptr<FtpModes> modes,
                      const Waits& waits)
        : m_handles(std::make_shared<Handles>(waits)),
          m_address(address),
          m_user(user),
          m_password(password),
          m_port(port),
          m_modes(std::move(modes)),
          m_server(address + "\n" + std::to_string(port)) {
        // Log in now: a bodiless request for the login directory leaves the logged-in control
        // connection in the cache of the handles.
        Run(Prepare("", true));
    }
    ~CurlFtpConnection() override { Close(); }

    bool SetCurrentDirectory(const std::string& path) override {
        m_directory = path;
        return true;
    }

    std::unique_ptr<RemoteFile> OpenFile(const std::string& name, uint64_t offset) override {
        if (!m_handles)
            throw MakeError(err::kIncorrectHandleState, "The connection is closed.");
        if (name.empty())
            throw MakeError(err::kExtendedError, "No file name was given.");
        std::string path = m_directory;
        if (!path.empty() && path.back() != '/' && path.back() != '\\')
            path += '/';
        // In the mode the server took last; when it refuses that one, once in the other, which
        // is then the server's for the rest of the session.
        bool& active = m_modes->active[m_server];
        for (int attempt = 0;; ++attempt) {
            auto transfer = Prepare(path + name, false);
            if (offset != 0)  // REST before RETR (Prepare reset the handle)
                curl_easy_setopt(m_handles->easy, CURLOPT_RESUME_FROM_LARGE,
                                 static_cast<curl_off_t>(offset));
            transfer->Start();
            Transfer* t = transfer.get();
            // The file is open once the server has started sending it (or sent all of it).
            t->DriveUntil([t] { return t->Received() > 0; });
            // A transfer that broke after bytes arrived (all of them, on a fast machine, before
            // this returns) is open too: the reads give those bytes, then the break.
            if (!t->Done() || t->Result() == CURLE_OK || t->Received() > 0)
                return std::make_unique<CurlFtpFile>(std::move(transfer));
            const CURLcode code = t->Result();
            InternetException e = MakeError(code, m_handles->errbuf, m_password);
            t->Finish();
            const bool refused = ModeFailed(code, active);
            if (refused)
                active = !active;
            if (refused && attempt == 0)
                continue;
            throw e;  // a refusal in both modes leaves the server with the one tried first
        }
    }

    bool GetFileSize(const std::string& path, uint64_t& size) override {
        if (!m_handles || m_handles->busy)
            return false;
        try {
            Run(Prepare(path, true));
            curl_off_t length = -1;
            curl_easy_getinfo(m_handles->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            if (length < 0)
                return false;
            size = static_cast<uint64_t>(length);
            return true;
        } catch (const InternetException&) {
            return false;
        }
    }

    void Close() override { m_handles.reset(); }

  private:
    // Points the handles at path (relative to the login directory) for a download, or for the
    // commands before one when noBody is set.
    std::unique_ptr<Transfer> Prepare(const std::string& path, bool noBody) {
        if (!m_handles)
            throw MakeError(err::kIncorrectHandleState, "The connection is closed.");
        if (m_handles->busy)
            throw MakeError(err::kFtpTransferInProgress,
                            "A file of this connection is still open.");
        const std::string url = BuildUrl("ftp", m_address, m_port, path);
        CURL* easy = m_handles->easy;
        curl_easy_reset(easy);
        SetCommonOptions(*m_handles);
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_NOBODY, noBody ? 1L : 0L);
        curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, 0L);  // binary
        if (m_modes->active[m_server]) {
            // EPRT, then PORT when refused, for the control connection's address.
            curl_easy_setopt(easy, CURLOPT_FTPPORT, "-");
        } else {
            curl_easy_setopt(easy, CURLOPT_FTP_USE_EPSV, 1L);  // EPSV, then PASV when refused
            // The data connection goes to the control connection's address, whatever a PASV
            // answer names: a server behind NAT often names its private one, and no answer may
            // send the client to another host.
            curl_easy_setopt(easy, CURLOPT_FTP_SKIP_PASV_IP, 1L);
        }
        // Credentials go to curl apart from the URL. None at all is curl's anonymous login.
        if (!m_user.empty() || !m_password.empty()) {
            curl_easy_setopt(easy, CURLOPT_USERNAME, m_user.empty() ? "anonymous" : m_user.c_str());
            curl_easy_setopt(easy, CURLOPT_PASSWORD, m_password.c_str());
        }
        return std::make_unique<Transfer>(m_handles, m_password);
    }

    // Runs the transfer to its end; throws when it failed.
    void Run(std::unique_ptr<Transfer> transfer) {
        transfer->Start();
        transfer->DriveUntil([] { return false; });
        transfer->Finish();
        if (transfer->Result() != CURLE_OK)
            throw MakeError(transfer->Result(), m_handles->errbuf, m_password);
    }

    std::shared_ptr<Handles> m_handles;
    std::string m_address;
    std::string m_user;
    std::string m_password;
    uint16_t m_port;
    std::shared_ptr<FtpModes> m_modes;
    std::string m_server;     // the key of this server in m_modes
    std::string m_directory;  // relative to the login directory
};

}  // namespace

std::unique_ptr<FtpConnection> OpenFtpConnection(const std::string& address,
                                                 const std::string& user,
                                                 const std::string& password, uint16_t port,
                                                 std::shared_ptr<FtpModes> modes,
                                                 const Waits& waits) {
    return std::make_unique<CurlFtpConnection>(address, user, password, port, std::move(modes),
                                               waits);
}

}  // namespace inet::curlhost
