// Internal to the curl host: the handles behind a connection, one pull-style transfer, URLs and
// errors.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/inet/inet.h"

namespace inet::curlhost {

// The InternetException for a curl failure: WinInet's number for the code, curl's message with
// the details of errbuf, and secret struck out.
InternetException MakeError(CURLcode code, const char* errbuf, const std::string& secret);
InternetException MakeError(uint32_t number, const std::string& message);

// "scheme://host:port/" followed by path, percent-encoded; throws when the host is not a plain
// host name or address. ftp: every byte but unreserved ones and '/' is encoded (curl decodes the
// path into FTP commands). http: spaces, controls, bytes above 126 and '#' are encoded; the rest
// goes out as the caller wrote it. '\\' becomes '/' in both.
std::string BuildUrl(const char* scheme, const std::string& host, uint16_t port,
                     const std::string& path);

// One curl easy handle with a multi handle of its own. The multi keeps the connection cache, so
// the transfers made through the same Handles share their connection.
struct Handles {
    explicit Handles(const Waits& waits);
    ~Handles();
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;

    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    char errbuf[CURL_ERROR_SIZE] = {};
    bool busy = false;  // a transfer is on the handles
    // The received data of the transfer on the handles: made once for all of them (one transfer
    // at a time), not for each file.
    std::vector<char> ring;
    Waits waits;  // the bounds of every wait of these handles' transfers
};

// Options every transfer of this host sets.
void SetCommonOptions(Handles& handles);

// One transfer on a set of handles. Received data goes into a bounded ring buffer; when it is
// full the transfer pauses until Read empties it.
//
// Every wait on the server is bounded by the handles' waits: until the server has begun to send
// data (the body of an HTTP response, the contents of an FTP file), each answer must come within
// the reply bound of the one before (or of the start); after that, the transfer fails when no
// byte arrives within the stall bound. A pause while the reader is busy is no wait on the server.
class Transfer {
  public:
    Transfer(std::shared_ptr<Handles> handles, std::string secret);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Installs the callbacks and starts the transfer; throws when curl refuses it.
    void Start();
    // Runs the transfer until stop() holds or it has ended.
    void DriveUntil(const std::function<bool()>& stop);
    // Fills buffer with up to count bytes; fewer only at the end. Throws when the transfer
    // failed and no byte is left to hand out.
    unsigned Read(void* buffer, unsigned count);
    // Takes the transfer off the handles. When everything the server announced has arrived,
    // the transfer is first run to its proper end (a few bytes at most), which keeps an FTP
    // control connection usable; otherwise it is cut off.
    void Finish();

    bool Done() const { return m_done; }
    CURLcode Result() const { return m_result; }
    uint64_t Received() const { return m_received; }
    const std::shared_ptr<Handles>& Handle() const { return m_handles; }
    // Every header line (status line and the blank line included) goes here.
    std::function<void(const char* data, size_t size)> onHeader;

  private:
    static size_t OnWrite(char* data, size_t size, size_t count, void* self);
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    void Step();
    void Collect();
    // The bound of the wait under way; ends the transfer with CURLE_OPERATION_TIMEDOUT once the
    // server has been silent for longer.
    std::chrono::milliseconds Bound() const;
    void EndWhenSilent();
    size_t Pop(char* out, size_t count);

    std::shared_ptr<Handles> m_handles;
    std::string m_secret;
    std::vector<char>& m_ring;  // the handles' own
    size_t m_head = 0;          // next byte to hand out
    size_t m_size = 0;          // bytes waiting
    uint64_t m_received = 0;
    bool m_dataNext = false;  // the headers are in: the body comes next
    std::chrono::steady_clock::time_point m_lastHeard;
    bool m_started = false;
    bool m_paused = false;
    bool m_done = false;
    CURLcode m_result = CURLE_OK;
};

// A remote file's reads and its close, over the transfer behind it (an FTP file, an HTTP
// response). A read hands out one block of 4096 bytes at the most; without a transfer it throws
// with whenNone as the message.
unsigned ReadBlock(Transfer* transfer, void* buffer, unsigned count, const char* whenNone);
// Ends the transfer, if there is one, and lets it go.
void EndTransfer(std::unique_ptr<Transfer>& transfer);

}  // namespace inet::curlhost
