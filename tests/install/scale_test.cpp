// Big add-ons: files past 2 and 4 GiB (sparse files, so they take no room and no time), hundreds
// of files, and the pauses of a run. The install worker runs on the test's thread against a
// recording view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/pauses.h"
#include "common/run_state.h"
#include "install/install_worker.h"
#include "install/worker_dialog.h"
#include "script/script.h"
#include "support/recording_view.h"
#include "support/test_support.h"

namespace install_test {
using testing_support::Call;
using testing_support::ProgressScreen;
using testing_support::RecordingView;
namespace {

using testing_support::Exists;
using testing_support::FileSize;
using testing_support::NoPauses;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;
using testing_support::WriteSparseFile;

constexpr uint64_t kGiB = uint64_t{1} << 30;

// The dialog as the worker sees it: the game folder, no downloads, the recorded lines.
class ScaleDialog final : public WorkerDialog {
  public:
    explicit ScaleDialog(std::string folder) : m_folder(std::move(folder)) {}
    const std::string& InstallFolder() const override { return m_folder; }
    bool DownloadChecked() override { return false; }
    int ProtocolMask() override { return 0; }
    ProgressLine ItemLine() override { return screen.item; }
    ProgressLine OverallLine() override { return screen.overall; }
    void ShowOutcome(const ui::Outcome& outcome) override { shown = outcome.text; }

    ProgressScreen screen;
    std::string shown;

  private:
    std::string m_folder;
};

class ScaleRun : public ::testing::Test {
  protected:
    void SetUp() override {
        G_ResetRunState();
        // The tests before this one in the program (under wine all of them run in one process)
        // may have loaded a script of their own.
        g_files_install.clear();
        g_files_delete.clear();
        g_files_create.clear();
        g_files_inetpaths.Clear();
        g_scr5_finished = "finished";
        g_scr5_dlfail = "dlfail";
        g_scr5_badcopy = "badcopy";
    }
    void TearDown() override {
        g_files_install.clear();
        g_files_delete.clear();
        g_files_create.clear();
        g_scr5_finished.clear();
        g_scr5_dlfail.clear();
        g_scr5_badcopy.clear();
        G_ResetRunState();
    }
    std::string Game() const { return scratch.Path() + "/game/"; }

    // Runs the worker to its end; the outcome it showed.
    std::string Run(ScaleDialog& dlg) {
        InstallThreadProc(&dlg);
        return dlg.shown;
    }

    // The overall bar's positions set after it got the run's range, up to the closing "Finished".
    static std::vector<int> OverallPositions(const RecordingView& view, int& range) {
        std::vector<int> positions;
        range = -1;
        for (const Call& c : view.calls) {
            if (c.id != ui::IDC_OVERALL_PROGRESS)
                continue;
            if (c.kind == Call::Range) {
                if (range >= 0)
                    break;  // the closing range of 1
                if (c.value > 1)
                    range = c.value;
            } else if (range >= 0) {
                positions.push_back(c.kind == Call::Pos ? c.value : positions.back() + c.value);
            }
        }
        return positions;
    }

