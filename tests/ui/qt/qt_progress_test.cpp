// Progress bars moved by a worker thread through the Qt view: positions are handed over without
// waiting for the UI thread, yet each bar ends at the position last set, and every other call
// the worker makes sees the positions set before it already shown.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "qt_test_util.h"
#include "ui/qt/control_widgets.h"

namespace {

using qt_test::App;
using qt_test::RecordingEvents;
using qt_test::RunWith;

class QtProgress : public testing::Test {
  protected:
    QApplication& app = App();  // before the view
    ui::QtView view;
    RecordingEvents events{view};

    ui::qtview::BlockProgress* Bar(int id) {
        return dynamic_cast<ui::qtview::BlockProgress*>(view.Widget(id));
    }
};

TEST_F(QtProgress, AWorkersPositionsDoNotWaitForTheUiThreadAndTheLastOneIsShown) {
    view.SetRange(ui::IDC_ITEM_PROGRESS, 0, 60000);
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // The UI thread runs no loop while the worker sets 50000 positions.
    std::thread worker([&] {
        for (int i = 1; i <= 25000; ++i)
            view.SetPos(ui::IDC_ITEM_PROGRESS, i);
        for (int i = 0; i < 25000; ++i)
            view.OffsetPos(ui::IDC_ITEM_PROGRESS, 1);
        std::lock_guard<std::mutex> lock(m);
        done = true;
        cv.notify_all();
    });
    bool returned;
    {
        std::unique_lock<std::mutex> lock(m);
        returned = cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; });
    }
    EXPECT_TRUE(returned) << "the worker waited for the UI thread";
    EXPECT_EQ(Bar(ui::IDC_ITEM_PROGRESS)->Pos(), 0);  // nothing shown without the UI thread
    // With no further call, the UI thread shows the last position by itself.
    EXPECT_TRUE(
        qt_test::PumpUntil([&] { return Bar(ui::IDC_ITEM_PROGRESS)->Pos() == 50000; }, 20000));
    worker.join();
    EXPECT_EQ(view.GetPos(ui::IDC_ITEM_PROGRESS), 50000);
}

struct Step {
    bool relative;
    int value;
};

struct PositionCase {
    const char* name;
    int lower;
    int upper;
    std::vector<Step> steps;
    int expected;
};

class QtProgressPositions : public QtProgress, public testing::WithParamInterface<PositionCase> {};

TEST_P(QtProgressPositions, EndWhereTheLastCallLeftThem) {
    const PositionCase& c = GetParam();
    int read = -1;
    std::atomic<bool> done{false};
    RunWith(view, events, [&] {
        std::thread worker([&] {
            view.SetRange(ui::IDC_OVERALL_PROGRESS, c.lower, c.upper);
            for (const Step& s : c.steps) {
                if (s.relative)
                    view.OffsetPos(ui::IDC_OVERALL_PROGRESS, s.value);
                else
                    view.SetPos(ui::IDC_OVERALL_PROGRESS, s.value);
            }
            read = view.GetPos(ui::IDC_OVERALL_PROGRESS);
            done = true;
        });
        EXPECT_TRUE(qt_test::PumpUntil([&] { return done.load(); }, 20000));
        worker.join();
    });
    EXPECT_EQ(read, c.expected);
    EXPECT_EQ(Bar(ui::IDC_OVERALL_PROGRESS)->Pos(), c.expected);
}

std::vector<Step> Upto(int n) {
    std::vector<Step> steps;
    for (int i = 1; i <= n; ++i)
        steps.push_back({false, i});
    return steps;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QtProgressPositions,
    testing::Values(
        PositionCase{"Absolute", 0, 2000, Upto(1000), 1000},
        PositionCase{"BeyondTheRangeHeldAtItsEnd", 0, 100, {{false, 40}, {false, 500}}, 100},
        PositionCase{"BelowTheRangeHeldAtItsStart", 10, 100, {{false, 50}, {false, 3}}, 10},
        PositionCase{"RelativeFromTheHeldPosition",
                     0,
                     100,
                     {{false, 10}, {true, 5}, {true, 200}, {true, -30}},
                     70},
        PositionCase{"ThirtyTwoBitRange", 0, 262144, {{false, 5000}, {true, 7}}, 5007},
        PositionCase{"WidestRange", 0, 2147483647, {{false, 2147483600}, {true, 47}}, 2147483647},
        PositionCase{"BackToWhereItWas", 0, 100, {{false, 60}, {false, 20}, {true, 40}}, 60}),
    [](const testing::TestParamInfo<PositionCase>& p) { return p.param.name; });

TEST_F(QtProgress, AWorkersCaptionFollowsTheBarsItSetBefore) {
    int shownWhenTheCaptionReturned = -1;
    std::atomic<bool> done{false};
    RunWith(view, events, [&] {
        std::thread worker([&] {
            view.SetRange(ui::IDC_ITEM_PROGRESS, 0, 60000);
            // The first position after a quiet spell is shown at once; those that follow soon
            // after are gathered, and the caption comes before the bars would move by themselves.
            view.SetPos(ui::IDC_ITEM_PROGRESS, 1);
            view.GetPos(ui::IDC_ITEM_PROGRESS);
            for (int i = 2; i <= 5000; ++i)
                view.SetPos(ui::IDC_ITEM_PROGRESS, i);
            view.SetText(ui::IDC_ITEM_LABEL, "Copying x.pk3");
            // The UI thread handled the caption before this thread went on, and nothing has been
            // set since: what the bar shows now is what it showed with the caption.
            shownWhenTheCaptionReturned = Bar(ui::IDC_ITEM_PROGRESS)->Pos();
            done = true;
        });
        EXPECT_TRUE(qt_test::PumpUntil([&] { return done.load(); }, 20000));
        worker.join();
    });
    EXPECT_EQ(shownWhenTheCaptionReturned, 5000);
}

}  // namespace
