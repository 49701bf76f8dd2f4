#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include <chrono>
#include <string>
#include <vector>

#include "common/pauses.h"
#include "common/progress_line.h"
#include "support/test_support.h"
#include "ui/dialog/template_dialog.h"
#include "ui/headless/headless_view.h"

namespace {

struct Line {
    ui::HeadlessView view;
    ui::TemplateDialog dialog{view};
    ProgressLine line{&dialog, ui::Line::Item};
};

TEST(ProgressLine, NullFormatEmptiesLabelAndLeavesBar) {
    Line l;
    l.line.Setup("x", 10, 7);
    l.line.SetText(nullptr);
    EXPECT_EQ(l.view.GetText(ui::IDC_ITEM_LABEL), "");
    EXPECT_EQ(l.view.GetPos(ui::IDC_ITEM_PROGRESS), 7);
}

TEST(ProgressLine, AppendTextFollowsFormattedCaption) {
    Line l;
    l.line.SetText("Contacting %s", "ftp.example.org");
    l.line.AppendText(" ... failed!");
    EXPECT_EQ(l.view.GetText(ui::IDC_ITEM_LABEL), "Contacting ftp.example.org ... failed!");
}

TEST(ProgressLine, SetupAndFullBar) {
    Line l;
    l.line.Setup("", 1, 0);
    EXPECT_EQ(l.view.GetText(ui::IDC_ITEM_LABEL), "");
    EXPECT_EQ(l.view.State(ui::IDC_ITEM_PROGRESS).upper, 1);
    EXPECT_EQ(l.view.GetPos(ui::IDC_ITEM_PROGRESS), 0);
    l.line.SetRangeAndPos(1, 1);
    EXPECT_EQ(l.view.GetPos(ui::IDC_ITEM_PROGRESS), 1);
}

TEST(ProgressLine, GetPosCountsStepsBeyondTheRange) {
    Line l;
    l.line.Setup("", 1, 5);
    l.line.Step(100);
    l.line.Step(100);
    EXPECT_EQ(l.line.GetPos(), 205);
    EXPECT_EQ(l.view.GetPos(ui::IDC_ITEM_PROGRESS), 1);  // the bar itself stays in its range
}

// A range the bar's 32 bits hold is shown as it is; a wider one in units scaled down by a power
// of two. Either way the bar is half full at half the range and full at its end.
TEST(ProgressLine, AnyRangeShowsInProportionAndEndsFull) {
    struct Case {
        int64_t range;
        int barRange;
    };
    const Case cases[] = {
        {70000, 70000},
        {INT_MAX, INT_MAX},
        {int64_t{INT_MAX} + 1, 1 << 30},
        {int64_t{5} << 40, 5 << 28},
        {INT64_MAX, static_cast<int>(INT64_MAX >> 32)},
    };
    for (const Case& c : cases) {
        Line l;
        l.line.SetRangeAndPos(c.range, 0);
        const ui::ControlState bar = l.view.State(ui::IDC_ITEM_PROGRESS);
        EXPECT_EQ(bar.upper, c.barRange) << c.range;
        EXPECT_EQ(bar.pos, 0) << c.range;
        l.line.SetPos(c.range / 2);
        EXPECT_EQ(l.view.GetPos(ui::IDC_ITEM_PROGRESS), c.barRange / 2) << c.range;
        l.line.Step(c.range - c.range / 2);
        EXPECT_EQ(l.line.GetPos(), c.range);
        EXPECT_EQ(l.view.GetPos(ui::IDC_ITEM_PROGRESS), c.barRange) << c.range;
    }
}

TEST(ProgressLine, LongCaptionIsCutToTheBuffer) {
    Line l;
    std::string name(3000, 'n');
    l.line.SetText("Checking %s", name.c_str());
    std::string shown = l.view.GetText(ui::IDC_ITEM_LABEL);
    EXPECT_EQ(shown.size(), sizeof g_szProgressText - 1);
    EXPECT_EQ(shown.substr(0, 9), "Checking ");
}

// A progress screen that counts what its lines tell it.
class CountingView final : public ui::ProgressView {
  public:
    std::vector<std::string> captions;
    std::vector<int> positions;  // the position after each bar call
    int upper = 0;
    int pos = 0;

