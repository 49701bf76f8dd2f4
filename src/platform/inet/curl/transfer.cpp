#include "platform/inet/curl/transfer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/inet/curl/curl_inet.h"
#include "platform/inet/curl/trust_store.h"
#include "platform/inet/inet.h"

namespace inet::curlhost {

namespace {

// OnWrite takes a piece whole or not at all, so one larger than the ring would pause the transfer
// again after each resume and never get through.
constexpr size_t kRingSize = 1024 * 1024;     // at least the largest piece curl hands over
constexpr long kCurlBufferSize = 128 * 1024;  // what curl reads from the socket at a time
constexpr auto kFinishLimit = std::chrono::seconds(5);
constexpr unsigned kBlockSize = 4096;  // the most a remote file's read hands out

// What curl's message says of a certificate it refused, as WinInet numbers it.
uint32_t CertificateError(const std::string& message) {
    // Goes by the wording of the message. "no alternative certificate subject name matches target
    // host name" has no date phrase but holds "subject name", so it gives kSecCertCnInvalid;
    // wording that matches nothing counts as an untrusted chain.
    if (message.find("expired") != std::string::npos ||
        message.find("not yet valid") != std::string::npos)
        return err::kSecCertDateInvalid;
    if (message.find("subject name") != std::string::npos ||
        message.find("does not match") != std::string::npos ||
        message.find("no alternative certificate") != std::string::npos)
        return err::kSecCertCnInvalid;
    return err::kSecInvalidCa;
}

// CURLE_PEER_FAILED_VERIFICATION has no case here because MakeError sends it to CertificateError
// first.
uint32_t ErrorNumber(CURLcode code) {
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
            return err::kSecurityChannelError;
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return err::kSecInvalidCa;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return err::kNameNotResolved;
        case CURLE_COULDNT_CONNECT:
            return err::kCannotConnect;
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_FTP_ACCEPT_TIMEOUT:
            return err::kTimeout;
        case CURLE_LOGIN_DENIED:
            return err::kLoginFailure;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return err::kInvalidUrl;
        case CURLE_PARTIAL_FILE:
            return err::kConnectionAborted;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return err::kConnectionReset;
        case CURLE_GOT_NOTHING:
        case CURLE_WEIRD_SERVER_REPLY:
            return err::kHttpInvalidServerResponse;
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_REMOTE_FILE_NOT_FOUND:
        case CURLE_FTP_COULDNT_RETR_FILE:
        case CURLE_FTP_COULDNT_SET_TYPE:
        case CURLE_FTP_PORT_FAILED:
        case CURLE_FTP_ACCEPT_FAILED:
        case CURLE_FTP_WEIRD_PASV_REPLY:
        case CURLE_FTP_WEIRD_227_FORMAT:
        case CURLE_FTP_CANT_GET_HOST:
        case CURLE_FTP_WEIRD_PASS_REPLY:
        case CURLE_QUOTE_ERROR:
            return err::kExtendedError;
        default:
            return err::kInternalError;
    }
}

// The handles' ring buffer, made on their first transfer.
std::vector<char>& RingOf(Handles& handles) {
    if (handles.ring.size() != kRingSize)
        handles.ring.resize(kRingSize);
    return handles.ring;
}

// Spelled out as ASCII ranges so that the locale has no say, as it would with isalnum.
bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// "maps\q3 dm#1?x" becomes "maps/q3%20dm%231%3Fx" for FTP and "maps/q3%20dm%231?x" for HTTP. HTTP
// also keeps '%', so escapes the caller has already made are not encoded twice.
std::string EncodePath(const std::string& path, bool ftp) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (char ch : path) {
        // The backslash is turned before the test, or it would go out as an escape. The unsigned
        // type keeps bytes above 127 from giving a negative index into hex below.
        unsigned char c = static_cast<unsigned char>(ch == '\\' ? '/' : ch);
        bool keep = ftp ? (Unreserved(c) || c == '/') : (c > 0x20 && c < 0x7F && c != '#');
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            // The high four bits come first: byte 0xE9 gives 14 and 9, so "%E9".
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// The system's authorities, wherever this distribution keeps them; a libcurl without a trust
// store of its own (the one the installer brings) trusts nothing else. Where none is found the
// library's own default stays, and with none there every https server is refused.
void SetTrustStore(CURL* easy) {
    const TrustStore store = SystemTrustStore();
    if (!store.file.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, store.file.c_str());
    if (!store.folder.empty())
        curl_easy_setopt(easy, CURLOPT_CAPATH, store.folder.c_str());
}

}  // namespace

// The message goes out as given, without Scrub, so text that may hold a password belongs in the
// other overload.
InternetException MakeError(uint32_t number, const std::string& message) {
    return InternetException(number, message);
}

InternetException MakeError(CURLcode code, const char* errbuf, const std::string& secret) {
    std::string message =
        (errbuf != nullptr && errbuf[0] != '\0') ? errbuf : curl_easy_strerror(code);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    // The number is chosen from the message before Scrub: a password such as "name" would
    // otherwise strike out part of "subject name" and change the outcome.
    const uint32_t number =
        code == CURLE_PEER_FAILED_VERIFICATION ? CertificateError(message) : ErrorNumber(code);
    return InternetException(number, Scrub(message, secret));
}

std::string BuildUrl(const char* scheme, const std::string& host, uint16_t port,
                     const std::string& path) {
    std::unique_ptr<CURLU, void (*)(CURLU*)> url(curl_url(), curl_url_cleanup);
    if (!url)
        throw MakeError(err::kInternalError, "Out of memory.");
    const bool ftp = std::strcmp(scheme, "ftp") == 0;  // http and https encode alike
    const std::string portText = std::to_string(port);
    std::string fullPath(1, '/');
    fullPath += EncodePath(path, ftp);
    if (host.empty() || curl_url_set(url.get(), CURLUPART_SCHEME, scheme, 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK)
        throw MakeError(err::kInvalidUrl, "The server name is not valid.");
    // The library writes the scheme, host and port (an IPv6 address in brackets); the path
    // follows as encoded here, byte for byte: the library's parser would rewrite the escapes of
    // a query (%2B as %2b), which a server that signed the query may refuse.
    if (curl_url_set(url.get(), CURLUPART_PORT, portText.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PATH, "/", 0) != CURLUE_OK)
        throw MakeError(err::kInvalidUrl, "The address of the file is not valid.");
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || text == nullptr)
        throw MakeError(err::kInvalidUrl, "The address of the file is not valid.");
    std::string result(text);
    curl_free(text);
    if (result.empty() || result.back() != '/')
        throw MakeError(err::kInvalidUrl, "The address of the file is not valid.");
    result.pop_back();
    return result + fullPath;
}

Handles::Handles(const Waits& bounds)
    : multi(curl_multi_init()), easy(curl_easy_init()), waits(bounds) {
    // The destructor does not run when a constructor throws, so whichever handle was made is freed
    // here.
    if (multi == nullptr || easy == nullptr) {
        if (easy != nullptr)
            curl_easy_cleanup(easy);
        if (multi != nullptr)
            curl_multi_cleanup(multi);
        throw MakeError(err::kInternalError, "The internet client could not be started.");
    }
}

Handles::~Handles() {
    if (busy)
        curl_multi_remove_handle(multi, easy);
    // The multi handle owns the cached connections: cleaning it up closes them (an FTP
    // connection says QUIT).
    curl_multi_cleanup(multi);
    curl_easy_cleanup(easy);
}

void SetCommonOptions(Handles& handles) {
    CURL* easy = handles.easy;
    const long reply = static_cast<long>(handles.waits.reply.count());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, handles.errbuf);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp,http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // HTTPS: the chain against the system's trust store and the name against the address,
    // always (curl's defaults, set here so that nothing else can change them).
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    SetTrustStore(easy);
    // The connection, and in active FTP the server's connection back: within the reply bound.
    // Every other wait is the transfer's own (Transfer::Bound).
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, reply);
    curl_easy_setopt(easy, CURLOPT_ACCEPTTIMEOUT_MS, reply);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kCurlBufferSize);
    // Keep an idle connection for the next file, as long as the server does.
    curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, 24L * 3600L);
}

