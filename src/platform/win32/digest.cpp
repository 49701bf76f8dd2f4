// SHA-256 through CNG (bcrypt.dll).
#include "platform/digest.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// bcrypt.h needs windows.h first.
#include <bcrypt.h>

#include <limits>
#include <stdexcept>

namespace plat {

// Owns both CNG handles. The hash is destroyed before the provider it was created from, and the
// null checks let a half-built state be released.
struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~State() {
        if (hash != nullptr)
            BCryptDestroyHash(hash);
        if (algorithm != nullptr)
            BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

// If either call fails, the throw skips ~Sha256, but the finished m_state member is still
// destroyed and closes whatever was opened.
Sha256::Sha256() : m_state(std::make_unique<State>()) {
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&m_state->algorithm, BCRYPT_SHA256_ALGORITHM,
                                                    nullptr, 0)) ||
        !BCRYPT_SUCCESS(
            BCryptCreateHash(m_state->algorithm, &m_state->hash, nullptr, 0, nullptr, 0, 0)))
        throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256() = default;

void Sha256::Update(const void* data, size_t size) {
    auto* bytes = static_cast<UCHAR*>(const_cast<void*>(data));
    while (size > 0) {
        // CNG takes a 32-bit length, so larger input goes in pieces: 5 GiB is hashed as 4294967295
        // and then 1073741825 bytes.
        const ULONG piece = static_cast<ULONG>(
            size < std::numeric_limits<ULONG>::max() ? size : std::numeric_limits<ULONG>::max());
        if (!BCRYPT_SUCCESS(BCryptHashData(m_state->hash, bytes, piece, 0)))
            throw std::runtime_error("SHA-256 failed");
        bytes += piece;
        size -= piece;
    }
}

// Finishing ends the hash object, so call this once and no Update after it.
std::array<uint8_t, 32> Sha256::Final() {
    std::array<uint8_t, 32> digest{};
    if (!BCRYPT_SUCCESS(BCryptFinishHash(m_state->hash, digest.data(), 32, 0)))
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

}  // namespace plat
