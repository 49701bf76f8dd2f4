// The progress screen's two lines over a view of the test's choice, as the worker drives them:
// the item line (bar 1029, label 1035) and the overall line (bar 1033, label 1034).
#pragma once

#include "common/progress_line.h"
#include "ui/controls.h"

namespace testing_support {

template <class View>
struct ProgressLines {
    View view;
    ui::Control itemBar{&view, ui::IDC_ITEM_PROGRESS};
    ui::Control itemLabel{&view, ui::IDC_ITEM_LABEL};
    ui::Control overallBar{&view, ui::IDC_OVERALL_PROGRESS};
    ui::Control overallLabel{&view, ui::IDC_OVERALL_LABEL};
    ProgressLine item{&itemBar, &itemLabel};
    ProgressLine overall{&overallBar, &overallLabel};
};

}  // namespace testing_support
