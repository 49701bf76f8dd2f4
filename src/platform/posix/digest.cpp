// SHA-256 through OpenSSL's libcrypto (EVP), loaded when the first digest is asked for instead of
// when the program starts: most runs check no pinned file, and a program that only prints its
// help or shows its first screen does not wait for the library. The library is the one the
// program was built against (Q3_LIBCRYPTO, its soname); the shipped program finds its own copy
// beside it (lib/, through its RPATH).
#include <dlfcn.h>
#include <openssl/evp.h>

#include <stdexcept>
#include <string>

#include "platform/digest.h"

namespace plat {
namespace {

// The functions of libcrypto the digest calls, each looked up by name in the loaded library.
struct Crypto {
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) final = nullptr;
    bool loaded = false;
};

template <class F>
void Find(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(::dlsym(library, name));
}

const Crypto& Library() {
    static const Crypto crypto = [] {
        Crypto c;
        void* library = ::dlopen(Q3_LIBCRYPTO, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return c;
        Find(library, "EVP_MD_CTX_new", c.newContext);
        Find(library, "EVP_MD_CTX_free", c.freeContext);
        Find(library, "EVP_sha256", c.sha256);
        Find(library, "EVP_DigestInit_ex", c.init);
        Find(library, "EVP_DigestUpdate", c.update);
        Find(library, "EVP_DigestFinal_ex", c.final);
        c.loaded = c.newContext && c.freeContext && c.sha256 && c.init && c.update && c.final;
        return c;
    }();
    return crypto;
}

}  // namespace

struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
    ~State() {
        if (context != nullptr)
            Library().freeContext(context);
    }
};

Sha256::Sha256() : m_state(std::make_unique<State>()) {
    const Crypto& crypto = Library();
    if (!crypto.loaded)
        throw std::runtime_error(std::string("SHA-256 is not available: ") + Q3_LIBCRYPTO +
                                 " could not be loaded");
    m_state->context = crypto.newContext();
    if (m_state->context == nullptr || crypto.init(m_state->context, crypto.sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256() = default;

void Sha256::Update(const void* data, size_t size) {
    if (size != 0 && Library().update(m_state->context, data, size) != 1)
        throw std::runtime_error("SHA-256 failed");
}

std::array<uint8_t, 32> Sha256::Final() {
    std::array<uint8_t, 32> digest{};
    unsigned length = 0;
    if (Library().final(m_state->context, digest.data(), &length) != 1 || length != 32)
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

}  // namespace plat
