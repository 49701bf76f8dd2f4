// windows.h and wininet.h for the wininet sources only, and the handle holder they share.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <wininet.h>

// The internet interface has a SetCurrentDirectory of its own.
#undef SetCurrentDirectory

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

}  // namespace inet::wininethost
