#include "platform/inet/curl/trust_store.h"

#include <sys/stat.h>

#include <cstdlib>

namespace inet::curlhost {
namespace {

// Where distributions keep the bundle of the authorities they trust, most common first.
constexpr const char* kFiles[] = {
    "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Arch, Gentoo
    "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL, Rocky, CentOS
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // RHEL and CentOS 7 and later
    "/etc/ssl/ca-bundle.pem",                             // openSUSE, SLES
    "/etc/ssl/cert.pem",                                  // Alpine, and others after LibreSSL
    "/etc/pki/tls/cacert.pem",                            // OpenELEC
};
// ... and the folders of single certificates, named by their hash.
constexpr const char* kFolders[] = {
    "/etc/ssl/certs",      // Debian, Ubuntu, openSUSE
    "/etc/pki/tls/certs",  // Fedora, RHEL
};

const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

bool Is(const char* path, mode_t type) {
    struct stat st {};
    return ::stat(path, &st) == 0 && (st.st_mode & S_IFMT) == type;
}

}  // namespace

TrustStore SystemTrustStore() {
    TrustStore store;
    if (const char* file = Variable("SSL_CERT_FILE")) {
        store.file = file;
    } else {
        for (const char* path : kFiles)
            if (Is(path, S_IFREG)) {
                store.file = path;
                break;
            }
    }
    if (const char* folder = Variable("SSL_CERT_DIR")) {
        store.folder = folder;
    } else {
        for (const char* path : kFolders)
            if (Is(path, S_IFDIR)) {
                store.folder = path;
                break;
            }
    }
    return store;
}

}  // namespace inet::curlhost
