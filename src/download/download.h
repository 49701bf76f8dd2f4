// The download engine as the install worker sees it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/progress_line.h"
#include "common/run_state.h"
#include "common/server_list.h"
#include "platform/file.h"
#include "platform/inet/inet.h"

// The next server to try, shared by every download of a run (it lives in the run state); -1
// once the list is used up.
extern int32_t& g_currentServer;

// Result codes of G_DownloadRequiredFile.
constexpr int kDownloadOk = 0;
constexpr int kDownloadNoServer = 1;
constexpr int kDownloadLocalFailure = 5;
constexpr int kDownloadBroken = 6;

// Fetches a missing required file into the current directory. mask: CServerList::kFtpBit and
// kHttpBit.
// digest: the file's SHA-256 in hexadecimal when the script gives one; a file that arrives with
// another is deleted and the next server tried, as for a size mismatch.
int G_DownloadRequiredFile(int mask, const std::string& name, uint64_t expectedSize,
                           ProgressLine* item, ProgressLine* overall,
                           const std::string& digest = std::string());
// true: the session, opened on first use (null when it cannot be); false: closes everything.
inet::Session* G_ManageInetSession(bool open);

// How long the engine waits on a server (inet::Waits: 15 s for a connection and each answer, 30 s
// of a transfer without a byte). Tests shorten them to meet dead servers in little time; the
// next session opened takes them. (A reset of the run state keeps them.)
void G_SetInternetWaits(const inet::Waits& waits);

// The User-Agent of every HTTP request, on every host. The script's title never goes into a
// request.
constexpr char kAgentName[] = "KORVANs_installer";

// ---- Sessions and connections ------------------------------------------------------------
// The FTP connection to address, kept open for the next request of the same address; an empty
// address (or another one) closes the one held. Null when it cannot be made.
inet::FtpConnection* G_ConnectToFTP(const std::string& address, const std::string& user,
                                    const std::string& password, uint16_t port);
// The same for HTTP, without user name or password; secure: HTTPS, the server's certificate and
// name verified. The one connection held is for one address, port and kind.
inet::HttpConnection* G_ConnectToHTTP(const std::string& address, uint16_t port,
                                      bool secure = false);

// ---- Remote files ------------------------------------------------------------------------
// Closes the file the previous call opened, then opens path + name on the server for reading
// and stores the server's size (0 when it gives none; 64 bits, for files of 4 GiB and more). Null
// when the server cannot deliver the file; an empty address only closes. The file stays valid until
// the next call.
// offset: the bytes of the file already kept; the transfer starts there (REST).
inet::RemoteFile* G_FileHandleFtp(std::string address, std::string path, std::string name,
                                  uint64_t* size, ProgressLine* line, std::string user,
                                  std::string password, uint16_t port = 21, uint64_t offset = 0);
// A request for the rest of a file over HTTP: the bytes already kept and the validator of the
// response they came from (for If-Range; empty when it gave none or came from another server).
// What the server answered comes back in it.
struct HttpResume {
    uint64_t offset = 0;
    std::string validator;
    bool partial = false;         // 206, the rest from offset on; false: 200, the whole file
    std::string answerValidator;  // the answer's ETag, else its Last-Modified
};
// HTTP lines never send credentials and follow no redirection. HTTPS lines (secure) send theirs
// (Basic) to their own address and port only, and follow at most kMaxRedirects redirections,
// each to an https URL. With a resume whose offset is not 0 the request asks for the rest
// ("Range: bytes=<offset>-", with "If-Range" where a validator is known); the size is then the
// whole file's. A 206 whose Content-Range is not the rest from the offset is refused, as is a 206
// that nobody asked for.
inet::HttpFile* G_FileHandleHTTP(std::string address, std::string path, std::string name,
                                 uint64_t* size, ProgressLine* line, uint16_t port = 80,
                                 bool secure = false, std::string user = std::string(),
                                 std::string password = std::string(),
                                 HttpResume* resume = nullptr);
// The start and the whole length of a Content-Range "bytes <first>-<last>/<length>" that runs to
// the end of the file (length may be "*": then 0); false for any other.
bool G_ParseContentRange(const std::string& text, uint64_t& first, uint64_t& length);
constexpr int kMaxRedirects = 5;
// The target of an https redirection: its address, port and object (the path below the root,
// with its query); false for any other scheme, or one that names a login. A target that starts
// with "/" stays on the server that answered.
struct RedirectTarget {
    std::string address;
    uint16_t port = 443;
    std::string object;
};
bool G_ParseHttpsRedirect(const std::string& location, RedirectTarget& target);
// 301, 302, 303, 307 and 308.
bool G_IsRedirectStatus(uint32_t status);
// The Base64 of bytes (the value of a Basic Authorization header).
std::string G_Base64(const std::string& bytes);
// The size of the file at path on the server, 0 when none is found.
uint64_t G_GetFtpFileSize(inet::FtpConnection& connection, const std::string& path);
// The Content-Length of a sent request read as atol does (64 bits wide on every host), 0 when
// there is none.
uint64_t G_GetHttpContentLength(inet::HttpFile& file);

// ---- Required-file download --------------------------------------------------------------
// From index on, the first server the mask allows: true with its entry, the path extended by
// the directory part of fullName and the file name alone; false with index -1 at the end.
bool G_NextServer(int32_t& index, int mask, uint8_t& protocol, std::string& address,
                  std::string& path, std::string& fileName, std::string& user,
                  std::string& password, const std::string& fullName);
// The temporary file of a download: the directory part, "~", the last component, ".tmp".
std::string G_TempDownloadName(const std::string& name);
// Creates the temporary file's directories and the file itself (emptied when it exists).
// deferFlush: closing it does not wait for the disk (a pinned file staged for the install, which
// puts it on the disk before it takes its place; a later run checks its digest again).
std::unique_ptr<File> G_OpenTempDownload(const std::string& name, bool deferFlush = false);
// Closes both remote files, then the temporary file. False when the temporary file could not
// be written out completely as it was closed.
bool G_CloseTransfer(std::unique_ptr<File> temp);
// Moves up to most bytes (at most 4096) from the remote file to the temporary file; 0 at the end
// or on failure.
unsigned G_GetFileBlock(inet::RemoteFile& remote, File& temp, unsigned most = kBlockSize);
// True when the remote file has nothing more to give: the transfer ended cleanly. Reads one byte
// past the data to find out and keeps it nowhere.
bool G_TransferEnded(inet::RemoteFile& remote);
// Renames the temporary file to name, replacing a file of that name; false when it failed.
bool G_RenameDownload(const std::string& name, bool deferFlush = false);
// Deletes the temporary file of a download that failed; whatever it holds is never installed.
void G_RemoveTempDownload(const std::string& name);
