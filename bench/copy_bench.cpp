// Copy benchmark: G_CopyFile of a 256 MiB file through the headless view at pacing 0, against
// `cp` of the same file, in one run. Both copy from the page cache into a new file on the same
// file system; each side runs several rounds, alternating, and the best round counts. The file
// system is synced before every timed copy, so that one copy's write-back does not land on the
// next. For reference the run also times a plain loop of 64 KiB read(2)/write(2), the floor of
// any copy that moves the bytes through the program (cp lets the kernel copy them).
//
// Usage: copy_bench [MiB] [rounds]   (defaults 256 and 5). Goal: within 1.2x of cp.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/copy_remove.h"
#include "install/progress_line.h"
#include "platform/host.h"
#include "ui/headless/headless_view.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double Best(std::vector<double> v) {
    return *std::min_element(v.begin(), v.end());
}
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

bool WriteSource(const std::string& path, size_t bytes) {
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

bool SameContents(const std::string& a, const std::string& b) {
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
double TimeCp(const std::string& source, const std::string& destination) {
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

// The plain user-space copy: 64 KiB read(2) and write(2), no progress.
double TimeReadWrite(const std::string& source, const std::string& destination) {
    std::vector<char> buffer(64 * 1024);
    Clock::time_point start = Clock::now();
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = in >= 0 && out >= 0;
    ssize_t n = 0;
    while (ok && (n = ::read(in, buffer.data(), buffer.size())) > 0)
        ok = ::write(out, buffer.data(), static_cast<size_t>(n)) == n;
    ok = ok && n == 0;
    if (in >= 0)
        ::close(in);
    if (out >= 0 && ::close(out) != 0)
        ok = false;
    Clock::time_point end = Clock::now();
    return ok ? Seconds(end - start) : -1;
}

double TimeCopyFile(const std::string& folder, const std::string& name) {
    ui::HeadlessView view;
    ui::Control itemBar(&view, ui::IDC_ITEM_PROGRESS), itemLabel(&view, ui::IDC_ITEM_LABEL);
    ui::Control overallBar(&view, ui::IDC_OVERALL_PROGRESS),
        overallLabel(&view, ui::IDC_OVERALL_LABEL);
    ProgressLine item(&itemBar, &itemLabel), overall(&overallBar, &overallLabel);
    overall.Setup("Copying files...", 65535, 0);
    Clock::time_point start = Clock::now();
    bool ok = G_CopyFile(folder, name, &item, &overall);
    Clock::time_point end = Clock::now();
    return ok ? Seconds(end - start) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    plat::SetPacing(0);

    std::string dir = (fs::temp_directory_path() / "q3bench-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    const std::string source = "source.pk3";
    const std::string game = dir + "/game/";
    const std::string copied = game + source;
    const std::string cpCopy = dir + "/cp-copy.pk3";
    const std::string plainCopy = dir + "/plain-copy.pk3";
    int status = 0;

    std::printf("copy of %zu MiB, %d rounds each, best round counts\n", mib, rounds);
    if (!WriteSource(source, mib << 20)) {
        std::fprintf(stderr, "cannot write the source\n");
        status = 1;
    }
    std::vector<double> ours, theirs, plain;
    for (int r = 0; r < rounds && status == 0; ++r) {
        fs::remove(cpCopy);
        fs::remove(copied);
        fs::remove(plainCopy);
        ::sync();
        double t = TimeCp(source, cpCopy);
        ::sync();
        double o = TimeCopyFile(game, source);
        ::sync();
        double p = TimeReadWrite(source, plainCopy);
        if (t < 0 || o < 0 || p < 0) {
            std::fprintf(stderr, "a copy failed\n");
            status = 1;
            break;
        }
        theirs.push_back(t);
        ours.push_back(o);
        plain.push_back(p);
        std::printf("  round %d: G_CopyFile %.3f s, cp %.3f s, read/write %.3f s\n", r + 1, o, t,
                    p);
    }
    if (status == 0 && !(SameContents(source, copied) && SameContents(source, cpCopy) &&
                         SameContents(source, plainCopy))) {
        std::fprintf(stderr, "the copies differ from the source\n");
        status = 1;
    }
    if (status == 0) {
        const double o = Best(ours), t = Best(theirs), p = Best(plain);
        const double ratio = o / t;
        std::printf(
            "best of %d    G_CopyFile %.3f s (%.0f MiB/s), cp %.3f s (%.0f MiB/s), "
            "read/write %.3f s (%.0f MiB/s)\n",
            rounds, o, static_cast<double>(mib) / o, t, static_cast<double>(mib) / t, p,
            static_cast<double>(mib) / p);
        std::printf("median       G_CopyFile %.3f s, cp %.3f s, read/write %.3f s\n", Median(ours),
                    Median(theirs), Median(plain));
        std::printf("ratio:       %.2fx of cp (goal: within 1.20x) %s; %.2fx of read/write\n",
                    ratio, ratio <= 1.2 ? "met" : "MISSED", o / p);
    }

    fs::current_path(previous);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}
