// The program killed outright (SIGKILL: no handler runs, nothing is cleaned up) at random moments
// of a real install: during the downloads, the copies, the removals and the links. Whatever the
// moment, every file of the game folder is the old one whole or the new one whole, a link is
// whole, and the next run completes the install and leaves no temporary file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>

#include "faults/fault_addon.h"

namespace faults_test {
namespace {

using Clock = std::chrono::steady_clock;

// The pacing of the killed runs: short pauses, so that a run lasts long enough to be killed in
// each of its phases and a loop of runs stays short.
const char* const kKilledPacing = "0.04";
constexpr int kMostRuns = 20;
constexpr auto kMostTime = std::chrono::seconds(50);

class KillNine : public ::testing::Test, public FaultAddon {
  protected:
    // Every file of the game folder is an old or a new version whole; none that stays is gone.
    void ExpectOldOrNewWhole(const std::string& when) {
        const Files now = Snapshot(game);
        for (const auto& [path, bytes] : now) {
            if (IsTemporary(path))
                continue;  // a cut-off copy; never taken for the file
            const auto o = oldGame.find(path);
            const auto n = newGame.find(path);
            const bool isOld = o != oldGame.end() && o->second == bytes;
            const bool isNew = n != newGame.end() && n->second == bytes;
            EXPECT_TRUE(isOld || isNew)
                << path << " is neither version whole (" << bytes.size() << " bytes) " << when;
        }
        for (const auto& [path, bytes] : oldGame) {
            if (newGame.count(path) != 0) {
                EXPECT_EQ(now.count(path), 1u) << path << " is gone " << when;
            }
        }
        // Every backup the record keeps is a file of the game as it was, whole.
        for (const auto& [path, bytes] : RecordFiles(game)) {
            if (path.find("/backups/") == std::string::npos || IsTemporary(path))
                continue;
            const bool isOld = std::any_of(oldGame.begin(), oldGame.end(),
                                           [&](const auto& old) { return old.second == bytes; });
            EXPECT_TRUE(isOld) << "the backup " << path << " is no old file whole " << when;
        }
        // A file the add-on folder holds is the one it ships or a whole download.
        for (const auto& [path, bytes] : Snapshot(addon)) {
            if (IsTemporary(path))
                continue;
            const auto s = shipped.find(path);
            const auto f = fetched.find(path);
            if (s != shipped.end()) {
                EXPECT_EQ(bytes, s->second) << "add-on folder: " << path << " " << when;
            }
            if (f != fetched.end()) {
                EXPECT_EQ(bytes, f->second) << "add-on folder: " << path << " " << when;
            }
        }
    }

    // The install killed (SIGKILL, by strace) just before the when-th call of call made by any
    // of its threads.
    ProgramRun InstallKilledAt(const std::string& call, int when) {
        return Install("0", -1, {},
                       {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call,
                        "-e", "inject=" + call + ":signal=KILL:when=" + std::to_string(when)});
    }

