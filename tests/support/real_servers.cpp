/*
 * Runs nginx and vsftpd for the tests through tools/real_server.py and reads back what they
 * logged. Each server object makes a temporary folder, starts the script on it through a
 * ServerProcess and finds the logs and, for nginx, the second port in files there. The logs are
 * read anew on each call, so a test sees what has been written so far. The two free functions tell
 * a test beforehand whether this machine has what it needs.
 */
#include "support/real_servers.h"

#if defined(_WIN32)
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {

// A file that cannot be opened gives no lines, the same as an empty one. A carriage return before
// the line end is dropped, so "a\r\nb" gives "a" and "b".
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

std::vector<std::string> Launch(const std::string& server, const std::string& dir) {
    return {Q3_PYTHON, std::string(Q3_SOURCE_DIR) + "/tools/real_server.py", server, "--dir", dir};
}

}  // namespace

std::string RealServerMissing(const std::string& program) {
#if defined(_WIN32)
    // wine shows the Linux file system as drive Z:.
    const std::string path = "Z:\\usr\\sbin\\" + program;
#else
    const std::string path = "/usr/sbin/" + program;
#endif
    if (fs::exists(path))
        return {};
    return "/usr/sbin/" + program + " is missing (Debian package " +
           (program == "nginx" ? "nginx-light" : program) + "; tools/deps installs it)";
}

bool HasIpv6Loopback() {
#if defined(_WIN32)
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return false;
    SOCKET s = ::socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return false;
#else
    int s = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (s < 0)
        return false;
#endif
    // The port stays 0, so the system picks a free one and a port already in use cannot make the
    // bind fail.
    sockaddr_in6 at{};
    at.sin6_family = AF_INET6;
    at.sin6_addr = in6addr_loopback;
    const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
#if defined(_WIN32)
    ::closesocket(s);
#else
    ::close(s);
#endif
    return bound;
}

Nginx::Nginx(const NginxOptions& options) : m_dir(MakeTempDir("q3nginx")) {
    m_root = m_dir + "/root";
    m_root2 = m_dir + "/root2";
    std::vector<std::string> argv = Launch("nginx", m_dir);
    if (!options.tls.empty()) {
        argv.insert(argv.end(), {"--tls", options.tls, "--tls-version", options.tlsVersion});
    }
    argv.insert(argv.end(), {"--second", options.second});
    for (const auto& [path, action] : options.routes)
        argv.insert(argv.end(), {"--route", path + "=" + action});
    m_process = std::make_unique<ServerProcess>(argv);
    // Read after the ServerProcess constructor, which returns once the script has reported the
    // first port. A missing or empty file leaves the second port 0.
    const auto port2 = Lines(m_dir + "/port2");
    m_port2 = port2.empty() ? 0 : static_cast<uint16_t>(std::atoi(port2[0].c_str()));
}

Nginx::~Nginx() {
    // The server is stopped before its folder goes, as it works in there. The error code keeps a
    // failed removal from throwing out of the destructor.
    m_process.reset();
    std::error_code ec;
    fs::remove_all(m_dir, ec);
}

std::vector<std::string> Nginx::LogLines() const {
    return Lines(m_dir + "/logs/access.log");
}

Vsftpd::Vsftpd(const VsftpdOptions& options) : m_dir(MakeTempDir("q3vsftpd")) {
    m_root = m_dir + "/root";
    std::vector<std::string> argv = Launch("vsftpd", m_dir);
    argv.insert(argv.end(), {"--host", options.host});
    if (!options.refuse.empty())
        argv.insert(argv.end(), {"--refuse", options.refuse});
    m_process = std::make_unique<ServerProcess>(argv);
}

Vsftpd::~Vsftpd() {
    m_process.reset();
    std::error_code ec;
    fs::remove_all(m_dir, ec);
}

std::vector<std::string> Vsftpd::LogLines() const {
    return Lines(m_dir + "/vsftpd.log");
}

int Vsftpd::Commands(const std::string& prefix) const {
    int n = 0;
    const std::string mark = "FTP command: Client ";
    for (const std::string& l : LogLines()) {
        const size_t at = l.find(mark);
        if (at == std::string::npos)
            continue;
        // After the client's quoted address: , "COMMAND ..."
        const size_t quote = l.find(", \"", at + mark.size());
        if (quote != std::string::npos && l.compare(quote + 3, prefix.size(), prefix) == 0)
            ++n;
    }
    return n;
}

}  // namespace testing_support
