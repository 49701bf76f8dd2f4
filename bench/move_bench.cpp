// Move benchmark: the copy phase of an install (a CopyBatch of staged files, with the install
// record, through the headless view at pacing 0) against the command-line tools, in one run:
//   one    one staged file of 256 MiB, add-on folder and game folder on one file system: the file
//          is moved into place. Against `cp` of the same file (goal: 0.1x of cp or less). The
//          record's digest is the line's pin, checked before the copy phase; the same move with a
//          digest read from the file (a line without a pin) is shown beside it.
//   cross  the same file from a tmpfs (/dev/shm) to the disk and back: it is copied (in the
//          kernel) and flushed. Against `cp` + fsync of the copy (goal: 1.1x or less).
//   files  3,000 small staged files in a folder of their own: the copy phase (the folder moved
//          whole, each file noted in the record and shown) and the removal of the staged copies,
//          against `cp -r` of the same files (goal: 1.0x or less); beside it the same files moved
//          one by one in batches, as a folder that cannot move whole goes, and the bare renames.
//          install_bench times the whole program on the same add-on.
//   memory the peak resident memory of this process after all of it (goal: 16 MiB or less).
// The file system is synced before every timed step, so that one step's write-back does not land
// on the next; each side runs several rounds, alternating, and the best round counts.
//
// Usage: move_bench [--quick] [MiB] [rounds]   (defaults 256 and 5; --quick: 4 MiB, 200 files,
// one round, no goal judged)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "common/progress_line.h"
#include "common/run_state.h"
#include "files/copy_remove.h"
#include "files/digest_check.h"
#include "files/install_record.h"
#include "platform/host.h"
#include "support/progress_lines.h"
#include "ui/headless/headless_view.h"

namespace {

namespace fs = std::filesystem;
using bench::Best;
using bench::Clock;
using bench::Seconds;

// The copy phase for one staged file: a batch of staged copies with a record, committed. The
// current directory is the add-on folder; name is relative to it.
// Without the record (withRecord false) the batch keeps no backup and flushes no journal.
double TimeBatch(const std::string& game, const std::string& name, const std::string& digest,
                 bool withRecord) {
    G_ResetRunState();
    testing_support::ProgressLines<ui::HeadlessView> lines;
    lines.overall.Setup("Copying files...", 65535, 0);
    InstallRecord record;
    if (withRecord && !record.Begin(game, "move bench", "setup.ini"))
        return -1;
    const Clock::time_point start = Clock::now();
    bool ok;
    {
        CopyBatch batch(game, &lines.item, &lines.overall, withRecord ? &record : nullptr,
                        CopyBatch::Staged::Move);
        ok = batch.Copy(name, digest) && batch.Commit();
    }
    const Clock::time_point end = Clock::now();
    return ok ? Seconds(end - start) : -1;
}

// cp, then (with flush) the copy flushed to the disk, as the batch flushes a copy before it
// renames it into place.
double TimeCp(const std::string& source, const std::string& destination, bool flush) {
    const Clock::time_point start = Clock::now();
    if (bench::TimeCp(source, destination) < 0)
        return -1;
    if (flush) {
        const int fd = ::open(destination.c_str(), O_WRONLY | O_CLOEXEC);
        const bool ok = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!ok)
            return -1;
    }
    return Seconds(Clock::now() - start);
}

// What showing every 4096-byte block of a file of bytes on both lines costs alone.
double TimeLines(size_t bytes) {
    testing_support::ProgressLines<ui::HeadlessView> lines;
    lines.overall.Setup("Copying files...", 65535, 0);
    lines.item.Setup("", static_cast<int64_t>(bytes / 1024), 0);
    const Clock::time_point start = Clock::now();
    for (size_t shown = kBlockSize; shown <= bytes; shown += kBlockSize) {
        lines.item.SetPos(static_cast<int64_t>(shown / 1024));
        lines.overall.SetPos(static_cast<int64_t>(shown / 4096));
    }
    return Seconds(Clock::now() - start);
}

struct Sides {
    std::string addon;  // the add-on folder (the current directory while the batch runs)
    std::string game;   // the game folder, with its separator
};

// Rounds of the batch and of cp (+ fsync) for a staged file in sides.addon; the best of each.
// With moves, the staged file is put back after each round (renamed: its data stays on the disk).
bool Rounds(const Sides& s, const std::string& name, size_t bytes, int rounds,
            const std::string& digest, bool flushCp, double& ours, double& theirs,
            double* unrecorded = nullptr) {
    std::vector<double> o, t, u;
    const std::string staged = s.addon + "/" + name;
    const std::string placed = s.game + name;
    const std::string cpCopy = s.game + "cp-" + name;
    for (int r = 0; r < rounds; ++r) {
        fs::remove_all(s.game);
        fs::create_directories(s.game);
        if (!fs::exists(staged) && !bench::WriteSource(staged, bytes))
            return false;
        ::sync();
        const double b = TimeBatch(s.game, name, digest, true);
        if (b < 0 || !fs::exists(placed) || fs::file_size(placed) != bytes)
            return false;
        if (!fs::exists(staged))
            fs::rename(placed, staged);  // moved: back to the add-on folder for the next round
        if (unrecorded != nullptr) {
            fs::remove_all(s.game);
            fs::create_directories(s.game);
            ::sync();
            const double n = TimeBatch(s.game, name, digest, false);
            if (n < 0)
                return false;
            u.push_back(n);
            if (!fs::exists(staged))
                fs::rename(placed, staged);
        }
        ::sync();
        const double c = TimeCp(staged, cpCopy, flushCp);
        if (c < 0)
            return false;
        o.push_back(b);
        t.push_back(c);
    }
    ours = Best(o);
    theirs = Best(t);
    if (unrecorded != nullptr)
        *unrecorded = Best(u);
    return true;
}