    // The last caption the run printed: where it was killed.
    static std::string LastLine(const ProgramRun& run) {
        const auto lines = run.OutLines();
        return lines.empty() ? "(before the first line)" : lines.back();
    }
};

TEST_F(KillNine, AtAnyMomentLeavesEachFileOldOrNewWholeAndTheNextRunCompletes) {
    // One whole run first: how long a run lasts at this pacing, and the links it makes.
    const auto start = Clock::now();
    const ProgramRun whole = Install(kKilledPacing);
    const auto length =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
    ASSERT_EQ(Snapshot(game), newGame);
    const Files links = Snapshot(menu);
    ASSERT_FALSE(links.empty());

    std::random_device seed;
    const unsigned seedValue = seed();
    std::mt19937 pick(seedValue);
    SCOPED_TRACE("random seed " + std::to_string(seedValue));
    // Run i is killed at a random moment of the i-th of kMostRuns equal stretches of a run (and
    // a little past its end), so that the kills fall into every phase.
    std::uniform_real_distribution<double> within(0.0, 1.0);
    const double stretch = static_cast<double>(length + length / 10) / kMostRuns;

    std::map<std::string, int> killedAt;  // the last caption of each killed run
    int killed = 0, leftovers = 0;
    const auto loopStart = Clock::now();
    for (int i = 0; i < kMostRuns && Clock::now() - loopStart < kMostTime; ++i) {
        Reset();
        const int ms = static_cast<int>((i + within(pick)) * stretch);
        const std::string when = "after a kill at " + std::to_string(ms) + " ms";
        const ProgramRun cut = Install(kKilledPacing, ms);
        if (cut.signal == SIGKILL) {
            ++killed;
            ++killedAt[LastLine(cut)];
        } else {
            EXPECT_EQ(cut.status, 0) << cut.out << cut.err;  // it ended before the kill
        }
        ExpectOldOrNewWhole(when + " (" + LastLine(cut) + ")");
        // The links made by the earlier runs are whole: replaced whole or not touched.
        for (const auto& [path, bytes] : Snapshot(menu)) {
            if (!IsTemporary(path)) {
                const auto made = links.find(path);
                EXPECT_TRUE(made != links.end() && made->second == bytes)
                    << "link " << path << " " << when;
            }
        }
        if (!Temporaries(game).empty() || !Temporaries(addon).empty() || !Temporaries(menu).empty())
            ++leftovers;

        // The next run completes the install and cleans up after the killed one.
        const ProgramRun again = Install();
        ASSERT_EQ(again.status, 0) << when << "\n" << again.out << again.err;
        EXPECT_EQ(Snapshot(game), newGame) << when;
        EXPECT_EQ(Snapshot(menu), links) << when;
        EXPECT_TRUE(Temporaries(addon).empty()) << when;
        if (HasFailure())
            break;
    }
    EXPECT_GT(killed, 0);
    std::cout << "killed " << killed << " runs (" << leftovers
              << " left temporary files, all gone after the next run), in a run of " << length
              << " ms; killed during:\n";
    for (const auto& [caption, count] : killedAt)
        std::cout << "  " << count << "  " << caption << "\n";
}

// The removal killed at random moments: every file of the game is the add-on's whole or the
// game's whole, every backup is whole, and the next removal ends with the game as it began.
TEST_F(KillNine, ARemovalKilledAtAnyMomentIsCompletedByTheNext) {
    // Installed from files at hand: no download slows the loop down.
    const auto installWhole = [this] {
        Reset();
        for (const auto& [path, bytes] : fetched)
            WriteFile(addon + "/" + path, bytes);
        const ProgramRun install = Install();
        ASSERT_EQ(install.status, 0) << install.out << install.err;
        ASSERT_EQ(Snapshot(game), newGame);
    };
    installWhole();
    const auto start = Clock::now();
    const ProgramRun whole = Uninstall();
    const auto length =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
    ASSERT_EQ(Snapshot(game), oldGame);

    std::random_device seed;
    const unsigned seedValue = seed();
    std::mt19937 pick(seedValue);
    SCOPED_TRACE("random seed " + std::to_string(seedValue));
    std::uniform_real_distribution<double> within(0.0, 1.0);
    constexpr int kRuns = 12;
    const double stretch = static_cast<double>(length + length / 10) / kRuns;
    int killed = 0;
    const auto loopStart = Clock::now();
    for (int i = 0; i < kRuns && Clock::now() - loopStart < kMostTime; ++i) {
        installWhole();
        const int ms = static_cast<int>((i + within(pick)) * stretch);
        const std::string when = "after a removal killed at " + std::to_string(ms) + " ms";
        const ProgramRun cut = Uninstall(ms);
        if (cut.signal == SIGKILL)
            ++killed;
        else
            EXPECT_EQ(cut.status, 0) << cut.out << cut.err;
        ExpectOldOrNewWhole(when + " (" + LastLine(cut) + ")");
        // A removal that ended before its kill, or was killed while it deleted its record, has
        // put everything back: the next one finds nothing to remove (code 10), and what was left
        // of the record goes.
        const bool gameWasBack = Snapshot(game) == oldGame;

        const ProgramRun again = Uninstall();
        if (gameWasBack && again.status == 10)
            EXPECT_NE((again.out + again.err).find("No installation of"), std::string::npos)
                << again.out << again.err;
        else
            ASSERT_EQ(again.status, 0) << when << "\n" << again.out << again.err;
        EXPECT_EQ(Snapshot(game), oldGame) << when;
        EXPECT_FALSE(fs::exists(game + "/.q3setup")) << when;
        if (HasFailure())
            break;
    }
    EXPECT_GT(killed, 0);
    std::cout << "killed " << killed << " removals, in a removal of " << length << " ms\n";
}

// A folder of the add-on's own (maps-q3setup, which the game folder lacks) moves whole in one
// renameat2, after the record's entries and the files' data are on the disk. The run is killed
// just before that rename, and at each rename after it; every file is old or new whole, and the
// next run ends with the game folder exact and none of the staged files left.
TEST_F(KillNine, AroundTheMoveOfAWholeFolderTheNextRunCompletes) {
    if (::access("/usr/bin/strace", X_OK) != 0)
        GTEST_SKIP() << "strace is not installed: it stops the program at a chosen rename";
    std::vector<std::string> lines = InstallLines();
    for (int i = 0; i < 3; ++i) {
        const std::string path = "baseoa/maps-q3setup/m" + std::to_string(i) + ".bsp";
        const std::string bytes = testing_support::Bytes(20000 + 1000 * static_cast<size_t>(i), i);
        shipped[path] = bytes;
        newGame[path] = bytes;
        lines.insert(lines.begin(), "baseoa\\maps-q3setup\\m" + std::to_string(i) + ".bsp," +
                                        std::to_string(bytes.size()));
    }
    SetSection("files_install", lines);
    const auto stageAll = [this] {
        Reset();
        for (const auto& [path, bytes] : fetched)
            WriteFile(addon + "/" + path, bytes);
    };
    const auto expectCompleted = [&](const std::string& when) {
        const ProgramRun again = Install();
        ASSERT_EQ(again.status, 0) << when << "\n" << again.out << again.err;
        EXPECT_EQ(Snapshot(game), newGame) << when;
        EXPECT_TRUE(Temporaries(game).empty()) << when;
        for (const auto& [path, bytes] : shipped)
            EXPECT_FALSE(fs::exists(addon + "/" + path)) << path << " " << when;
    };
    // A whole run moves the folder itself: the add-on folder no longer has it.
    stageAll();
    expectCompleted("a whole run");
    EXPECT_FALSE(fs::exists(addon + "/baseoa/maps-q3setup"));

    std::vector<std::pair<std::string, int>> kills = {{"renameat2", 1}};
    for (int n = 1; n <= 40; ++n)
        kills.emplace_back("rename", n);
    int killed = 0;
    for (const auto& [call, when] : kills) {
        stageAll();
        const std::string at = "after a kill at " + call + " " + std::to_string(when);
        const ProgramRun cut = InstallKilledAt(call, when);
        if (cut.signal != SIGKILL) {
            EXPECT_EQ(cut.status, 0) << at << cut.out << cut.err;  // fewer renames than that
            EXPECT_EQ(Snapshot(game), newGame) << at;
            break;
        }
        ++killed;
        ExpectOldOrNewWhole(at + " (" + LastLine(cut) + ")");
        if (call == "renameat2") {
            // Killed before the folder's rename: none of its files is in the game folder yet.
            EXPECT_FALSE(fs::exists(game + "/baseoa/maps-q3setup/m0.bsp")) << at;
        }
        expectCompleted(at);
        if (HasFailure())
            break;
    }
    EXPECT_GT(killed, 1);
    std::cout << "killed at " << killed << " renames around a whole folder's move\n";
}

// The staged files are moved into the game folder (one file system here) by renames; the run is
// killed at each rename in turn (strace stops it at the n-th rename(2) of a thread, before the
// call), so at every point between two moves. Every file is old or new whole, and the next run
// finds the moved files in place and ends with the game folder exact.
TEST_F(KillNine, AtEachRenameOfTheMovesTheNextRunCompletes) {
    if (::access("/usr/bin/strace", X_OK) != 0)
        GTEST_SKIP() << "strace is not installed: it stops the program at a chosen rename";
    const auto stageAll = [this] {
        Reset();
        for (const auto& [path, bytes] : fetched)
            WriteFile(addon + "/" + path, bytes);
    };
    // A whole run moves the staged files: the game's file is the staged file itself, and the
    // add-on folder no longer holds it.
    stageAll();
    std::map<std::string, ino_t> staged;
    for (const auto& [path, bytes] : newGame)
        if (fs::exists(addon + "/" + path)) {
            struct stat st {};
            ASSERT_EQ(::stat((addon + "/" + path).c_str(), &st), 0);
            staged[path] = st.st_ino;
        }
    ASSERT_EQ(staged.size(), shipped.size() + fetched.size());
    const ProgramRun whole = Install();
    ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
    ASSERT_EQ(Snapshot(game), newGame);
    for (const auto& [path, inode] : staged) {
        struct stat st {};
        ASSERT_EQ(::stat((game + "/" + path).c_str(), &st), 0);
        EXPECT_EQ(st.st_ino, inode) << path << " was copied, not moved";
        EXPECT_FALSE(fs::exists(addon + "/" + path)) << path;
    }

    int killed = 0;
    for (int n = 1; n <= 80; ++n) {
        stageAll();
        const std::string when = "after a kill at rename " + std::to_string(n);
        const ProgramRun cut = InstallKilledAt("rename", n);
        if (cut.signal != SIGKILL) {
            EXPECT_EQ(cut.status, 0) << when << cut.out << cut.err;  // fewer renames than n
            EXPECT_EQ(Snapshot(game), newGame) << when;
            break;
        }
        ++killed;
        ExpectOldOrNewWhole(when + " (" + LastLine(cut) + ")");
        const ProgramRun again = Install();
        ASSERT_EQ(again.status, 0) << when << "\n" << again.out << again.err;
        EXPECT_EQ(Snapshot(game), newGame) << when;
        EXPECT_TRUE(Temporaries(addon).empty()) << when;
        EXPECT_TRUE(Temporaries(game).empty()) << when;
        for (const auto& [path, bytes] : staged)
            EXPECT_FALSE(fs::exists(addon + "/" + path)) << path << " " << when;
        if (HasFailure())
            break;
    }
    // At least one kill before each move and one after the last.
    EXPECT_GT(killed, static_cast<int>(staged.size()));
    std::cout << "killed at each of " << killed << " renames\n";
}

TEST_F(KillNine, TemporaryFilesLeftBehindAreNeverTakenForTheFile) {
    // What a killed run can leave: temporary files of the right size with other bytes, beside
    // the game folder's files and the downloads.
    const std::vector<std::string> left = {
        game + "/baseoa/~big.pk3.tmp", game + "/baseoa/~zz-q3setup-demo.pk3.tmp",
        addon + "/baseoa/~dl.pk3.tmp", addon + "/baseoa/~q3setup-demo-readme.txt.tmp"};
    const std::vector<size_t> sizes = {kBigSize, 289, kDownloadSize, 270};
    for (size_t i = 0; i < left.size(); ++i)
        WriteFile(left[i], testing_support::Bytes(sizes[i], 9));
    const ProgramRun run = Install();
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(Snapshot(game), newGame);
    EXPECT_TRUE(Temporaries(addon).empty());

    // A run cut off after a copy reached its place, or while copying a file that is then found in
    // place: the next run copies nothing there and still removes what was left beside it.
    for (const auto& [path, bytes] : shipped)
        WriteFile(addon + "/" + path, bytes);
    WriteFile(left[0], testing_support::Bytes(kBigSize, 7));
    WriteFile(left[1], "a part");
    const ProgramRun again = Install();
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(Temporaries(game), std::vector<std::string>{});
    EXPECT_TRUE(Snapshot(game) == newGame);  // (the files are too big to print)
}

}  // namespace
}  // namespace faults_test
