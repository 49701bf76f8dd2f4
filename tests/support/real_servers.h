// Real servers from Debian's packages for the download tests: nginx (nginx-light) and vsftpd, each
// run by tools/real_server.py on loopback from a folder of the test's own (its configuration,
// logs, pid and temporary files; no system service or file outside it is touched). Started by
// the constructor, stopped by the destructor; under wine through the server broker, like the
// other servers of support/servers.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/servers.h"

namespace testing_support {

// Why a real server cannot run on this machine ("nginx" or "vsftpd"): its program is missing.
// Empty when it can.
std::string RealServerMissing(const std::string& program);
// Whether a server can listen on the IPv6 loopback address ::1 here.
bool HasIpv6Loopback();

struct NginxOptions {
    std::string tls;                 // a certificate of tools/make_test_certs.py; empty: plain HTTP
    std::string tlsVersion = "1.3";  // the one TLS version offered ("1.2" or "1.3")
    // Paths of the first host and what they answer: "302 URL" ({port2} stands for the second
    // host's port) or "404".
    std::vector<std::pair<std::string, std::string>> routes;
    std::string second = "127.0.0.2";  // the second host's address ("::1" for IPv6)
};

// nginx on 127.0.0.1 and a second address (127.0.0.2 unless chosen), each with its own port and
// root.
class Nginx {
  public:
    explicit Nginx(const NginxOptions& options = {});
    ~Nginx();
    uint16_t Port() const { return m_process->Port(); }
    uint16_t Port2() const { return m_port2; }
    const std::string& Root() const { return m_root; }    // 127.0.0.1's files
    const std::string& Root2() const { return m_root2; }  // the second host's files
    // The access log: "<address>:<port> <connection> <protocol> <tls version> "<request line>"
    // <status> <bytes>", one line per request.
    std::vector<std::string> LogLines() const;

  private:
    std::string m_dir;
    std::string m_root;
    std::string m_root2;
    uint16_t m_port2 = 0;
    std::unique_ptr<ServerProcess> m_process;
};

struct VsftpdOptions {
    std::string host = "127.0.0.1";  // or "::1"
    std::string refuse;              // "passive" (pasv_enable=NO) or "active" (port_enable=NO)
};

// vsftpd serving Root() to anonymous logins ("anonymous" or "ftp", any password), read-only.
class Vsftpd {
  public:
    explicit Vsftpd(const VsftpdOptions& options = {});
    ~Vsftpd();
    uint16_t Port() const { return m_process->Port(); }
    const std::string& Root() const { return m_root; }
    // vsftpd's log of every command and reply ("FTP command: Client "127.0.0.1", "PASV"").
    std::vector<std::string> LogLines() const;
    // The commands it received that begin with prefix ("PASV", "PORT ", "USER ").
    int Commands(const std::string& prefix) const;

  private:
    std::string m_dir;
    std::string m_root;
    std::unique_ptr<ServerProcess> m_process;
};

}  // namespace testing_support
