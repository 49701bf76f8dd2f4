// Install benchmark: whole runs of the Linux program itself (its test build, setup-test, run
// unattended: no display, no questions; for memory, the shipped program too) on the example
// add-on, in one run:
//   memory  the peak resident memory of an install whose add-on lists one more file of 256 MiB,
//           fetched from a local HTTP server (goal: 16 MiB or less), beside the same install
//           without it;
//   files   an add-on of 3000 small staged files at pacing 0 (the example's own files staged as
//           well: nothing is fetched), the add-on folder and the game folder on one file system,
//           against `cp -r` of the same files (goal: 1.0x or less: the files are moved, not
//           copied), with `cp -r` + `rm -r` of the staged copies beside it;
//   default the same install at the program's own pacing (no --pacing given: an unattended run
//           makes no pause) into an empty game folder, against `cp -r` + `sync` (goal: 1.5x or
//           less); and what the pauses add to a run that finds every file in place;
//   scale   the peak resident memory of an install of 10,000 small files and of one that copies a
//           5 GiB sparse file, against the example add-on's (goal: flat).
// The files are staged beside setup.ini afresh for every run (the install removes them) and the
// game folder starts empty each time; the file system is synced before every timed run.
//
// Usage: install_bench [--quick] [memory|files|scale]   (--quick: 4 MiB, 200 and 300 files, a
// 64 MiB file, one round; no goal judged; memory, files or scale: that part alone)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_util.h"
#include "common/pauses.h"
#include "support/example_addon.h"
#include "unattended_run.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::ExampleAddon;
using testing_support::WriteFile;

using bench::Outcome;

Outcome Run(const std::vector<std::string>& argv, const std::string& folder) {
    return bench::RunIn(argv, folder);
}

// The program a user runs, as tools/build-linux lays it out (with its own libcurl and OpenSSL in
// lib/; tools/bench lays it out before the benchmarks), or empty when it is not there. The test
// build loads the system's libcurl, with every library that one needs.
std::string ShippedProgram() {
    const std::string program = std::string(Q3_SOURCE_DIR) + "/out/linux/setup";
    return fs::exists(program) ? program : std::string();
}

// The example add-on with a program beside setup.ini as `setup` (the test build, or the shipped
// program, which takes no test options and puts its menu entry below XDG_DATA_HOME), a game
// folder and no links.
struct Stage {
    ExampleAddon a;
    bool testBuild;
    explicit Stage(const std::string& program = Q3_SETUP_TEST)
        : testBuild(program == Q3_SETUP_TEST) {
        WriteFile(a.game + "/baseoa/pak0.pk3", "stand-in for the game data\n");
        fs::create_symlink(program, a.addon + "/setup");
        if (!testBuild)
            ::setenv("XDG_DATA_HOME", (a.dir / "menu").c_str(), 1);
        a.SetSection("files_create", {});
        a.ListOnlyTheGameFolder();
    }
    // Empties the game folder but for its marker and the file the add-on deletes.
    void ResetGame() {
        fs::remove_all(a.game);
        WriteFile(a.game + "/baseoa/pak0.pk3", "stand-in for the game data\n");
        WriteFile(a.game + "/baseoa/q3setup-demo-old.cfg", "// old\n");
    }
    // The example's files that its servers supply, staged beside setup.ini as well: the install
    // then fetches nothing.
    void StageFetched() {
        for (const char* name : {"q3setup-demo-readme.txt", "q3setup-demo-motd.txt"})
            fs::copy_file(ExampleAddon::ServerFilesFolder() + "/" + name,
                          a.addon + "/baseoa/" + name, fs::copy_options::overwrite_existing);
    }
    // The file the add-on ships beside setup.ini, which every install removes from there.
    void RestageShipped() {
        fs::copy_file(ExampleAddon::ExampleFolder() + "/baseoa/zz-q3setup-demo.pk3",
                      a.addon + "/baseoa/zz-q3setup-demo.pk3",
                      fs::copy_options::overwrite_existing);
    }
    // With keepGame the game folder keeps what the last install put there. An empty pacing
    // gives no --pacing at all: the program's own.
    Outcome Install(const std::string& pacing, bool keepGame = false) {
        if (!keepGame)
            ResetGame();
        RestageShipped();
        std::vector<std::string> argv{"./setup"};
        const std::vector<std::string> options =
            testBuild ? a.TestBuildOptions() : std::vector<std::string>();
        for (size_t i = 0; i < options.size(); ++i) {
            if (options[i] == "--pacing" && i + 1 < options.size()) {
                if (!pacing.empty()) {
                    argv.push_back(options[i]);
                    argv.push_back(pacing);
                }
                ++i;
                continue;
            }
            argv.push_back(options[i]);
        }
        for (const char* o : {"--unattended", "--accept-licence", "--folder"})
            argv.emplace_back(o);
        argv.push_back(a.game + "/");
        return Run(argv, a.addon);
    }
};

