// The progress screen's two lines over a view of the test's choice, as the worker drives them:
// the item line (bar 1029, label 1035) and the overall line (bar 1033, label 1034).
#pragma once

#include "common/progress_line.h"
#include "ui/controls.h"
#include "ui/dialog/template_dialog.h"

namespace testing_support {

template <class View>
struct ProgressLines {
    View view;
    ui::TemplateDialog dialog{view};
    ProgressLine item{&dialog, ui::Line::Item};
    ProgressLine overall{&dialog, ui::Line::Overall};
};

}  // namespace testing_support