Transfer::Transfer(std::shared_ptr<Handles> handles, std::string secret)
    : m_handles(std::move(handles)), m_secret(std::move(secret)), m_ring(RingOf(*m_handles)) {}

// curl holds this object's address as callback data, so the transfer has to come off the handles
// before the object goes.
Transfer::~Transfer() {
    Finish();
}

void Transfer::Start() {
    CURL* easy = m_handles->easy;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    // MakeError prefers this text to curl's general one, so a message left by an earlier transfer
    // would be reported for this one.
    m_handles->errbuf[0] = '\0';
    if (m_handles->busy)
        throw MakeError(err::kIncorrectHandleState, "A transfer is in progress.");
    CURLMcode mc = curl_multi_add_handle(m_handles->multi, easy);
    if (mc != CURLM_OK)
        throw MakeError(err::kInternalError, curl_multi_strerror(mc));
    // Set only once curl has accepted the handle, so Finish does nothing for a transfer that never
    // got this far.
    m_handles->busy = true;
    m_started = true;
    m_lastHeard = std::chrono::steady_clock::now();
}

size_t Transfer::OnWrite(char* data, size_t size, size_t count, void* self) {
    Transfer& t = *static_cast<Transfer*>(self);
    const size_t n = size * count;
    const size_t capacity = t.m_ring.size();
    // Nothing is copied from a piece that does not fit: curl keeps it and offers it again after
    // the resume in Step.
    if (n > capacity - t.m_size) {
        t.m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // The piece may wrap round the end. With head 1048000, 500 bytes waiting and 200 arriving,
    // tail is 1048500: 76 bytes fit before the end of the ring and 124 go to its start.
    size_t tail = (t.m_head + t.m_size) % capacity;
    size_t first = std::min(n, capacity - tail);
    std::memcpy(t.m_ring.data() + tail, data, first);
    std::memcpy(t.m_ring.data(), data + first, n - first);
    t.m_size += n;
    // Counts all bytes ever taken and is not lowered by Pop: Step uses it to see progress, Finish
    // to compare with the announced length.
    t.m_received += n;
    t.m_lastHeard = std::chrono::steady_clock::now();
    return n;
}

size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
    Transfer& t = *static_cast<Transfer*>(self);
    t.m_lastHeard = std::chrono::steady_clock::now();
    // The blank line ends an HTTP response's headers (an FTP reply is never blank).
    const std::string_view line(data, size * count);
    // From here Bound gives the stall limit, even before the first byte of the body.
    if (line == "\r\n" || line == "\n")
        t.m_dataNext = true;
    if (t.onHeader)
        t.onHeader(data, size * count);
    // Any other count would make curl abort the transfer.
    return size * count;
}

