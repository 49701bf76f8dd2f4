// SHA-256 through OpenSSL's libcrypto (EVP).
#include "platform/digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace plat {

// The constructor prepares a context, Update feeds it data in pieces of any size, and Final ends
// the sum; after that the object takes no more data.
struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : m_state(std::make_unique<State>()) {
    // If setup throws, m_state is already built and frees the context.
    m_state->context = EVP_MD_CTX_new();
    if (m_state->context == nullptr ||
        EVP_DigestInit_ex(m_state->context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256() = default;

void Sha256::Update(const void* data, size_t size) {
    // An empty piece is skipped, so data may be null when size is 0.
    if (size != 0 && EVP_DigestUpdate(m_state->context, data, size) != 1)
        throw std::runtime_error("SHA-256 failed");
}

std::array<uint8_t, 32> Sha256::Final() {
    std::array<uint8_t, 32> digest{};
    unsigned length = 0;
    if (EVP_DigestFinal_ex(m_state->context, digest.data(), &length) != 1 || length != 32)
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

}  // namespace plat
