// A progress bar bound to its caption label: the item line and the overall line of the
// progress screen. Only the install worker uses them (the worker, the download and the copy);
// every call is a control call that the UI thread handles before it returns.
#pragma once

#include <string>

#include "ui/controls.h"

// The one buffer every caption is formatted in (it lives in the run state); it holds only the
// latest caption. A caption that does not fit is cut to the buffer, never written past it.
extern char (&g_szProgressText)[1024];

class ProgressLine {
  public:
    ProgressLine(ui::Control* bar, ui::Control* label) : m_pBar(bar), m_pLabel(label) {}

    // printf-style caption; a null format empties the label. The bar is left alone.
    void SetText(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    // Appends text to the label's current caption.
    void AppendText(const char* text);
    // Shows a fixed caption, then sets range and position.
    void Setup(std::string caption, int range, int pos);
    // Range 0..range (16 bits, as the bar takes it), then the position.
    void SetRangeAndPos(int range, int pos);
    void SetPos(int pos);
    void Step(int amount);
    // The position this line last set or advanced, not read back from the bar.
    int GetPos() const {
        return m_nPos;
    }

  private:
    ui::Control* m_pBar;
    ui::Control* m_pLabel;
    int m_nPos = 0;
};
