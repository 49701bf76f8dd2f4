// Internal to the curl host: the FTP and HTTP connections the session hands out.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/inet/inet.h"

namespace inet::curlhost {

// The data-connection mode each FTP server of a session took: passive (EPSV, then PASV) until a
// server refuses it, then active (PORT). Keyed by address and port; kept for the session's life.
struct FtpModes {
    std::map<std::string, bool> active;
};

std::unique_ptr<FtpConnection> OpenFtpConnection(const std::string& address,
                                                 const std::string& user,
                                                 const std::string& password, uint16_t port,
                                                 std::shared_ptr<FtpModes> modes,
                                                 const Waits& waits);
std::unique_ptr<HttpConnection> OpenHttpConnection(const std::string& address, uint16_t port,
                                                   bool secure, const std::string& agent,
                                                   const Waits& waits);

}  // namespace inet::curlhost