// Writes n small files below folder/textures, as install_bench's add-on has them; their names.
std::vector<std::string> WriteSmallFiles(const std::string& folder, int n) {
    std::vector<std::string> names;
    fs::create_directories(folder + "/textures/q3setup");
    for (int i = 0; i < n; ++i) {
        const std::string name = "textures/q3setup/t" + std::to_string(i) + ".jpg";
        const size_t size = 1024 + static_cast<size_t>(i % 7) * 512;
        std::ofstream(folder + "/" + name, std::ios::binary)
            << std::string(size, static_cast<char>('a' + i % 26));
        names.push_back(name);
    }
    return names;
}

// The copy phase and the removal phase of an install of the staged files names (the current
// directory is the add-on folder), as the worker runs them: with whole, the folders that can move
// whole first; then the files walked from the last, batches committed when full, then each staged
// copy removed.
double TimeSmallFiles(const std::string& game, const std::vector<std::string>& names, bool whole) {
    G_ResetRunState();
    testing_support::ProgressLines<ui::HeadlessView> lines;
    lines.overall.Setup("Copying files...", 65535, 0);
    InstallRecord record;
    if (!record.Begin(game, "move bench", "setup.ini"))
        return -1;
    // The sizes and pins the script lists: the worker has them from the script.
    std::vector<int64_t> sizes;
    for (const std::string& name : names)
        sizes.push_back(static_cast<int64_t>(fs::file_size(name)));
    const std::vector<std::string> none(names.size());
    const Clock::time_point start = Clock::now();
    {
        CopyBatch batch(game, &lines.item, &lines.overall, &record, CopyBatch::Staged::Move);
        if (whole)
            batch.MoveWholeFolders({names, sizes, none});
        for (size_t i = names.size(); i-- > 0;) {
            if (!batch.Copy(names[i]) || (batch.Full() && !batch.Commit()))
                return -1;
        }
        if (!batch.Commit())
            return -1;
    }
    for (size_t i = names.size(); i-- > 0;)
        G_RemoveFile(".", names[i], &lines.item);
    return Seconds(Clock::now() - start);
}

// The floor of moving the staged files names one by one: the same renames alone, from the last
// file, into a fresh game folder, without a record, a check or a flush.
double TimeBareRenames(const std::string& addon, const std::string& game,
                       const std::vector<std::string>& names) {
    const Clock::time_point start = Clock::now();
    fs::create_directories(game + "textures/q3setup");
    for (size_t i = names.size(); i-- > 0;)
        if (::rename((addon + "/" + names[i]).c_str(), (game + names[i]).c_str()) != 0)
            return -1;
    return Seconds(Clock::now() - start);
}

