// What a Windows control does with the values it is given, for the views that keep the state of
// their controls themselves (the Qt widgets, the headless view). Knows no toolkit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "ui/controls.h"

namespace ui {

// A progress bar's bound as PBM_SETRANGE32 carries it: the whole 32-bit value.
inline int RangeBound(int value) {
    return value;
}

// A progress bar's position, kept within its range (a range whose upper bound is below its lower
// one holds only the lower).
inline int ClampPos(int pos, int lower, int upper) {
    return std::clamp(pos, lower, std::max(lower, upper));
}

// The number of lines a multi-line edit box holds: its CR LF line breaks plus one ("" is one
// line, "a\r\n" two).
inline int LineCount(const std::string& text) {
    int lines = 1;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '\r' && text[i + 1] == '\n')
            ++lines;
    return lines;
}

// The controls whose text is a path or names one (the folder box, the progress captions): a view
// shows their text in the host's display form (plat::DisplayPath).
inline bool ShowsPath(int id) {
    return id == IDC_FOLDER_EDIT || id == IDC_ITEM_LABEL || id == IDC_OVERALL_LABEL;
}

}  // namespace ui
