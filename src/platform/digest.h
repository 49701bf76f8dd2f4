// SHA-256 from a library the system keeps: OpenSSL's libcrypto on Linux (platform/posix), CNG
// (bcrypt) on Windows (platform/win32). No hash of our own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace plat {

class Sha256 {
  public:
    // Throws std::runtime_error when the library cannot give a hash object.
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* data, size_t size);
    // The digest of everything given; the object is used up.
    std::array<uint8_t, 32> Final();

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace plat
