/*
 * Runs the project's Python FTP and HTTP servers as separate processes and reads their logs for
 * the tests. FtpServer and HttpServer each prepare a temporary folder, turn their options into a
 * command line and hand it to ServerProcess, whose constructor returns only when a port is known.
 * ServerProcess has two forms: one spawns the server itself, the other asks a broker over a
 * socket. After the start, a test and its server share nothing but the network and the files in
 * the folder, so the counting methods parse the log afresh on each call.
 */
#include "support/servers.h"

#if defined(_WIN32)
// winsock2.h must come before windows.h.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on
#else
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/test_support.h"

#if !defined(_WIN32)
// POSIX leaves the declaration of environ to the program that uses it.
extern char** environ;
#endif

namespace fs = std::filesystem;

namespace testing_support {

namespace {

// A file that cannot be opened gives an empty string. Binary mode matters for the HTTP log, whose
// byte counts would no longer fit if line ends were converted.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Tool(const char* name) {
    return std::string(Q3_SOURCE_DIR) + "/tools/" + name;
}

// The servers are reached directly: a proxy set for this machine must not stand between the
// tests and 127.0.0.1.
void NoProxies() {
    // Windows keeps two copies of the environment, the system's and the C runtime's, and both are
    // cleared. The change holds for the whole test process and, where it spawns servers itself,
    // for those started later.
    for (const char* v : {"http_proxy", "HTTP_PROXY", "ftp_proxy", "FTP_PROXY", "all_proxy",
                          "ALL_PROXY", "https_proxy", "HTTPS_PROXY"}) {
#if defined(_WIN32)
        ::SetEnvironmentVariableA(v, nullptr);
        ::_putenv_s(v, "");
#else
        ::unsetenv(v);
#endif
    }
}

}  // namespace

#if defined(_WIN32)

// Under wine the servers are Linux processes that this program cannot start itself: the server
// broker (tools/server_broker.py, started by tools/test-windows, its port in Q3_SERVER_BROKER)
// starts each one, and stops it when this end closes its connection.
namespace {

// The Linux spelling of a Windows path (wine's own translation); other text is left alone.
std::string UnixPath(const std::string& text) {
    if (text.size() < 3 || !std::isalpha(static_cast<unsigned char>(text[0])) || text[1] != ':' ||
        (text[2] != '\\' && text[2] != '/'))
        return text;
    using ToUnix = char*(CDECL*)(const WCHAR*);
    // Looked up at run time because wine alone exports this function; linking to it directly would
    // tie the program to wine's kernel32.
    auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (toUnix == nullptr)
        throw std::runtime_error("the test servers need wine (wine_get_unix_file_name)");
    WCHAR wide[MAX_PATH * 2];
    if (::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide, MAX_PATH * 2) == 0)
        throw std::runtime_error("path too long: " + text);
    char* unix = toUnix(wide);
    if (unix == nullptr)
        throw std::runtime_error("no Linux path for " + text);
    // The name is copied first, as wine allocated it on the process heap and it is freed there
    // next.
    std::string out(unix);
    ::HeapFree(::GetProcessHeap(), 0, unix);
    return out;
}

}  // namespace

// Sends the broker one line with the script and its arguments and reads one line back, the port.
// The connection then stays open for the life of the object, because closing it is the signal to
// stop the server.
ServerProcess::ServerProcess(const std::vector<std::string>& argv) {
    // A static initialiser runs once, so Winsock is started by the first server and the result is
    // kept for later ones.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started || argv.size() < 2)
        throw std::runtime_error("cannot start a server");
    const char* brokerPort = std::getenv("Q3_SERVER_BROKER");
    if (brokerPort == nullptr || std::atoi(brokerPort) <= 0)
        throw std::runtime_error(
            "Q3_SERVER_BROKER is not set: run the tests with tools/test-windows");

    std::string line = fs::path(argv[1]).filename().string();
    for (size_t i = 2; i < argv.size(); ++i)
        line += "\t" + UnixPath(argv[i]);
    line += "\n";

    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        throw std::runtime_error("socket failed");
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(std::atoi(brokerPort)));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
        ::send(s, line.data(), static_cast<int>(line.size()), 0) != static_cast<int>(line.size())) {
        ::closesocket(s);
        throw std::runtime_error("cannot reach the server broker");
    }
    // Reading stops at the line end, at a closed connection or after 256 characters. An answer
    // that does not begin with a number converts to 0 and is quoted in the exception.
    std::string answer;
    char c;
    while (answer.size() < 256 && ::recv(s, &c, 1, 0) == 1 && c != '\n')
        answer += c;
    m_port = static_cast<uint16_t>(std::atoi(answer.c_str()));
    if (m_port == 0) {
        ::closesocket(s);
        throw std::runtime_error("server did not start: " + line + " " + answer);
    }
    m_handle = static_cast<uintptr_t>(s);
}