size_t Transfer::Pop(char* out, size_t count) {
    const size_t capacity = m_ring.size();
    size_t n = std::min(count, m_size);
    size_t first = std::min(n, capacity - m_head);
    std::memcpy(out, m_ring.data() + m_head, first);
    std::memcpy(out + first, m_ring.data(), n - first);
    m_head = (m_head + n) % capacity;
    m_size -= n;
    // Going back to the start when empty lets the next piece be copied without a wrap.
    if (m_size == 0)
        m_head = 0;
    return n;
}

void Transfer::Collect() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_handles->multi, &left)) {
        // The message is valid only while the handle is on the multi, so the result is copied out
        // at once.
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == m_handles->easy) {
            m_done = true;
            m_result = msg->data.result;
        }
    }
}

// One round of work: resume a paused transfer whose data has all been handed out, let curl
// move what is ready, and wait for the sockets when nothing arrived.
void Transfer::Step() {
    // Resuming waits for an empty ring, not just some room, so that the held piece is sure to fit.
    if (m_paused && m_size == 0) {
        // Cleared before curl_easy_pause, because OnWrite may run inside that call and set it
        // again.
        m_paused = false;
        // The server was not waited for while the reader was busy.
        m_lastHeard = std::chrono::steady_clock::now();
        curl_easy_pause(m_handles->easy, CURLPAUSE_CONT);  // may deliver held data at once
    }
    const uint64_t before = m_received;
    int running = 0;
    CURLMcode mc = curl_multi_perform(m_handles->multi, &running);
    Collect();
    // A failure of the multi itself brings no CURLMSG_DONE, so without this the loops over Step
    // would not end. A result already collected is kept.
    if (mc != CURLM_OK && !m_done) {
        m_done = true;
        m_result = CURLE_RECV_ERROR;
    }
    if (!m_done && !m_paused && m_received == before) {
        using std::chrono::milliseconds;
        // With a bound of 15000 ms, silence of 14600 ms leaves a wait of 400; silence of 3000
        // leaves 12000, cut to 1000. An overdue wait becomes 1 ms, after which EndWhenSilent ends
        // the transfer.
        const auto left = std::chrono::duration_cast<milliseconds>(
            m_lastHeard + Bound() - std::chrono::steady_clock::now());
        const auto wait = std::clamp(left, milliseconds(1), milliseconds(1000));
        curl_multi_poll(m_handles->multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
        EndWhenSilent();
    }
}

std::chrono::milliseconds Transfer::Bound() const {
    // An FTP reply is never blank, so there the first byte of data makes the switch; for HTTP it
    // is the end of the headers.
    return m_received > 0 || m_dataNext ? m_handles->waits.stall : m_handles->waits.reply;
}

void Transfer::EndWhenSilent() {
    if (m_done || m_paused || std::chrono::steady_clock::now() - m_lastHeard < Bound())
        return;
    // Written to errbuf so that Read reports this text in place of curl's general timeout message.
    std::snprintf(m_handles->errbuf, CURL_ERROR_SIZE, "The server sent nothing for %lld ms.",
                  static_cast<long long>(Bound().count()));
    m_done = true;
    m_result = CURLE_OPERATION_TIMEDOUT;
}

// Does not throw when the transfer fails: the caller learns of it from Done and Result.
void Transfer::DriveUntil(const std::function<bool()>& stop) {
    while (m_started && !m_done && !stop()) {
        // Step resumes only with an empty ring, so going on here would spin without progress.
        if (m_paused && m_size != 0)
            return;  // the reader has to make room first
        Step();
    }
}

unsigned Transfer::Read(void* buffer, unsigned count) {
    char* out = static_cast<char*>(buffer);
    size_t got = 0;
    while (got < count) {
        // Waiting bytes come before the check for the end. If 1000 are left after a failure, a
        // call for 4096 returns 1000 and the next one throws.
        if (m_size != 0) {
            got += Pop(out + got, count - got);
            continue;
        }
        if (m_done || !m_started)
            break;
        Step();
    }
    if (got == 0 && m_done && m_result != CURLE_OK)
        throw MakeError(m_result, m_handles->errbuf, m_secret);
    return static_cast<unsigned>(got);
}

void Transfer::Finish() {
    if (!m_started)
        return;
    if (!m_done) {
        // Stays negative when the server announced no length, and the transfer is then cut off.
        // With 5000 announced, 5000 received lets it run to its end and 3000 does not.
        curl_off_t length = -1;
        curl_easy_getinfo(m_handles->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length >= 0 && m_received >= static_cast<uint64_t>(length)) {
            // Everything announced is in: let curl read the end of the transfer (the FTP
            // "226" answer) so that the control connection stays usable for the next file.
            const auto limit = std::chrono::steady_clock::now() + kFinishLimit;
            while (!m_done && std::chrono::steady_clock::now() < limit) {
                // Throws away what nobody will read; a paused transfer could not resume in Step
                // otherwise.
                m_head = m_size = 0;
                Step();
            }
        }
    }
    curl_multi_remove_handle(m_handles->multi, m_handles->easy);
    m_handles->busy = false;
    // Makes a second Finish return at once. m_done and m_result are kept, so Result still answers
    // afterwards.
    m_started = false;
    m_head = m_size = 0;
}

unsigned ReadBlock(Transfer* transfer, void* buffer, unsigned count, const char* whenNone) {
    if (transfer == nullptr)
        throw MakeError(err::kIncorrectHandleState, whenNone);
    // A request for 10000 bytes gets 4096 at most, so a caller wanting more has to loop.
    return transfer->Read(buffer, count > kBlockSize ? kBlockSize : count);
}

// The pointer is null afterwards, so a repeated call does nothing and a later ReadBlock on it
// throws kIncorrectHandleState.
void EndTransfer(std::unique_ptr<Transfer>& transfer) {
    if (transfer)
        transfer->Finish();
    transfer.reset();
}

}  // namespace inet::curlhost
