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

// A logged-in control connection, made within the reply bound. The login runs on a thread of its
// own: not every WinInet bounds its wait for the greeting by the session's timeouts (wine waits a
// fixed minute). A login given up on closes its connection when it ends.
Handle Login(const FtpServer& server, bool passive) {
    struct Attempt {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        bool abandoned = false;
        HINTERNET connection = nullptr;
        std::optional<InternetException> failure;
    };
    auto login = std::make_shared<Attempt>();
    std::thread([login, server, passive] {
        // No user name and no password: WinInet's anonymous login.
        const bool anonymous = server.user.empty() && server.password.empty();
        HINTERNET connection =
            ::InternetConnectA(server.session, server.address.c_str(), server.port,
                               anonymous ? nullptr : server.user.c_str(),
                               anonymous ? nullptr : server.password.c_str(), INTERNET_SERVICE_FTP,
                               passive ? INTERNET_FLAG_PASSIVE : 0, kContext);
        std::optional<InternetException> failure;
        if (connection == nullptr)
            failure = LastError(server.password);  // the server's answer is this thread's to read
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
    if (!login->ended.wait_for(lock, server.reply, [&] { return login->done; })) {
        login->abandoned = true;
        throw MakeError(ERROR_INTERNET_TIMEOUT, server.password);
    }
    if (login->failure)
        throw *login->failure;
    return Handle(login->connection);
}

class WinInetFtpConnection final : public FtpConnection {
  public:
    WinInetFtpConnection(FtpServer server, std::shared_ptr<FtpModes> modes)
        : m_server(std::move(server)),
          m_modes(std::move(modes)),
          m_mode((*m_modes)[m_server.address + "\n" + std::to_string(m_server.port)]),
          m_connection(Login(m_server, !m_mode.active)) {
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
        if (::FtpSetCurrentDirectoryA(m_connection.Get(), FromLogin(path).c_str()) == FALSE)
            return false;
        m_directory = FromLogin(path);
        return true;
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
            throw MakeError(ERROR_INTERNET_INCORRECT_HANDLE_STATE, m_server.password);
        const std::string wire = WirePath(name);
        HINTERNET file = InEitherMode(wire, [&]() -> HINTERNET {
            if (offset != 0 && !Restart(offset))
                return nullptr;
            return ::FtpOpenFileA(m_connection.Get(), wire.c_str(), GENERIC_READ,
                                  FTP_TRANSFER_TYPE_BINARY, kContext);
        });
        return std::make_unique<WinInetFtpFile>(Handle(file), m_server.password);
    }

    bool GetFileSize(const std::string& path, uint64_t& size) override {
        if (!m_connection)
            return false;
        const std::string wire = FromLogin(path);
        WIN32_FIND_DATAA entry{};
        HINTERNET find = nullptr;
        try {
            find = InEitherMode(wire, [&] {
                return ::FtpFindFirstFileA(m_connection.Get(), wire.c_str(), &entry,
                                           INTERNET_FLAG_RELOAD, kContext);
            });
        } catch (const InternetException&) {
            return false;
        }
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

    // Sets the restart point of the next RETR, the one FtpOpenFile sends, on the login in use.
    // Binary first: servers refuse a restart in ASCII mode, which a listing may have left on the
    // connection. Some WinInets count the "350" that accepts it as a failure: the server's last
    // answer says.
    bool Restart(uint64_t offset) {
        ::FtpCommandA(m_connection.Get(), FALSE, FTP_TRANSFER_TYPE_BINARY, "TYPE I", kContext,
                      nullptr);
        const std::string rest = "REST " + std::to_string(offset);
        return ::FtpCommandA(m_connection.Get(), FALSE, FTP_TRANSFER_TYPE_BINARY, rest.c_str(),
                             kContext, nullptr) != FALSE ||
               LastAnswerIs("350");
    }

    // Whether the server says that path is not there: SIZE, over the control connection alone,
    // answered 550. A name that holds a control character is not asked.
    bool ServerLacks(const std::string& path) {
        for (char c : path)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                return false;
        // Servers answer SIZE in binary mode only (a listing leaves the connection in ASCII).
        ::FtpCommandA(m_connection.Get(), FALSE, FTP_TRANSFER_TYPE_BINARY, "TYPE I", kContext,
                      nullptr);
        const std::string command = "SIZE " + path;
        if (::FtpCommandA(m_connection.Get(), FALSE, FTP_TRANSFER_TYPE_BINARY, command.c_str(),
                          kContext, nullptr))
            return false;
        char answer[512] = {};
        DWORD error = 0;
        DWORD length = sizeof answer;
        if (!::InternetGetLastResponseInfoA(&error, answer, &length))
            return false;
        return std::string(answer, std::min<size_t>(length, sizeof answer)).find("550") == 0;
    }

    // open() makes a data connection for path and returns its handle, or null. WinInet tells no
    // refused PASV or PORT from a missing file, so until a data connection to this server has
    // worked, a failure for a file the server does not say is missing is tried once more over a
    // fresh login in the other mode; the mode that works is the server's for the rest of the
    // session. Throws the first failure when neither does.
    template <class Open>
    HINTERNET InEitherMode(const std::string& path, Open open) {
        HINTERNET handle = open();
        if (handle != nullptr) {
            m_mode.known = true;
            return handle;
        }
        InternetException first = LastError(m_server.password);
        if (m_mode.known || ServerLacks(path))
            throw first;
        try {
            Handle other = Login(m_server, m_mode.active);
            if (!m_directory.empty())
                ::FtpSetCurrentDirectoryA(other.Get(), m_directory.c_str());
            std::swap(m_connection, other);
            m_mode.active = !m_mode.active;
            handle = open();
            if (handle == nullptr) {
                std::swap(m_connection, other);  // back to the first mode's login
                m_mode.active = !m_mode.active;
            }
        } catch (const InternetException&) {
        }
        if (handle == nullptr)
            throw first;
        m_mode.known = true;
        return handle;
    }

    FtpServer m_server;
    std::shared_ptr<FtpModes> m_modes;
    FtpMode& m_mode;  // this server's entry in m_modes
    Handle m_connection;
    std::string m_loginDir;
    std::string m_directory;  // the last directory set, absolute
};

}  // namespace

std::unique_ptr<FtpConnection> OpenFtpConnection(FtpServer server,
                                                 std::shared_ptr<FtpModes> modes) {
    return std::make_unique<WinInetFtpConnection>(std::move(server), std::move(modes));
}

}  // namespace inet::wininethost
