#include <gtest/gtest.h>

#include <string>

#include "common/progress_line.h"
#include "ui/headless/headless_view.h"

namespace {

// Declaration order matters: the controls point to the view and the line points to the controls,
// so each must be built after what it uses.
struct Line {
    ui::HeadlessView view;
    ui::Control bar{&view, ui::IDC_ITEM_PROGRESS};
    ui::Control label{&view, ui::IDC_ITEM_LABEL};
    ProgressLine line{&bar, &label};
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
    // 5 + 100 + 100 = 205, although the range ends at 1.
    EXPECT_EQ(l.line.GetPos(), 205);
    EXPECT_EQ(l.view.GetPos(ui::IDC_ITEM_PROGRESS), 1);  // the bar itself stays in its range
}

TEST(ProgressLine, RangeKeepsItsLow16Bits) {
    Line l;
    l.line.SetRangeAndPos(70000, 0);
    EXPECT_EQ(l.view.State(ui::IDC_ITEM_PROGRESS).upper, 70000 & 0xFFFF);
}

TEST(ProgressLine, LongCaptionIsCutToTheBuffer) {
    Line l;
    std::string name(3000, 'n');
    l.line.SetText("Checking %s", name.c_str());
    std::string shown = l.view.GetText(ui::IDC_ITEM_LABEL);
    // One byte of the buffer goes to the terminating null; the 3009-character caption is meant to
    // exceed the rest.
    EXPECT_EQ(shown.size(), sizeof g_szProgressText - 1);
    EXPECT_EQ(shown.substr(0, 9), "Checking ");
}

}  // namespace
