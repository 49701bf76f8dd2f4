// Internal to the curl host: where this system keeps the certificate authorities it trusts.
#pragma once

#include <string>

namespace inet::curlhost {

// The system's trust store as OpenSSL takes it: a file of certificates in PEM and a folder of
// certificates named by their hash. Either may be empty (none found).
struct TrustStore {
    std::string file;
    std::string folder;
};

// The trust store that https connections are verified against. SSL_CERT_FILE and SSL_CERT_DIR
// name it when set (OpenSSL's own variables); otherwise the first file and folder that exist
// among the places where distributions keep theirs. The program brings no list of authorities of
// its own: where none is found, no https server is trusted.
TrustStore SystemTrustStore();

}  // namespace inet::curlhost