    ScratchDir scratch;
    NoPauses noPauses;
};

// Files past 2 GiB and past 4 GiB in the game folder with their listed sizes are at hand: their
// sizes are read and compared in 64 bits, weighed into the overall range once each, and not
// copied again.
TEST_F(ScaleRun, FilesPastTwoAndFourGiBAreAtHandWithTheirSizes) {
    const std::vector<std::pair<std::string, uint64_t>> files = {
        {"maps/two.pk3", 2 * kGiB + 1},
        {"maps/four.pk3", 4 * kGiB + 1},
        {"maps/five.pk3", 5 * kGiB},
    };
    uint64_t sum = 0;
    for (const auto& [name, size] : files) {
        WriteSparseFile(Game() + name, size);
        g_files_install.push_back(name + "," + std::to_string(size));
        sum += size;
    }
    ScaleDialog dlg(Game());
    EXPECT_EQ(Run(dlg), "finished");
    for (const auto& [name, size] : files)
        EXPECT_EQ(FileSize(Game() + name), size) << name;

    int range = 0;
    const std::vector<int> positions = OverallPositions(dlg.screen.view, range);
    EXPECT_EQ(range, static_cast<int>(200 * files.size() + 200 + sum / 4096));
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.back(), 1 + 2 * 100 * static_cast<int>(files.size()));
}

// A size the script lists past the 64-bit limit stops there and matches no file; a file whose
// size only agrees in its low 32 bits is not the file listed.
TEST_F(ScaleRun, SizesAreComparedInAllTheirBits) {
    struct Case {
        const char* listed;
        uint64_t onDisk;
        const char* outcome;
    };
    const Case cases[] = {
        {"4294967297", 4 * kGiB + 1, "finished"},
        {"1", 4 * kGiB + 1, "dlfail"},                    // the same low 32 bits
        {"2147483648", 2 * kGiB, "finished"},             // past the signed 32-bit limit
        {"99999999999999999999999", 4 * kGiB, "dlfail"},  // past the 64-bit limit
    };
    for (const Case& c : cases) {
        G_ResetRunState();
        WriteSparseFile(Game() + "big.pk3", c.onDisk);
        g_files_install = {std::string("big.pk3,") + c.listed};
        ScaleDialog dlg(Game());
        EXPECT_EQ(Run(dlg), c.outcome) << c.listed;
    }
}

// Hundreds of files: the overall range holds them all (it used to wrap at 16 bits and show a
// full bar after a fifth of the run), the bar moves up to the end, and the run's pauses are
// bounded.
TEST_F(ScaleRun, HundredsOfFilesFillTheOverallBarOnlyAtTheEnd) {
    const int n = 400;
    for (int i = 0; i < n; ++i) {
        const std::string name = "textures/t" + std::to_string(i) + ".jpg";
        WriteFile(scratch / name, "t");
        g_files_install.push_back(name + ",1");
    }
    ScaleDialog dlg(Game());
    EXPECT_EQ(Run(dlg), "finished");
    EXPECT_EQ(ReadFile(Game() + "textures/t399.jpg"), "t");
    EXPECT_FALSE(Exists(scratch / "textures/t0.jpg"));

    int range = 0;
    const std::vector<int> positions = OverallPositions(dlg.screen.view, range);
    EXPECT_EQ(range, 200 * n + 200);
    ASSERT_FALSE(positions.empty());
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    // Checking and removing step 100 per file; the copies of one byte move no unit.
    EXPECT_EQ(positions.back(), 1 + 200 * n);
    EXPECT_LT(positions[positions.size() / 2], 1 + 200 * n * 3 / 4);

    // 2 + 5 per file pauses of 250 ms would hold the run for more than eight minutes; they are
    // shortened to the budget.
    EXPECT_LE(G_PausedSoFar(), kPauseBudgetMs);
    EXPECT_GE(G_PausedSoFar(), kPauseBudgetMs - 250);
}

// A copy of 8,192 blocks tells the view of its progress as a person could see it, not once a
// block: a few dozen positions on each bar, rising, and both bars end where they must.
TEST_F(ScaleRun, ABigCopyTellsTheViewAFewTimesNotOnceABlock) {
    constexpr int kBlocks = 8192;
    WriteFile(scratch / "maps/big.pk3", std::string(size_t{kBlocks} * 4096, 'b'));
    g_files_install = {"maps/big.pk3," + std::to_string(kBlocks * 4096)};
    ScaleDialog dlg(Game());
    EXPECT_EQ(Run(dlg), "finished");
    EXPECT_EQ(FileSize(Game() + "maps/big.pk3"), uint64_t{kBlocks} * 4096);

    // The item bar during the copy: its range is the file's KiB, and the positions up to the
    // full bar of range 1 that closes the copy.
    const RecordingView& view = dlg.screen.view;
    std::vector<int> copying;
    bool inCopy = false;
    for (const Call& c : view.calls) {
        if (c.id != ui::IDC_ITEM_PROGRESS)
            continue;
        if (c.kind == Call::Range) {
            if (inCopy)
                break;
            inCopy = c.value == kBlocks * 4;
        } else if (inCopy && c.kind == Call::Pos) {
            copying.push_back(c.value);
        }
    }
    ASSERT_GE(copying.size(), 2u);
    EXPECT_LT(copying.size(), 200u);
    EXPECT_TRUE(std::is_sorted(copying.begin(), copying.end()));
    EXPECT_EQ(copying.back(), kBlocks * 4);  // the whole file, shown before the bar is closed

    int range = 0;
    const std::vector<int> overall = OverallPositions(view, range);
    EXPECT_EQ(range, 200 + 200 + kBlocks);
    EXPECT_LT(overall.size(), 200u);
    ASSERT_FALSE(overall.empty());
    EXPECT_EQ(overall.back(), 1 + 200 + kBlocks);
}

// A small add-on keeps every pause at its full length: one at the start, five per file, one per
// deletion, one at the end.
TEST_F(ScaleRun, ASmallAddonKeepsItsPauses) {
    WriteFile(scratch / "maps/a.bsp", "a");
    WriteFile(scratch / "maps/b.bsp", "b");
    WriteFile(Game() + "maps/old.bsp", "old");
    g_files_install = {"maps/a.bsp,1", "maps/b.bsp,1"};
    g_files_delete = {"maps/old.bsp"};
    ScaleDialog dlg(Game());
    EXPECT_EQ(Run(dlg), "finished");
    EXPECT_EQ(G_PausedSoFar(), 250u * (1 + 5 * 2 + 1 + 1));
}

}  // namespace
}  // namespace install_test
