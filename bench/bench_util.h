// Small helpers shared by the benchmarks: the quick run, clocks and statistics, a scratch folder,
// the source file of the copy benchmarks and the `cp` they are compared with.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

// True when the first argument is --quick, which is then taken out of the arguments. A quick run
// only shows that the benchmark still works: small sizes, one round, every step of a full run,
// and no goal judged (figures from so little work say nothing).
inline bool TakeQuick(int& argc, char**& argv) {
    if (argc < 2 || std::strcmp(argv[1], "--quick") != 0)
        return false;
    argv[1] = argv[0];
    ++argv;
    --argc;
    return true;
}

// The word on a goal: met or MISSED, or not judged at all in a quick run.
inline const char* Verdict(bool quick, bool met) {
    if (quick)
        return "not judged in a quick run";
    return met ? "met" : "MISSED";
}

inline double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

inline double Best(std::vector<double> v) {
    return *std::min_element(v.begin(), v.end());
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A new folder below the system's temporary folder; empty on failure.
inline std::string MakeScratch(const char* stem) {
    std::string dir =
        (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    return ::mkdtemp(dir.data()) != nullptr ? dir : std::string();
}

// bytes of a fixed pseudo-random pattern.
inline bool WriteSource(const std::string& path, size_t bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<char> block(1 << 20);
    unsigned x = 12345;
    for (size_t done = 0; done < bytes; done += block.size()) {
        for (char& c : block) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 16);
        }
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - done)));
    }
    return static_cast<bool>(out);
}

inline bool SameContents(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba(1 << 20), bb(1 << 20);
    for (;;) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount())
            return false;
        if (fa.gcount() == 0)
            return true;
        if (std::memcmp(ba.data(), bb.data(), static_cast<size_t>(fa.gcount())) != 0)
            return false;
    }
}

// Runs cp source destination; the time from start to exit, or a negative value on failure.
inline double TimeCp(const std::string& source, const std::string& destination) {
    std::vector<std::string> argv = {"cp", source, destination};
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "cp", nullptr, nullptr, args.data(), environ) != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    Clock::time_point end = Clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return Seconds(end - start);
}

}  // namespace bench
