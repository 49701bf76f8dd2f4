// copyfile.exe FROM TO [--flush]: the plain copy the Windows program is measured against
// (tools/bench-windows). One CopyFileA; with --flush, the copy opened and FlushFileBuffers after
// it. Prints the seconds it took.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const bool flush = argc == 4 && std::strcmp(argv[3], "--flush") == 0;
    if (argc != 3 && !flush) {
        std::fprintf(stderr, "usage: copyfile FROM TO [--flush]\n");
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
    QueryPerformanceCounter(&end);
    std::printf("%.3f s\n", static_cast<double>(end.QuadPart - start.QuadPart) /
                                static_cast<double>(frequency.QuadPart));
    return 0;
}
