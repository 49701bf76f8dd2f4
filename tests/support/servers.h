// Real servers for the download tests: the FTP server (pyftpdlib) and the scripted HTTP server
// of tools/, each a process of its own on a loopback address, started by the constructor and
// stopped by the destructor. Each has its own folder: the root it serves and its log.
#pragma once

#if !defined(_WIN32)
#include <sys/types.h>
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// A server process whose first line of output is the port it listens on: started with
// posix_spawn on Linux; under wine, started and stopped by the server broker on the Linux side.
class ServerProcess {
  public:
    explicit ServerProcess(const std::vector<std::string>& argv);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    uint16_t Port() const { return m_port; }

  private:
#if defined(_WIN32)
    uintptr_t m_handle = 0;  // the connection to the broker
#else
    pid_t m_pid = -1;
#endif
    uint16_t m_port = 0;
};

struct FtpOptions {
    std::string host = "127.0.0.1";
    uint16_t port = 0;                                       // 0: any free port
    std::vector<std::pair<std::string, std::string>> users;  // name, password
    bool anonymous = true;
    std::string startDir;     // where a login places the client, relative to the root
    bool silent = false;      // accepts and never greets (logs CONNECT only)
    std::string refuse;       // "passive" (EPSV, PASV) or "active" (PORT, EPRT): answered 550
    std::string pasvAddress;  // the address PASV answers name instead of the server's
    uint64_t cutAfter = 0;    // not 0: the first download of each file ends at this byte
};

class FtpServer {
  public:
    explicit FtpServer(FtpOptions options = {});
    ~FtpServer();
    uint16_t Port() const { return m_process->Port(); }
    // The folder served; write the files the test needs below it.
    const std::string& Root() const { return m_root; }
    std::vector<std::string> LogLines() const;
    // Log lines that begin with prefix ("LOGIN ", "CONNECT", "CMD RETR ").
    int Count(const std::string& prefix) const;
    int Logins() const { return Count("LOGIN "); }
    int Connections() const { return Count("CONNECT"); }

  private:
    std::string m_dir;
    std::string m_root;
    std::string m_log;
    std::unique_ptr<ServerProcess> m_process;
};

class HttpServer {
  public:
    // tls: the name of a certificate of tools/make_test_certs.py ("good", "expired", ...) to speak
    // HTTPS with; empty for plain HTTP.
    explicit HttpServer(const std::string& host = "127.0.0.1", uint16_t port = 0,
                        const std::string& tls = std::string());
    ~HttpServer();
    uint16_t Port() const { return m_process->Port(); }
    const std::string& Root() const { return m_root; }
    // Sets the behaviour of a path ("/q3/x.bsp", "short 2"); see tools/http_server.py.
    void Route(const std::string& path, const std::string& behaviour);
    // The raw bytes of every request received, in order.
    std::vector<std::string> Requests() const;
    int Connections() const;
    // The body bytes the server says it sent, in all (the answers that log them).
    uint64_t Sent() const;

  private:
    std::string m_dir;
    std::string m_root;
    std::string m_log;
    std::string m_routes;
    std::unique_ptr<ServerProcess> m_process;
};

// The folder of the test's certificates (Q3_TEST_CERTS, which tools/test-ca sets while its
// authority is trusted); empty when the tests run without it.
std::string TestCertificates();

}  // namespace testing_support
