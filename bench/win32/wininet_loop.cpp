// wininet_loop.exe URL FILE [--flush]: the plain WinInet download the Windows program is
// measured against (tools/bench-windows). InternetOpen, InternetOpenUrl and InternetReadFile in
// 4096-byte reads, each block written to FILE; no progress, no check but the byte count; with
// --flush, FlushFileBuffers before the file is closed. Prints the bytes and the seconds from
// InternetOpen to the file's close.
#include <windows.h>

#include <wininet.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const bool flush = argc == 4 && std::strcmp(argv[3], "--flush") == 0;
    if (argc != 3 && !flush) {
        std::fprintf(stderr, "usage: wininet_loop URL FILE [--flush]\n");
        return 2;
    }
    LARGE_INTEGER frequency{}, start{}, end{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    HINTERNET session =
        InternetOpenA("wininet_loop", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (session == nullptr) {
        std::fprintf(stderr, "InternetOpen failed: %lu\n", GetLastError());
        return 1;
    }
    HINTERNET url = InternetOpenUrlA(session, argv[1], nullptr, 0,
                                     INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
    if (url == nullptr) {
        std::fprintf(stderr, "InternetOpenUrl failed: %lu\n", GetLastError());
        return 1;
    }
    HANDLE file = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot create %s: %lu\n", argv[2], GetLastError());
        return 1;
    }
    char block[4096];
    unsigned long long total = 0;
    for (;;) {
        DWORD got = 0;
        if (!InternetReadFile(url, block, sizeof block, &got)) {
            std::fprintf(stderr, "InternetReadFile failed: %lu\n", GetLastError());
            return 1;
        }
        if (got == 0)
            break;
        DWORD written = 0;
        if (!WriteFile(file, block, got, &written, nullptr) || written != got) {
            std::fprintf(stderr, "WriteFile failed: %lu\n", GetLastError());
            return 1;
        }
        total += got;
    }
    if (flush && !FlushFileBuffers(file)) {
        std::fprintf(stderr, "FlushFileBuffers failed: %lu\n", GetLastError());
        return 1;
    }
    CloseHandle(file);
    InternetCloseHandle(url);
    InternetCloseHandle(session);
    QueryPerformanceCounter(&end);
    std::printf("%llu bytes %.3f s\n", total,
                static_cast<double>(end.QuadPart - start.QuadPart) /
                    static_cast<double>(frequency.QuadPart));
    return 0;
}