    void SetCaption(ui::Line, const std::string& text) override { captions.push_back(text); }
    std::string Caption(ui::Line) override { return captions.empty() ? "" : captions.back(); }
    void SetBarRange(ui::Line, int u) override { upper = u; }
    void SetBarPos(ui::Line, int p) override { positions.push_back(pos = p); }
    void StepBar(ui::Line, int delta) override { positions.push_back(pos += delta); }
};

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What a line may tell its view in so many seconds: the burst, then the rate.
size_t Allowed(double seconds) {
    return static_cast<size_t>(ProgressLine::kBurst + ProgressLine::kPerSecond * seconds) + 1;
}

// A download of 256 MiB in 4096-byte blocks, as fast as the blocks come: the caption and the bar
// change with every block, and the view is told a few dozen times, the last caption and the full
// bar always among them.
TEST(ProgressLine, ABlockByBlockTransferTellsTheViewAsOftenAsItCanBeSeen) {
    CountingView view;
    ProgressLine line(&view, ui::Line::Item);
    constexpr int64_t kKiB = 256 * 1024;
    line.Setup("", kKiB, 0);
    view.captions.clear();
    view.positions.clear();
    const auto start = std::chrono::steady_clock::now();
    for (int64_t k = 4; k <= kKiB; k += 4) {
        line.SetPos(k);
        line.SetText("Downloading big.pk3 - %lldk of %lldk", static_cast<long long>(k),
                     static_cast<long long>(kKiB));
    }
    const double seconds = Since(start);
    G_FlushProgress();
    EXPECT_LE(view.captions.size() + view.positions.size(), Allowed(seconds) + 2);
    ASSERT_FALSE(view.captions.empty());
    EXPECT_EQ(view.captions.back(), "Downloading big.pk3 - 262144k of 262144k");
    EXPECT_EQ(view.pos, kKiB);  // a full bar
    EXPECT_TRUE(std::is_sorted(view.positions.begin(), view.positions.end()));
}

// A bar moves on the view only when its picture changes: a thousandth of a long range, every
// position of a range shorter than that. Told in steps, it ends where the steps add up to.
TEST(ProgressLine, ABarIsToldWhenItsPictureChanges) {
    struct Case {
        int64_t range;
        int64_t step;
        size_t most;  // bar calls after the range at the most (the flush included)
    };
    const Case cases[] = {
        {9, 4, 3},           // 4, 8 and the end: each a picture of its own
        {100000, 1, 15},     // 100 steps of 1 in 100000: none of them visible but the flush
        {1000000, 100, 11},  // 10 thousandths
    };
    for (const Case& c : cases) {
        CountingView view;
        ProgressLine line(&view, ui::Line::Overall);
        line.SetRangeAndPos(c.range, 0);
        view.positions.clear();
        int64_t moved = 0;
        for (int i = 0; i < 100 && moved + c.step <= c.range; ++i) {
            line.Step(c.step);
            moved += c.step;
        }
        line.Flush();
        EXPECT_LE(view.positions.size(), c.most) << c.range;
        EXPECT_EQ(view.pos, moved) << c.range;
        EXPECT_EQ(line.GetPos(), moved) << c.range;
    }
}

// What a line held back is shown before anything else the line does: the caption a note is
// appended to, the caption a fixed pause holds still.
TEST(ProgressLine, WhatIsHeldBackIsShownFirst) {
    testing_support::NoPauses noPauses;
    CountingView view;
    ProgressLine line(&view, ui::Line::Item);
    for (int i = 0; i < 100; ++i)
        line.SetText("Contacting %d", i);  // more than the line tells at once
    line.AppendText(" ... failed!");
    EXPECT_EQ(view.captions.back(), "Contacting 99 ... failed!");

    for (int i = 0; i < 100; ++i)
        line.SetText("Retrieving info on %d", i);
    G_Pause(250);
    EXPECT_EQ(view.captions.back(), "Retrieving info on 99");
}

}  // namespace
