// A progress bar bound to its caption: the item line and the overall line of the progress screen.
// Only the install worker uses them (the worker, the download and the copy); every call that
// reaches the view's progress screen (ui::ProgressView) is handled before it returns. Each call
// passes the pause gate first, so a worker that the UI thread holds still stops at its next one.
//
// The view is told of progress as often as a person can see it, not once per block of a copy or
// a download: a bar's position only when its picture changes (a thousandth of its range, or
// every step of a range shorter than that), and a line's positions and captions at most 16 at
// once and then about 30 a second. What is held back is never lost: it is shown by the line's
// next call of another kind (Setup, SetRangeAndPos, AppendText), by every fixed pause
// (G_Pause), at the end of every block loop (G_MoveBlocks) and by G_FlushProgress, so the last
// caption and the last position of a copy or a download are the ones the view shows.
#pragma once

#include <chrono>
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
    // Positions and captions a line hands on at once, and how many a second after that.
    static constexpr double kBurst = 16;
    static constexpr double kPerSecond = 30;
    // A bar of a longer range is drawn in this many steps.
    static constexpr int64_t kBarSteps = 1000;

    // The line of the view's progress screen that this line drives.
    ProgressLine(ui::ProgressView* view, ui::Line line);
    ProgressLine(const ProgressLine& other);
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine();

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
    // Hands on what the line holds back.
    void Flush();

  private:
    // A value of the line in the bar's units.
    int BarValue(int64_t value) const;
    // The step of the bar's picture a bar value falls in.
    int64_t Picture(int value) const;
    // True when the line may tell its view now (and counts it).
    bool MayTell();
    // The bar moved to m_nPos: shown now or held back.
    void MoveBar(bool absolute);
    void SendBar();
    void SendCaption(const std::string& text);

    ui::ProgressView* m_pView;
    ui::Line m_line;
    int64_t m_nPos = 0;
    int m_shift = 0;  // the bar's unit is 2^m_shift of the line's

    // What the view shows of the bar: its range and the position it was last told (in the line's
    // units; no position yet before the first).
    int m_barRange = 0;
    bool m_barTold = false;
    int64_t m_toldPos = 0;
    bool m_barHeld = false;       // m_nPos is not yet shown
    bool m_heldAbsolute = false;  // and is to be set whole, not stepped to
    bool m_captionHeld = false;
    std::string m_heldCaption;
    double m_tokens = kBurst;
    std::chrono::steady_clock::time_point m_refilled = std::chrono::steady_clock::now();
};

// Hands on what every line of the calling thread holds back (the fixed pauses and the block
// loops call it).
void G_FlushProgress();
