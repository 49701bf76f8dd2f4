// windows.h and wininet.h for the wininet sources only, and the handle holder they share.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <wininet.h>

// The internet interface has a SetCurrentDirectory of its own.
#undef SetCurrentDirectory

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace inet::wininethost {

// Owns one HINTERNET; closing is InternetCloseHandle.
class Handle {
  public:
    Handle() = default;
    explicit Handle(HINTERNET h) : m_h(h) {}
    ~Handle() { Reset(); }
    Handle(Handle&& o) noexcept : m_h(std::exchange(o.m_h, nullptr)) {}
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            Reset();
            m_h = std::exchange(o.m_h, nullptr);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HINTERNET Get() const { return m_h; }
    explicit operator bool() const { return m_h != nullptr; }
    void Reset() {
        if (m_h != nullptr)
            ::InternetCloseHandle(std::exchange(m_h, nullptr));
    }

  private:
    HINTERNET m_h = nullptr;
};

// Sets one of the handle's timeouts (INTERNET_OPTION_*_TIMEOUT) to the wait.
void SetWait(HINTERNET handle, DWORD option, std::chrono::milliseconds wait);

// Reads a WinInet data handle (an FTP file or an HTTP request) block by block: at most 4096
// bytes a call, until the block is full or the data ends. A failure after some bytes hands
// those out first and is thrown by the next call. The secret is struck out of error texts.
class BlockReader {
  public:
    BlockReader() = default;
    BlockReader(Handle handle, std::string secret)
        : m_handle(std::move(handle)), m_secret(std::move(secret)) {}

    unsigned Read(void* buffer, unsigned count);
    void Close() { m_handle.Reset(); }
    HINTERNET Get() const { return m_handle.Get(); }
    explicit operator bool() const { return static_cast<bool>(m_handle); }

  private:
    Handle m_handle;
    std::string m_secret;
    bool m_ended = false;
    bool m_failed = false;
    DWORD m_error = 0;
};

// An FTP server as a session connects to it.
struct FtpServer {
    HINTERNET session = nullptr;
    std::string address;
    std::string user;
    std::string password;
    uint16_t port = 21;
    std::chrono::milliseconds reply{};
};

// The data-connection mode a server took: passive (INTERNET_FLAG_PASSIVE) first, active when it
// refuses that; known once a data connection has worked.
struct FtpMode {
    bool active = false;
    bool known = false;
};
// Per server (address and port), for the session's life.
using FtpModes = std::map<std::string, FtpMode>;

}  // namespace inet::wininethost