const std::vector<std::string> kExampleFiles = {"baseoa\\zz-q3setup-demo.pk3,289",
                                                "baseoa\\q3setup-demo-motd.txt,94",
                                                "baseoa\\q3setup-demo-readme.txt,270"};

// The peaks of program's install of the example add-on, without and with one more file of bytes
// fetched from the local HTTP server (medians of rounds runs).
std::pair<double, double> Peaks(const std::string& program, size_t bytes, int rounds) {
    Stage s(program);
    std::vector<double> plain, big;
    for (int r = 0; r < rounds; ++r)
        plain.push_back(s.Install("0").peakMiB);
    if (!bench::WriteSource(s.a.http.Root() + "/q3setup/baseoa/big.pk3", bytes))
        throw std::runtime_error("cannot write the served file");
    // Listed first, so fetched last: the add-on's own files move the server rotation on to the
    // HTTP server, which holds it.
    std::vector<std::string> files = {"baseoa\\big.pk3," + std::to_string(bytes)};
    files.insert(files.end(), kExampleFiles.begin(), kExampleFiles.end());
    s.a.SetSection("files_install", files);
    for (int r = 0; r < rounds; ++r)
        big.push_back(s.Install("0").peakMiB);
    if (fs::file_size(s.a.game + "/baseoa/big.pk3") != bytes)
        throw std::runtime_error("the big file was not installed");
    return {bench::Median(plain), bench::Median(big)};
}

int Memory(bool quick, int rounds) {
    const size_t bytes = (quick ? 4u : 256u) << 20;
    const auto [testPlain, testBig] = Peaks(Q3_SETUP_TEST, bytes, rounds);
    std::printf(
        "memory: peak resident memory, median of %d runs: the test build %.1f MiB with a %zu MiB "
        "download, %.1f MiB without\n",
        rounds, testBig, bytes >> 20, testPlain);
    const std::string shipped = ShippedProgram();
    double peak = testBig;
    if (shipped.empty()) {
        std::printf(
            "        the shipped program is not laid out (tools/build-linux): the test "
            "build is judged\n");
    } else {
        const auto [plain, big] = Peaks(shipped, bytes, rounds);
        std::printf(
            "        the shipped program (%s) %.1f MiB with the download, %.1f MiB without: the "
            "test build's libcurl is the system's, with every library it loads\n",
            shipped.c_str(), big, plain);
        peak = big;
    }
    std::printf("ratio:  %.2f of the 16 MiB goal %s\n", peak / 16.0,
                bench::Verdict(quick, peak <= 16.0));
    return 0;
}

// Writes n small files below stock/baseoa/textures and lists them, after the example add-on's own
// files, as the add-on's files_install section.
std::vector<std::string> ListSmallFiles(Stage& s, const std::string& stock, int n) {
    std::vector<std::string> files = kExampleFiles;
    for (int i = 0; i < n; ++i) {
        const std::string name = "textures/q3setup/t" + std::to_string(i) + ".jpg";
        const size_t size = 1024 + static_cast<size_t>(i % 7) * 512;
        WriteFile(stock + "/baseoa/" + name, std::string(size, static_cast<char>('a' + i % 26)));
        std::string listed = "baseoa\\" + name + "," + std::to_string(size);
        for (char& c : listed)
            if (c == '/')
                c = '\\';
        files.push_back(listed);
    }
    s.a.SetSection("files_install", files);
    return files;
}

