// Fuzzes what the program makes of an HTTP server's answer: the status line, the headers and the
// Content-Length read from them, and the body the required-file download reads and checks
// against its size. The input's first two bytes are the size the script expects (little-endian);
// the rest is the whole answer, sent as it stands by a server on 127.0.0.1 in this process,
// which then closes the connection. Each input is one G_DownloadRequiredFile from that server
// into a scratch folder, through the host's own internet client.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "common/run_state.h"
#include "download/download.h"
#include "platform/host.h"
#include "script/script.h"
#include "support/progress_lines.h"
#include "ui/headless/headless_view.h"

namespace {

// Answers every connection with the current answer, then closes it.
class AnswerServer {
  public:
    AnswerServer() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_listener, 16) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            std::abort();
        m_port = ntohs(a.sin_port);
        std::thread([this] { Serve(); }).detach();
    }
    uint16_t Port() const { return m_port; }
    void SetAnswer(std::string answer) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answer = std::move(answer);
    }

  private:
    void Serve() {
        for (;;) {
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            // The request up to its blank line (bounded: the client sends a short one).
            std::string request;
            char buf[2048];
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 2000) <= 0)
                    break;
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                request.append(buf, static_cast<size_t>(n));
            }
            std::string answer;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                answer = m_answer;
            }
            size_t sent = 0;
            while (sent < answer.size()) {
                const ssize_t n =
                    ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
        }
    }

    int m_listener = -1;
    uint16_t m_port = 0;
    std::mutex m_mutex;
    std::string m_answer;
};

struct Stage : testing_support::ProgressLines<ui::HeadlessView> {
    Stage() {
        plat::SetPacing(0);
        // A run of the fuzzer never waits long on its own server, whatever it answered.
        G_SetInternetWaits({std::chrono::milliseconds(2000), std::chrono::milliseconds(2000)});
        line = "http://127.0.0.1:" + std::to_string(server.Port()) + "/q3/";
        const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                          ("q3-http-answer-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // An absolute name: the fuzzer reads its corpus relative to the current directory.
        file = (dir / "x.bsp").string();
        temporary = (dir / "~x.bsp.tmp").string();
    }
    AnswerServer server;
    std::string line;  // the server line, with the answering server's port
    std::string file;
    std::string temporary;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Stage* stage = new Stage;
    if (size < 2)
        return 0;
    const uint32_t expected =
        static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8);
    stage->server.SetAnswer(std::string(reinterpret_cast<const char*>(data + 2), size - 2));

    G_ResetRunState();
    g_files_inetpaths.Clear();
    g_files_inetpaths.Add(stage->line);
    const int result = G_DownloadRequiredFile(CServerList::kHttpBit, stage->file, expected,
                                              &stage->item, &stage->overall);
    G_ManageInetSession(false);

    // A file is in place exactly when the download says so, and then with its size.
    std::error_code ec;
    const bool placed = std::filesystem::exists(stage->file, ec);
    if (placed != (result == kDownloadOk))
        std::abort();
    if (placed && std::filesystem::file_size(stage->file, ec) != expected)
        std::abort();
    if (std::filesystem::exists(stage->temporary, ec))
        std::abort();  // a failed or finished download leaves no temporary file
    std::filesystem::remove(stage->file, ec);
    return 0;
}