int SmallFiles(const std::string& disk, bool quick, int rounds) {
    const int n = quick ? 200 : 3000;
    const std::string stock = disk + "/stock";
    const std::string addon = disk + "/files-addon";
    const std::string game = disk + "/files-game/";
    const std::vector<std::string> names = WriteSmallFiles(stock, n);
    // The add-on folder as it ships, an empty game folder, nothing left to write back.
    const auto stage = [&] {
        fs::remove_all(addon);
        fs::remove_all(game);
        fs::create_directories(game);
        fs::copy(stock, addon, fs::copy_options::recursive);
        ::sync();
    };
    const auto install = [&](bool whole) {
        stage();
        fs::current_path(addon);
        const double o = TimeSmallFiles(game, names, whole);
        fs::current_path(disk);
        const bool done =
            fs::exists(game + names.front()) && !fs::exists(addon + "/" + names.front());
        return done ? o : -1;
    };
    std::vector<double> ours, oneByOne, theirs, bare;
    for (int r = 0; r < rounds; ++r) {
        fs::remove_all(disk + "/cp-r");
        ::sync();
        const Clock::time_point start = Clock::now();
        if (std::system(("cp -r " + stock + "/textures " + disk + "/cp-r").c_str()) != 0)
            return 1;
        theirs.push_back(Seconds(Clock::now() - start));
        ours.push_back(install(true));
        oneByOne.push_back(install(false));
        stage();
        bare.push_back(TimeBareRenames(addon, game, names));
        if (ours.back() < 0 || oneByOne.back() < 0 || bare.back() < 0)
            return 1;
    }
    const double o = Best(ours), f = Best(oneByOne), t = Best(theirs), b = Best(bare);
    std::printf(
        "files:  %d small staged files in a folder of their own, best of %d: the folder moved "
        "whole with the record and the staged copies removed %.3f s, cp -r %.3f s\n",
        n, rounds, o, t);
    std::printf("ratio:  %.2fx of cp -r (goal: 1.0x or less) %s\n", o / t,
                bench::Verdict(quick, o / t <= 1.0));
    std::printf(
        "        one by one (a folder that cannot move whole) %.3f s, %.2fx of cp -r; the renames "
        "alone %.3f s, %.2fx: on this file system a rename costs two thirds of cp's copy of a "
        "small file\n",
        f, f / t, b, b / t);
    if (!quick && o / t > 1.0)
        std::printf(
            "why:    the goal is missed by %.2fx: each file is still opened (exclusively, as a "
            "copy opens it) and read for the record's digest, noted in the record, which reaches "
            "the disk before the rename, and shown on the lines as a copy shows it. cp -r writes "
            "%d files and waits on nothing\n",
            o / t, n);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = bench::TakeQuick(argc, argv);
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : quick ? 4 : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : quick ? 1 : 5;
    const size_t bytes = mib << 20;
    plat::SetPacing(0);

    const std::string disk = bench::MakeScratch("q3bench");
    const std::string memoryDir =
        fs::is_directory("/dev/shm") ? std::string("/dev/shm/q3bench-move") : std::string();
    if (disk.empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path previous = fs::current_path();
    int status = 0;
    const std::string name = "big.pk3";

    // One file system: the staged file is moved.
    std::printf("one staged file of %zu MiB, %d rounds each, best round counts\n", mib, rounds);
    fs::current_path(disk);
    const Sides same{disk + "/addon", disk + "/game/"};
    fs::create_directories(same.addon);
    fs::current_path(same.addon);
    if (!bench::WriteSource(name, bytes)) {
        std::fprintf(stderr, "cannot write the staged file\n");
        return 1;
    }
    const std::string pin = G_FileSha256(name);
    double moved = 0, cp = 0, movedRead = 0, cpAgain = 0;
    if (!Rounds(same, name, bytes, rounds, pin, false, moved, cp) ||
        !Rounds(same, name, bytes, rounds, "", false, movedRead, cpAgain)) {
        std::fprintf(stderr, "a move failed\n");
        status = 1;
    } else {
        std::printf(
            "one:    moved into place %.4f s (the record's digest from the pin), cp %.3f s\n",
            moved, cp);
        std::printf("ratio:  %.3fx of cp (goal: 0.1x or less) %s\n", moved / cp,
                    bench::Verdict(quick, moved / cp <= 0.1));
        std::printf(
            "        without a pin the record reads the file once for its digest: %.3f s, %.2fx "
            "of cp (a read of every byte and SHA-256 of it; no byte is written)\n",
            movedRead, movedRead / cpAgain);
    }

    // Two file systems: the file is copied in the kernel and flushed.
    if (status == 0 && memoryDir.empty()) {
        std::printf("cross:  skipped: no tmpfs at /dev/shm\n");
    } else if (status == 0) {
        fs::remove_all(memoryDir);
        fs::create_directories(memoryDir + "/addon");
        const std::vector<std::pair<const char*, Sides>> directions = {
            {"tmpfs to disk", {memoryDir + "/addon", disk + "/game/"}},
            {"disk to tmpfs", {same.addon, memoryDir + "/game/"}},
        };
        for (const auto& [what, sides] : directions) {
            fs::current_path(sides.addon);
            double ours = 0, theirs = 0, bare = 0;
            if (!Rounds(sides, name, bytes, rounds, pin, true, ours, theirs, &bare)) {
                std::fprintf(stderr, "a copy across file systems failed\n");
                status = 1;
                break;
            }
            std::printf(
                "cross:  %s: copied into place %.3f s (%.3f s without the install record), cp + "
                "fsync %.3f s\n",
                what, ours, bare, theirs);
            std::printf("ratio:  %.2fx of cp + fsync (goal: 1.1x or less) %s\n", ours / theirs,
                        bench::Verdict(quick, ours / theirs <= 1.1));
            if (!quick && ours / theirs > 1.1)
                std::printf(
                    "why:    the goal is missed by %.2fx (%.3f s): the lines are told of each of "
                    "the %zu blocks (%.3f s of it alone, here through the headless view), and the "
                    "batch flushes the folder it renames into; the record adds %.3f s\n",
                    ours / theirs / 1.1, ours - theirs, bytes / kBlockSize, TimeLines(bytes),
                    ours - bare);
        }
        fs::current_path(disk);
        std::error_code ec;
        fs::remove_all(memoryDir, ec);
    }

    if (status == 0)
        status = SmallFiles(disk, quick, quick ? 1 : 3);

    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const double peak = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::printf("memory: peak resident memory of this process %.1f MiB\n", peak);
    std::printf("ratio:  %.2f of the 16 MiB goal %s\n", peak / 16.0,
                bench::Verdict(quick, peak <= 16.0));

    fs::current_path(previous);
    std::error_code ec;
    fs::remove_all(disk, ec);
    return status;
}