int Files(bool quick, int rounds) {
    const int n = quick ? 200 : 3000;
    Stage s;
    const std::string stock = s.a.dir / "stock";
    ListSmallFiles(s, stock, n);
    // Every file staged, so that the figures are the files' and no download's.
    auto stage = [&] {
        fs::copy(stock + "/baseoa/textures", s.a.addon + "/baseoa/textures",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        s.StageFetched();
    };
    std::vector<double> ours, theirs, removal, peak;
    const std::string cpTarget = s.a.dir / "cp-target";
    for (int r = 0; r < rounds; ++r) {
        fs::remove_all(cpTarget);
        theirs.push_back(
            Run({"cp", "-r", stock + "/baseoa/textures", cpTarget}, s.a.dir.Path()).seconds);
        // The install also removes the staged copies: what that costs alone, with rm -r.
        stage();
        removal.push_back(
            Run({"rm", "-r", s.a.addon + "/baseoa/textures"}, s.a.dir.Path()).seconds);
        stage();
        const Outcome run = s.Install("0");
        ours.push_back(run.seconds);
        peak.push_back(run.peakMiB);
        if (!fs::exists(s.a.game + "/baseoa/textures/q3setup/t0.jpg") ||
            fs::exists(s.a.addon + "/baseoa/textures/q3setup/t0.jpg"))
            throw std::runtime_error("the files were not installed");
    }
    const double o = bench::Best(ours), t = bench::Best(theirs);
    const double rm = bench::Best(removal);
    // What any install costs: the same program on the example add-on's own three files, staged.
    double bare = 1e9;
    {
        Stage example;
        for (int r = 0; r < rounds; ++r) {
            example.StageFetched();
            bare = std::min(bare, example.Install("0").seconds);
        }
    }
    std::printf(
        "files:  %d small staged files, one file system, best of %d: install at pacing 0 %.3f s, "
        "cp -r %.3f s, cp -r + rm -r of the staged copies %.3f s\n",
        n, rounds, o, t, t + rm);
    const bool filesMet = o / t <= 1.0;
    std::printf("ratio:  %.2fx of cp -r (goal: 1.0x or less) %s; %.2fx of cp -r + rm -r\n", o / t,
                bench::Verdict(quick, filesMet), o / (t + rm));
    if (!quick && !filesMet)
        std::printf(
            "        why: %.3f s of it is any install's (the example add-on's three files alone: "
            "the program's start, its script, the record and its copy of the program); the other "
            "%.3f s is the files' own: their folder moves in one rename, but each file is still "
            "opened "
            "(exclusively) three times, to weigh it, to check it and to read it for the "
            "record's digest, noted in the record and told on the unattended view's lines (three "
            "lines a file, each written out at once); move_bench shows the copy phase alone\n",
            bare, o - bare);
    std::printf("memory: peak resident memory of the install of %d files: %.1f MiB\n", n,
                bench::Median(peak));

    // The program's own pacing into an empty game folder, against cp -r and a sync that puts
    // its copies on the disk (the install's files are on the disk when it ends).
    std::vector<double> paced, anchor;
    for (int r = 0; r < rounds; ++r) {
        fs::remove_all(cpTarget);
        ::sync();
        const bench::Clock::time_point start = bench::Clock::now();
        Run({"cp", "-r", stock + "/baseoa/textures", cpTarget}, s.a.dir.Path());
        Run({"sync"}, s.a.dir.Path());
        anchor.push_back(bench::Seconds(bench::Clock::now() - start));
        stage();
        paced.push_back(s.Install("").seconds);
        if (!fs::exists(s.a.game + "/baseoa/textures/q3setup/t0.jpg"))
            throw std::runtime_error("the files were not installed");
    }
    const double p = bench::Best(paced), a = bench::Best(anchor);
    std::printf(
        "default: %d small staged files unattended at the program's own pacing, best of %d: "
        "%.3f s, cp -r + sync %.3f s\n",
        n, rounds, p, a);
    const bool pacedMet = p / a <= 1.5;
    std::printf("ratio:  %.2fx of cp -r + sync (goal: 1.5x or less) %s\n", p / a,
                bench::Verdict(quick, pacedMet));
    if (!quick && !pacedMet)
        std::printf(
            "        why: %.3f s of it is any install's (as above); the other %.3f s is the "
            "files' own work per file, as above; sync has little to write, cp -r's copies "
            "being small, and the pauses line shows what pacing adds\n",
            bare, p - bare);

    // What the pauses add is the difference to the same run at pacing 0. The game folder holds
    // the files already, so neither run copies (and neither waits on the disk): the difference
    // is the pauses alone.
    stage();
    const double unpaced = s.Install("0", true).seconds;
    stage();
    const double pausedRun = s.Install("", true).seconds;
    const double pauses = pausedRun - unpaced;
    std::printf(
        "pauses: the same add-on already installed, at the program's own pacing %.3f s, at "
        "pacing 0 %.3f s: its pauses %.2f s (an unattended run makes none; the dialogs' bound "
        "is %.0f s)\n",
        pausedRun, unpaced, pauses, kPauseBudgetMs / 1000.0);
    std::printf("ratio:  %.2f s of pauses (goal: none, under 0.2 s of noise) %s\n", pauses,
                bench::Verdict(quick, pauses <= 0.2));
    return 0;
}

// Memory with the count and the size of the files: the peak of an install of 10,000 small files,
// and of one that copies a 5 GiB sparse file (which the copy writes out whole), beside the peak of
// the example add-on alone.
int Scale(bool quick) {
    const int n = quick ? 300 : 10000;
    const int64_t bytes = quick ? int64_t{64} << 20 : int64_t{5} << 30;
    double plain = 0, many = 0, big = 0, manySeconds = 0, bigSeconds = 0;
    const std::string shipped = ShippedProgram();
    const std::string program = shipped.empty() ? std::string(Q3_SETUP_TEST) : shipped;
    {
        Stage s(program);
        plain = s.Install("0").peakMiB;
        const std::string stock = s.a.dir / "stock";
        ListSmallFiles(s, stock, n);
        fs::copy(stock + "/baseoa/textures", s.a.addon + "/baseoa/textures",
                 fs::copy_options::recursive);
        const Outcome run = s.Install("0");
        many = run.peakMiB;
        manySeconds = run.seconds;
        if (!fs::exists(s.a.game + "/baseoa/textures/q3setup/t" + std::to_string(n - 1) + ".jpg"))
            throw std::runtime_error("the small files were not installed");
    }
    {
        Stage s(program);
        const std::string staged = s.a.addon + "/baseoa/big.pk3";
        std::ofstream(staged).close();
        fs::resize_file(staged, static_cast<uintmax_t>(bytes));
        std::vector<std::string> files = {"baseoa\\big.pk3," + std::to_string(bytes)};
        files.insert(files.end(), kExampleFiles.begin(), kExampleFiles.end());
        s.a.SetSection("files_install", files);
        const Outcome run = s.Install("0");
        big = run.peakMiB;
        bigSeconds = run.seconds;
        if (fs::file_size(s.a.game + "/baseoa/big.pk3") != static_cast<uintmax_t>(bytes))
            throw std::runtime_error("the big file was not installed");
    }
    std::printf(
        "scale:  peak resident memory of %s: the example add-on %.1f MiB; with %d small files "
        "%.1f MiB (%.1f s); with one sparse file of %.2f GiB copied whole %.1f MiB (%.1f s)\n",
        shipped.empty() ? "the test build (the shipped program is not laid out)"
                        : "the shipped program",
        plain, n, many, manySeconds, static_cast<double>(bytes) / (1 << 30), big, bigSeconds);
    // Flat: neither adds more than a few MiB to what the program needs anyway, and neither
    // passes the 16 MiB of the memory goal.
    const double most = std::max(many, big) - plain;
    std::printf(
        "ratio:  %.1f MiB more than the example add-on at most (goal: flat, under 4 MiB, and "
        "16 MiB or less) %s\n",
        most, bench::Verdict(quick, most < 4.0 && std::max(many, big) <= 16.0));
    if (!quick && most >= 4.0)
        std::printf(
            "why:    the script's %d lines and what the run keeps of each file (its size and "
            "pin, its place in the install record, its moved name) grow with the add-on\n",
            n);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = bench::TakeQuick(argc, argv);
    const int rounds = quick ? 1 : 3;
    const std::string only = argc > 1 ? argv[1] : "";
    try {
        if (only.empty() || only == "memory")
            Memory(quick, rounds);
        if (only.empty() || only == "files")
            Files(quick, rounds);
        if (only.empty() || only == "scale")
            Scale(quick);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "install_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
