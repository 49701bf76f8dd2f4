// Copy benchmark: G_CopyFile of a 256 MiB file through the headless view at pacing 0, against
// `cp` of the same file, in one run. Both copy from the page cache into a new file on the same
// file system; each side runs several rounds, alternating, and the best round counts. The file
// system is synced before every timed copy, so that one copy's write-back does not land on the
// next. For reference the run also times a plain loop of 64 KiB read(2)/write(2), the floor of
// any copy that moves the bytes through the program (cp lets the kernel copy them).
//
// Usage: copy_bench [--quick] [MiB] [rounds]   (defaults 256 and 5; --quick: 4 MiB, one round,
// the goal not judged). Goal: within 1.2x of cp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.h"
#include "common/progress_line.h"
#include "files/copy_remove.h"
#include "platform/host.h"
#include "support/progress_lines.h"
#include "ui/headless/headless_view.h"

namespace {

namespace fs = std::filesystem;
using bench::Best;
using bench::Clock;
using bench::Median;
using bench::SameContents;
using bench::Seconds;
using bench::TimeCp;
using bench::WriteSource;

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
    testing_support::ProgressLines<ui::HeadlessView> lines;
    lines.overall.Setup("Copying files...", 65535, 0);
    Clock::time_point start = Clock::now();
    bool ok = G_CopyFile(folder, name, &lines.item, &lines.overall);
    Clock::time_point end = Clock::now();
    return ok ? Seconds(end - start) : -1;
}

// cp, then the copy flushed to the disk (fsync), as G_CopyFile flushes its copy before it renames
// it into place: the floor of a copy that survives a power cut.
double TimeCpFlushed(const std::string& source, const std::string& destination) {
    Clock::time_point start = Clock::now();
    if (TimeCp(source, destination) < 0)
        return -1;
    int fd = ::open(destination.c_str(), O_WRONLY | O_CLOEXEC);
    bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    Clock::time_point end = Clock::now();
    return ok ? Seconds(end - start) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = bench::TakeQuick(argc, argv);
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : quick ? 4 : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : quick ? 1 : 5;
    plat::SetPacing(0);

    const std::string dir = bench::MakeScratch("q3bench");
    if (dir.empty()) {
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
    std::vector<double> ours, theirs, plain, flushed;
    const std::string flushedCopy = dir + "/cp-flushed.pk3";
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
        fs::remove(flushedCopy);
        ::sync();
        double f = TimeCpFlushed(source, flushedCopy);
        if (t < 0 || o < 0 || p < 0 || f < 0) {
            std::fprintf(stderr, "a copy failed\n");
            status = 1;
            break;
        }
        theirs.push_back(t);
        ours.push_back(o);
        plain.push_back(p);
        flushed.push_back(f);
        std::printf(
            "  round %d: G_CopyFile %.3f s, cp %.3f s, read/write %.3f s, cp + fsync %.3f s\n",
            r + 1, o, t, p, f);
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
                    ratio, bench::Verdict(quick, ratio <= 1.2), o / p);
        // G_CopyFile flushes its copy to the disk before the rename; cp does not.
        const double f = Best(flushed);
        std::printf("             %.2fx of cp + fsync of the copy (%.3f s, best of %d)\n", o / f, f,
                    rounds);
        if (!quick && ratio > 1.2)
            std::printf(
                "why:         the goal is missed by %.2fx: the copy waits for its data to reach "
                "the disk before it takes the old file's place (a power cut leaves the old file "
                "or the new one whole); cp leaves it in memory, and cp + fsync takes %.3f s "
                "more than cp.\n",
                ratio / 1.2, f - t);
    }

    fs::current_path(previous);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}
