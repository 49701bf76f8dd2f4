// Internal to the curl host: the FTP and HTTP connections the session hands out.
#pragma once

#include <memory>
#include <string>

#include "platform/inet/inet.h"

namespace inet::curlhost {

std::unique_ptr<FtpConnection> OpenFtpConnection(const std::string& address,
                                                 const std::string& user,
                                                 const std::string& password, uint16_t port,
                                                 bool passive, const Waits& waits);
std::unique_ptr<HttpConnection> OpenHttpConnection(const std::string& address, uint16_t port,
                                                   bool secure, const std::string& agent,
                                                   const Waits& waits);

}  // namespace inet::curlhost