ServerProcess::~ServerProcess() {
    if (m_handle == 0)
        return;
    // Closing the sending side tells the broker to stop the server while this side can still
    // receive. Waiting for its end of the connection means the server is gone when the destructor
    // returns, so the owner can delete the folder.
    SOCKET s = static_cast<SOCKET>(m_handle);
    ::shutdown(s, SD_SEND);
    // The broker closes its end once the server has stopped.
    char c;
    while (::recv(s, &c, 1, 0) > 0) {
    }
    ::closesocket(s);
}

#else

// Spawns the server with its standard output on a pipe and waits for the port it prints there.
// Standard error is not redirected, so the server's messages appear with those of the tests.
ServerProcess::ServerProcess(const std::vector<std::string>& argv) {
    int out[2];
    if (::pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in this order in the child: the pipe must be on standard output before its
    // original descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int rc = ::posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // posix_spawn returns the error number itself instead of setting errno, so anything but 0
    // means that no process exists.
    if (rc != 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    // The first line is the port; wait for it at most 20 seconds.
    std::string line;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < limit) {
        pollfd p{out[0], POLLIN, 0};
        // Waiting in steps of 200 ms lets the loop check the time limit again when the server
        // stays silent.
        if (::poll(&p, 1, 200) <= 0)
            continue;
        char buf[64];
        ssize_t n = ::read(out[0], buf, sizeof buf);
        // End of file here means the server closed its output, usually by ending, before it wrote
        // a full line, so waiting longer is pointless.
        if (n <= 0)
            break;
        line.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    m_port = static_cast<uint16_t>(std::atoi(line.c_str()));
    // The destructor does not run when a constructor throws, so the process is killed and reaped
    // here.
    if (m_port == 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        throw std::runtime_error("server did not report its port: " + argv[1]);
    }
}

ServerProcess::~ServerProcess() {
    // kill with 0 or a negative id would signal a whole group of processes, so an object without a
    // server must leave here.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    // 100 tries of 20 ms give the server about 2 seconds to end after SIGTERM before it is killed.
    // A successful waitpid also reaps it, so no zombie is left.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
}

#endif

// The folders must exist before the server starts, so the process comes last. Options left at
// empty, false or 0 add no argument, which leaves that behaviour to the script's default; allowed
// anonymous logins likewise add nothing.
FtpServer::FtpServer(FtpOptions options) : m_dir(MakeTempDir("q3ftp")) {
    NoProxies();
    m_root = m_dir + "/root";
    m_log = m_dir + "/log.txt";
    fs::create_directories(m_root);
    if (!options.startDir.empty())
        fs::create_directories(m_root + "/" + options.startDir);
    std::vector<std::string> argv = {Q3_PYTHON, Tool("ftp_server.py"),
                                     "--root",  m_root,
                                     "--log",   m_log,
                                     "--host",  options.host,
                                     "--port",  std::to_string(options.port)};
    // The option is repeated for each user, with name and password joined by a colon.
    for (const auto& [name, password] : options.users) {
        argv.push_back("--user");
        argv.push_back(name + ":" + password);
    }
    if (!options.anonymous)
        argv.push_back("--no-anonymous");
    if (!options.startDir.empty()) {
        argv.push_back("--start-dir");
        argv.push_back(options.startDir);
    }
    if (options.silent)
        argv.push_back("--silent");
    if (!options.refuse.empty()) {
        argv.push_back("--refuse");
        argv.push_back(options.refuse);
    }
    if (!options.pasvAddress.empty()) {
        argv.push_back("--pasv-address");
        argv.push_back(options.pasvAddress);
    }
    if (options.cutAfter != 0) {
        argv.push_back("--cut-after");
        argv.push_back(std::to_string(options.cutAfter));
    }
    m_process = std::make_unique<ServerProcess>(argv);
}

FtpServer::~FtpServer() {
    // Stopping the server first keeps it from writing into the folder while that is being removed.
    m_process.reset();
    std::error_code ec;
    fs::remove_all(m_dir, ec);
}

std::vector<std::string> FtpServer::LogLines() const {
    std::vector<std::string> lines;
    std::istringstream in(Slurp(m_log));
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// Counts the lines that start with the prefix: "AB" matches "AB" and "ABC", but not "A" or "CAB".
// An empty prefix counts every line.
int FtpServer::Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& l : LogLines())
        if (l.compare(0, prefix.size(), prefix) == 0)
            ++n;
    return n;
}

// An empty result means that no certificate folder was set; a caller has to check for it before
// building a path.
std::string TestCertificates() {
    const char* dir = std::getenv("Q3_TEST_CERTS");
    return dir != nullptr ? dir : "";
}

HttpServer::HttpServer(const std::string& host, uint16_t port, const std::string& tls)
    : m_dir(MakeTempDir("q3http")) {
    NoProxies();
    m_root = m_dir + "/root";
    m_log = m_dir + "/log.bin";
    m_routes = m_dir + "/routes.txt";
    fs::create_directories(m_root);
    // Creates an empty file, so the path given to the server exists before the first Route call.
    std::ofstream(m_routes).close();
    std::vector<std::string> argv{Q3_PYTHON,  Tool("http_server.py"),
                                  "--root",   m_root,
                                  "--log",    m_log,
                                  "--routes", m_routes,
                                  "--host",   host,
                                  "--port",   std::to_string(port)};
    if (!tls.empty()) {
        argv.push_back("--tls");
        argv.push_back(tls);
    }
    m_process = std::make_unique<ServerProcess>(argv);
}

HttpServer::~HttpServer() {
    m_process.reset();
    std::error_code ec;
    fs::remove_all(m_dir, ec);
}

void HttpServer::Route(const std::string& path, const std::string& behaviour) {
    // Appending keeps the routes set earlier. The stream is closed on return, so the line is in
    // the file before the test sends its next request.
    std::ofstream out(m_routes, std::ios::app);
    out << path << ' ' << behaviour << '\n';
}

// A request contains line ends of its own, so its length is taken from the line before it. In
// "REQUEST 5\nGET /\nSENT 10\n" the 5 bytes "GET /" are taken and 6 skipped, which lands on "SENT
// 10". A last line without its line end, perhaps still being written, is ignored.
std::vector<std::string> HttpServer::Requests() const {
    std::vector<std::string> requests;
    const std::string log = Slurp(m_log);
    size_t at = 0;
    while (at < log.size()) {
        size_t nl = log.find('\n', at);
        if (nl == std::string::npos)
            break;
        const std::string head = log.substr(at, nl - at);
        at = nl + 1;
        if (head.compare(0, 8, "REQUEST ") == 0) {
            size_t n = std::strtoul(head.c_str() + 8, nullptr, 10);
            requests.push_back(log.substr(at, n));
            at += n + 1;
        }
    }
    return requests;
}

namespace {

// Calls head(line) for each line of an HTTP server's log that is not part of a request's bytes.
template <class Head>
void ForEachHead(const std::string& log, Head head) {
    // The same walk as in Requests, but the request's bytes are skipped instead of returned. A
    // request that happens to contain a line "CONNECT" or "SENT 9" therefore does not disturb the
    // counts.
    size_t at = 0;
    while (at < log.size()) {
        const size_t nl = log.find('\n', at);
        if (nl == std::string::npos)
            break;
        const std::string line = log.substr(at, nl - at);
        at = nl + 1;
        head(line);
        if (line.compare(0, 8, "REQUEST ") == 0)
            at += std::strtoul(line.c_str() + 8, nullptr, 10) + 1;
    }
}

}  // namespace

int HttpServer::Connections() const {
    int n = 0;
    // The whole line must be "CONNECT"; the comparison adds 1 or 0.
    ForEachHead(Slurp(m_log), [&](const std::string& line) { n += line == "CONNECT"; });
    return n;
}

uint64_t HttpServer::Sent() const {
    uint64_t sent = 0;
    ForEachHead(Slurp(m_log), [&](const std::string& line) {
        // The numbers are added up over all connections: "SENT 100" and "SENT 250" give 350.
        if (line.compare(0, 5, "SENT ") == 0)
            sent += std::strtoull(line.c_str() + 5, nullptr, 10);
    });
    return sent;
}

}  // namespace testing_support
