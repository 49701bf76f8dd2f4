// copyfile.exe FROM TO [--flush] [--sha256]: the plain copy the Windows program is measured
// against (tools/bench-windows). One CopyFileA; with --flush, the copy opened and FlushFileBuffers
// after it; with --sha256, the copy then read once and hashed by the system (CNG), as the install
// record takes a new file's digest. Prints the seconds it took.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The SHA-256 of the file at path through CNG; false when it cannot be read or hashed.
bool HashFile(const char* path) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
        return false;
    bool ok = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
    HANDLE file =
        CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ok = ok && file != INVALID_HANDLE_VALUE;
    std::vector<unsigned char> piece(256 * 1024);
    for (DWORD got = 0; ok;) {
        ok = ReadFile(file, piece.data(), static_cast<DWORD>(piece.size()), &got, nullptr) != 0;
        if (!ok || got == 0)
            break;
        ok = BCryptHashData(hash, piece.data(), got, 0) == 0;
    }
    unsigned char digest[32];
    ok = ok && BCryptFinishHash(hash, digest, sizeof digest, 0) == 0;
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    if (hash != nullptr)
        BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    bool flush = false, sha256 = false, known = argc >= 3;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--flush") == 0)
            flush = true;
        else if (std::strcmp(argv[i], "--sha256") == 0)
            sha256 = true;
        else
            known = false;
    }
    if (!known) {
        std::fprintf(stderr, "usage: copyfile FROM TO [--flush] [--sha256]\n");
        return 2;
    }
    LARGE_INTEGER frequency{}, start{}, end{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    if (!CopyFileA(argv[1], argv[2], FALSE)) {
        std::fprintf(stderr, "CopyFile failed: %lu\n", GetLastError());
        return 1;
    }
    if (flush) {
        HANDLE copy = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (copy == INVALID_HANDLE_VALUE || !FlushFileBuffers(copy)) {
            std::fprintf(stderr, "cannot flush the copy: %lu\n", GetLastError());
            return 1;
        }
        CloseHandle(copy);
    }
    if (sha256 && !HashFile(argv[2])) {
        std::fprintf(stderr, "cannot hash the copy: %lu\n", GetLastError());
        return 1;
    }
    QueryPerformanceCounter(&end);
    std::printf("%.3f s\n", static_cast<double>(end.QuadPart - start.QuadPart) /
                                static_cast<double>(frequency.QuadPart));
    return 0;
}
