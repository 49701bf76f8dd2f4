// The session of the WinInet host, its errors and the factory the core calls.
#include "platform/inet/inet.h"
#include "platform/inet/wininet/wininet_api.h"
#include "platform/inet/wininet/wininet_inet.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace inet {
namespace wininethost {

// A logged-in connection to the server, in the mode modes holds for it (ftp.cpp).
std::unique_ptr<FtpConnection> OpenFtpConnection(FtpServer server, std::shared_ptr<FtpModes> modes);
std::unique_ptr<HttpConnection> OpenHttpConnection(HINTERNET session, const std::string& address,
                                                   uint16_t port, bool secure, const Waits& waits);

// The result of the call is dropped: where WinInet refuses an option, the handle keeps the timeout
// it had.
void SetWait(HINTERNET handle, DWORD option, std::chrono::milliseconds wait) {
    // WinInet takes a 32-bit count of milliseconds, so the wait must lie between 0 and 4294967295,
    // about 49 days.
    DWORD ms = static_cast<DWORD>(wait.count());
    ::InternetSetOptionA(handle, option, &ms, sizeof ms);
}

std::string WirePath(std::string path) {
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

namespace {

std::string Trimmed(std::string text) {
    // System messages end in a line break, which would split the text when the server's answer is
    // appended.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::string MessageFor(DWORD number) {
    char* text = nullptr;
    // ALLOCATE_BUFFER makes the call allocate the text and store its address through the buffer
    // argument, hence the cast and the LocalFree below. The module's table is searched before the
    // system's. IGNORE_INSERTS leaves marks such as %1 as they are, since no arguments are passed.
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                   FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                               ::GetModuleHandleA("wininet.dll"), number, 0,
                               reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string message = n > 0 && text != nullptr ? Trimmed(std::string(text, n)) : std::string();
    if (text != nullptr)
        ::LocalFree(text);
    // A number without a text still gives a usable message: 12999 would read "Internet error
    // 12999."
    if (message.empty())
        message = "Internet error " + std::to_string(number) + ".";
    return message;
}

// The server's last answer on this thread, for ERROR_INTERNET_EXTENDED_ERROR.
std::string LastResponse() {
    // The first call has no buffer and only reports the length; the second fetches the text into
    // one byte more, for the terminator. An answer of 50 characters gets 51 bytes. The error
    // number filled in is not used.
    DWORD error = 0;
    DWORD length = 0;
    ::InternetGetLastResponseInfoA(&error, nullptr, &length);
    if (length == 0)
        return {};
    std::vector<char> buf(length + 1);
    length = static_cast<DWORD>(buf.size());
    if (!::InternetGetLastResponseInfoA(&error, buf.data(), &length))
        return {};
    return Trimmed(std::string(buf.data(), length));
}

}  // namespace

InternetException MakeError(uint32_t number, const std::string& secret) {
    std::string message = MessageFor(number);
    if (number == ERROR_INTERNET_EXTENDED_ERROR) {
        std::string answer = LastResponse();
        if (!answer.empty())
            message += " " + answer;
    }
    // Scrubbed last, so that a password echoed in the server's answer is struck out as well.
    return InternetException(number, Scrub(message, secret));
}

InternetException LastError(const std::string& secret) {
    // Read before anything else, as the calls that build the message may overwrite it.
    DWORD number = ::GetLastError();
    // An exception numbered 0 would carry the system's text for success.
    if (number == 0)
        number = ERROR_INTERNET_INTERNAL_ERROR;
    return MakeError(number, secret);
}

unsigned BlockReader::Read(void* buffer, unsigned count) {
    if (!m_handle)
        throw MakeError(ERROR_INTERNET_INCORRECT_HANDLE_STATE, m_secret);
    // The flag is never cleared, so every later call throws the same error without touching the
    // handle.
    if (m_failed)
        throw MakeError(m_error, m_secret);
    // A request for 10000 bytes returns at most 4096, so callers must loop. A count of 0 returns
    // 0, which looks the same as the end of the data.
    count = std::min(count, 4096u);
    char* out = static_cast<char*>(buffer);
    unsigned done = 0;
    // InternetReadFile may return less than asked before the end, so a short read only leads to
    // another round.
    while (done < count && !m_ended) {
        DWORD got = 0;
        if (!::InternetReadFile(m_handle.Get(), out + done, count - done, &got)) {
            DWORD e = ::GetLastError();
            // With nothing read the error is thrown at once and not recorded. If 1000 bytes came
            // first, they are returned and the next call throws.
            if (done == 0)
                throw MakeError(e, m_secret);
            m_failed = true;
            m_error = e;
            break;
        }
        // Success with zero bytes is WinInet's sign for the end. It is remembered, so later calls
        // return 0 without asking again.
        if (got == 0)
            m_ended = true;
        done += got;
    }
    return done;
}

}  // namespace wininethost

namespace {

// The server's name as InternetConnectA takes it: an IPv6 address in brackets, which wine's
// WinInet needs to resolve it over FTP and to write the Host header of an HTTP request.
std::string ServerName(const std::string& address) {
    if (address.find(':') == std::string::npos || address.front() == '[')
        return address;
    return "[" + address + "]";
}

class WinInetSession final : public Session {
  public:
    // Takes ownership of the raw handle; Close or the destructor gives it back.
    WinInetSession(HINTERNET session, const Waits& waits) : m_session(session), m_waits(waits) {}
    ~WinInetSession() override { Close(); }

    std::unique_ptr<FtpConnection> GetFtpConnection(const std::string& address,
                                                    const std::string& user,
                                                    const std::string& password,
                                                    uint16_t port) override {
        if (!m_session)
            throw wininethost::MakeError(ERROR_INTERNET_INCORRECT_HANDLE_STATE, password);
        return wininethost::OpenFtpConnection(
            {m_session.Get(), ServerName(address), user, password, port, m_waits.reply},
            m_ftpModes);
    }
    std::unique_ptr<HttpConnection> GetHttpConnection(const std::string& address, uint16_t port,
                                                      bool secure) override {
        if (!m_session)
            throw wininethost::MakeError(ERROR_INTERNET_INCORRECT_HANDLE_STATE, std::string());
        return wininethost::OpenHttpConnection(m_session.Get(), ServerName(address), port, secure,
                                               m_waits);
    }
    void Close() override { m_session.Reset(); }

  private:
    wininethost::Handle m_session;
    Waits m_waits;
    std::shared_ptr<wininethost::FtpModes> m_ftpModes = std::make_shared<wininethost::FtpModes>();
};

}  // namespace

std::unique_ptr<Session> OpenSession(const std::string& agent, const Waits& waits) {
    const std::string name = HeaderValue(agent);
    HINTERNET session = ::InternetOpenA(name.empty() ? nullptr : name.c_str(),
                                        INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (session == nullptr)
        throw wininethost::LastError(std::string());
    // The handles made from the session take its bounds.
    wininethost::SetWait(session, INTERNET_OPTION_CONNECT_TIMEOUT, waits.reply);
    wininethost::SetWait(session, INTERNET_OPTION_SEND_TIMEOUT, waits.reply);
    wininethost::SetWait(session, INTERNET_OPTION_RECEIVE_TIMEOUT, waits.reply);
    wininethost::SetWait(session, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, waits.stall);
    // SetWait does not throw, so the handle reaches its owner whether or not each bound was
    // accepted.
    return std::make_unique<WinInetSession>(session, waits);
}

}  // namespace inet
