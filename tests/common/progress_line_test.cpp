#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include <string>

#include "common/progress_line.h"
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

}  // namespace
