// Linux internet host: inet.h over libcurl (multi interface, pull-style reads).
//
// Checklist, and where it differs from the Windows program (WinInet):
// - Session: the agent name goes out as the User-Agent of HTTP requests; proxies are the
//   system's as curl finds them (http_proxy, ftp_proxy, no_proxy), the Linux counterpart of
//   "use the preconfigured proxy".
// - FTP: one curl handle and connection cache per FtpConnection, so every file of a connection
//   goes over the one logged-in control connection; passive data connections first (EPSV, then
//   PASV), active mode (EPRT, then PORT) on the control connection's address when the server
//   refuses them, remembered per server for the session (WinInet: its passive flag, then without);
//   binary; credentials handed to curl apart from the
//   URL. An empty user and password log in as anonymous.
//   Paths are relative to the login directory: curl returns there before every transfer on a
//   reused connection. SetCurrentDirectory only records the directory; the server sees the CWD
//   when the file is opened. The size lookup is SIZE, not a listing.
//   An idle control connection is kept (WinInet keeps it too); when the server has dropped it,
//   curl logs in again instead of failing. A file closed before the server has sent all it
//   announced costs the control connection: the next file logs in again.
// - HTTP: HTTP/1.0 GET, no redirection followed, no cache (curl has none; through a proxy curl
//   adds "Pragma: no-cache"). No Accept header unless the caller adds one.
// - HTTPS: HTTP/1.1, or HTTP/2 where the server offers it in the handshake, the requests of one
//   connection object sharing one set of handles and so one kept-alive connection; over TLS
//   (curl's OpenSSL), the peer's chain verified against the system's
//   trust store wherever the distribution keeps it (trust_store.h: Debian's /etc/ssl/certs,
//   Fedora's /etc/pki/tls/certs, ...; SSL_CERT_FILE and SSL_CERT_DIR name another) and its name
//   against the address, always. The shipped program's libcurl has no store of its own. A refusal
//   is CURLE_PEER_FAILED_VERIFICATION, numbered from curl's message as WinInet numbers it (12045
//   untrusted, 12038 wrong name, 12037 dates).
// - Reads: the transfer runs in this thread only while Read, OpenFile, SendRequest or Close
//   drive it; received data waits in a bounded buffer and the transfer pauses when it is full.
// - Errors: curl's codes become WinInet's numbers (inet::err); the message is curl's text, and
//   the connection's password is struck out of it.
// - Backslashes in paths and objects go out as slashes.
// - Waits: the session's bounds (inet::Waits). The connection and each answer before the data
//   (HTTP status line and headers, the FTP greeting and replies, the server's connection back in
//   active mode) within the reply bound; then a transfer that moves no byte within the stall
//   bound fails. curl bounds the connections; the transfer's own watch bounds the rest.
// - The agent name and every added header line go out with their control characters as spaces.
// - libcurl is loaded at the first internet call (curl_library.cpp). Without it no session opens:
//   OpenSession throws "libcurl could not be loaded: " and the loader's message.
#pragma once

#include <string>

namespace inet::curlhost {

// The file libcurl is loaded from ("libcurl.so.4"). For tests, which name one that is not there
// to meet a machine without libcurl; it counts only before the first internet call of the
// process.
void SetLibraryName(const std::string& name);
// The loader's message when libcurl could not be loaded; empty when it was (loads it first).
std::string LibraryError();

}  // namespace inet::curlhost
