// Windows internet host: inet.h over WinInet, synchronous.
//
// Checklist, and where it differs from the Windows program:
// - Session: InternetOpenA with the agent name and INTERNET_OPEN_TYPE_PRECONFIG (the system's
//   proxy settings), no flags. An empty agent name opens the session without one, so that no
//   empty User-Agent header keeps the request's own from being added.
// - FTP: InternetConnectA with INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE first; until a data
//   connection to the server has worked, a failed one is tried again over a new login without
//   the flag (active mode), and the mode that worked is the server's for the session. Context 1;
//   an empty user name and password log in as anonymous (null
//   strings to WinInet). The login directory is read once (FtpGetCurrentDirectoryA) and every
//   path is taken from it, so a reused connection finds each file where a fresh one would.
//   SetCurrentDirectory is FtpSetCurrentDirectoryA; the size is the first entry of
//   FtpFindFirstFileA with INTERNET_FLAG_RELOAD; files open with FtpOpenFileA, GENERIC_READ,
//   FTP_TRANSFER_TYPE_BINARY.
// - HTTP: InternetConnectA with INTERNET_SERVICE_HTTP and no user name or password;
//   HttpOpenRequestA "GET", HTTP/1.0, no referrer, no accept types, INTERNET_FLAG_RELOAD |
//   INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_NO_AUTO_REDIRECT; each header line goes to
//   HttpAddRequestHeadersA with HTTP_ADDREQ_FLAG_ADD_IF_NEW on its own, so that one refused line
//   does not drop the lines after it; HttpSendRequestA without headers or body; HttpQueryInfoA
//   for the status code and the Content-Length text.
// - HTTPS: the same with INTERNET_FLAG_SECURE on the connection and the request, but HTTP/1.1
//   with INTERNET_FLAG_KEEP_CONNECTION, so the connection object's requests share one
//   connection; WinInet (wine's
//   too) verifies the chain against the system's roots and the name, and refuses from
//   HttpSendRequestA (12045 untrusted, 12038 wrong name, 12037 dates, 12057 no revocation
//   check possible). No INTERNET_FLAG_IGNORE_CERT_* flag is ever set. Redirections are not
//   followed here (NO_AUTO_REDIRECT); HTTP_QUERY_LOCATION gives the target to the caller.
// - Reads: InternetReadFile until the block is full or the data ends.
// - Waits: the session's bounds (inet::Waits) as WinInet's timeouts on the session handle, which
//   its connections and requests take: connect, send and receive (the FTP control connection's
//   replies, an HTTP response's headers) within the reply bound, FTP data within the stall
//   bound; a sent HTTP request reads its body with the stall bound. Each request gets its
//   timeouts set again (wine passes the session's on to FTP only). The FTP login runs on a
//   thread of its own, waited for within the reply bound (wine waits a fixed minute for a
//   greeting); a login given up on closes its connection when it ends.
// - The agent name goes to InternetOpenA with its control characters as spaces, and so does
//   every added header line.
// - Errors: the WinInet error number, its message from wininet.dll's message table
//   (FormatMessageA), and for ERROR_INTERNET_EXTENDED_ERROR the server's last answer
//   (InternetGetLastResponseInfoA); the connection's password is struck out of every message.
// - Backslashes in paths and objects go out as slashes.
// Nothing here includes windows.h or wininet.h into its includers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/exceptions.h"

namespace inet::wininethost {

// The exception for a WinInet error number, with its message; secret struck out.
InternetException MakeError(uint32_t number, const std::string& secret);
// The exception for the calling thread's last error.
InternetException LastError(const std::string& secret);
// Backslashes to slashes.
std::string WirePath(std::string path);

}  // namespace inet::wininethost
