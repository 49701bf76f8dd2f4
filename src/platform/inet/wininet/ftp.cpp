// FTP over WinInet: one logged-in control connection per FtpConnection.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/inet/inet.h"
#include "platform/inet/wininet/wininet_api.h"
#include "platform/inet/wininet/wininet_inet.h"

namespace inet::wininethost {

namespace {

constexpr DWORD_PTR kContext = 1;

class WinInetFtpFile final : public RemoteFile {
  public:
    WinInetFtpFile(Handle handle, std::string secret)
        : m_reader(std::move(handle), std::move(secret)) {}
    ~WinInetFtpFile() override { Close(); }
    unsigned Read(void* buffer, unsigned count) override { return m_reader.Read(buffer, count); }
    void Close() override { m_reader.Close(); }

  private:
    BlockReader m_reader;
};

class WinInetFtpConnection final : public FtpConnection {
  public:
    WinInetFtpConnection(Handle connection, std::string password)
        : m_connection(std::move(connection)), m_password(std::move(password)) {
        char dir[MAX_PATH + 1] = {};
        DWORD length = sizeof dir;
        // The length WinInet reports is not relied upon (wine counts the terminating zero).
        if (::FtpGetCurrentDirectoryA(m_connection.Get(), dir, &length))
            m_loginDir = dir;
        if (m_loginDir.empty() || m_loginDir.back() != '/')
            m_loginDir += '/';
    }
    ~WinInetFtpConnection() override { Close(); }

    bool SetCurrentDirectory(const std::string& path) override {
        if (!m_connection)
            return false;
        return ::FtpSetCurrentDirectoryA(m_connection.Get(), FromLogin(path).c_str()) != FALSE;
    }

    // The server's last answer on the control connection begins with code.
    static bool LastAnswerIs(const char* code) {
        const DWORD error = ::GetLastError();
        char text[512] = {};
        DWORD detail = 0;
        DWORD length = sizeof text - 1;
        const bool got = ::InternetGetLastResponseInfoA(&detail, text, &length) != FALSE;
        ::SetLastError(error);
        if (!got)
            return false;
        const std::string answer(text, std::min<DWORD>(length, sizeof text - 1));
        for (size_t at = 0; at < answer.size(); at = answer.find('\n', at) + 1) {
            if (answer.compare(at, 3, code) == 0)
                return true;
            if (answer.find('\n', at) == std::string::npos)
                break;
        }
        return false;
    }

    std::unique_ptr<RemoteFile> OpenFile(const std::string& name, uint64_t offset) override {
        if (!m_connection)
            throw MakeError(ERROR_INTERNET_INCORRECT_HANDLE_STATE, m_password);
        if (offset != 0) {
            // The restart point holds for the next RETR, the one FtpOpenFile sends.
            // Binary first: servers refuse a restart in ASCII mode, which a listing may have
            // left on the connection.
            ::FtpCommandA(m_connection.Get(), FALSE, FTP_TRANSFER_TYPE_BINARY, "TYPE I", kContext,
                          nullptr);
            const std::string rest = "REST " + std::to_string(offset);
            // Some WinInets count the "350" that accepts it as a failure: the server's last
            // answer says.
            if (!::FtpCommandA(m_connection.Get(), FALSE, FTP_TRANSFER_TYPE_BINARY, rest.c_str(),
                               kContext, nullptr) &&
                !LastAnswerIs("350"))
                throw LastError(m_password);
        }
        HINTERNET file = ::FtpOpenFileA(m_connection.Get(), WirePath(name).c_str(), GENERIC_READ,
                                        FTP_TRANSFER_TYPE_BINARY, kContext);
        if (file == nullptr)
            throw LastError(m_password);
        return std::make_unique<WinInetFtpFile>(Handle(file), m_password);
    }

    bool GetFileSize(const std::string& path, uint64_t& size) override {
        if (!m_connection)
            return false;
        WIN32_FIND_DATAA entry{};
        HINTERNET find = ::FtpFindFirstFileA(m_connection.Get(), FromLogin(path).c_str(), &entry,
                                             INTERNET_FLAG_RELOAD, kContext);
        if (find == nullptr)
            return false;
        ::InternetCloseHandle(find);
        size = (static_cast<uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
        return true;
    }

    void Close() override { m_connection.Reset(); }

  private:
    // A path relative to the login directory as an absolute one ("/" starts at the root).
    std::string FromLogin(const std::string& path) const {
        std::string wire = WirePath(path);
        if (!wire.empty() && wire.front() == '/')
            return wire;
        return m_loginDir + wire;
    }

    Handle m_connection;
    std::string m_password;
    std::string m_loginDir;
};

}  // namespace

std::unique_ptr<FtpConnection> OpenFtpConnection(HINTERNET session, const std::string& address,
                                                 const std::string& user,
                                                 const std::string& password, uint16_t port,
                                                 bool passive, std::chrono::milliseconds reply) {
    // The login runs on a thread of its own and is waited for within the reply bound: not every
    // WinInet bounds its wait for the greeting by the session's timeouts (wine waits a fixed
    // minute). A login given up on closes its connection when it ends.
    struct Login {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        bool abandoned = false;
        HINTERNET connection = nullptr;
        std::optional<InternetException> failure;
    };
    auto login = std::make_shared<Login>();
    std::thread([login, session, address, user, password, port, passive] {
        // No user name and no password: WinInet's anonymous login.
        const bool anonymous = user.empty() && password.empty();
        HINTERNET connection =
            ::InternetConnectA(session, address.c_str(), port, anonymous ? nullptr : user.c_str(),
                               anonymous ? nullptr : password.c_str(), INTERNET_SERVICE_FTP,
                               passive ? INTERNET_FLAG_PASSIVE : 0, kContext);
        std::optional<InternetException> failure;
        if (connection == nullptr)
            failure = LastError(password);  // the server's answer is this thread's to read
        std::lock_guard<std::mutex> lock(login->mutex);
        if (login->abandoned) {
            if (connection != nullptr)
                ::InternetCloseHandle(connection);
            return;
        }
        login->connection = connection;
        login->failure = std::move(failure);
        login->done = true;
        login->ended.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(login->mutex);
    if (!login->ended.wait_for(lock, reply, [&] { return login->done; })) {
        login->abandoned = true;
        throw MakeError(ERROR_INTERNET_TIMEOUT, password);
    }
    if (login->failure)
        throw *login->failure;
    return std::make_unique<WinInetFtpConnection>(Handle(login->connection), password);
}

}  // namespace inet::wininethost
