// A progress bar bound to its caption: the item line and the overall line of the progress screen.
// Only the install worker uses them (the worker, the download and the copy); every call reaches
// the view's progress screen (ui::ProgressView) and is handled before it returns. Each call passes
// the pause gate first, so a worker that the UI thread holds still stops at its next one.
#pragma once

#include <cstdint>
#include <string>

#include "ui/wizard_view.h"

// The one buffer every caption is formatted in (it lives in the run state); it holds only the
// latest caption. A caption that does not fit is cut to the buffer, never written past it.
extern char (&g_szProgressText)[1024];

// A line counts in the caller's units, 64 bits wide (bytes, KiB, weighted units of the whole
// install). The bar takes 32-bit values; a range wider than that is shown in units scaled down
// by a power of two, so that the bar's range fits and every position keeps its proportion: the
// bar ends full when the position reaches the range, whatever the size.
class ProgressLine {
  public:
    // The line of the view's progress screen that this line drives.
    ProgressLine(ui::ProgressView* view, ui::Line line) : m_pView(view), m_line(line) {}

    // printf-style caption; a null format empties the label. The bar is left alone.
    void SetText(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    // Appends text to the label's current caption.
    void AppendText(const char* text);
    // Shows a fixed caption, then sets range and position.
    void Setup(std::string caption, int64_t range, int64_t pos);
    // Range 0..range, then the position.
    void SetRangeAndPos(int64_t range, int64_t pos);
    void SetPos(int64_t pos);
    void Step(int64_t amount);
    // The position this line last set or advanced, not read back from the bar.
    int64_t GetPos() const {
        return m_nPos;
    }

  private:
    // A value of the line in the bar's units.
    int BarValue(int64_t value) const;

    ui::ProgressView* m_pView;
    ui::Line m_line;
    int64_t m_nPos = 0;
    int m_shift = 0;  // the bar's unit is 2^m_shift of the line's
};
