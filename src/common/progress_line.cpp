#include "common/progress_line.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "common/run_state.h"
#include "platform/pause_gate.h"

char (&g_szProgressText)[1024] = G_RunState().progress.text;

namespace {

ui::ProgressView* Gate(ui::ProgressView* view) {
    plat::PauseGate::Instance().Pass();
    return view;
}

// The lines that exist, with the thread that made each, for G_FlushProgress.
struct Lines {
    std::mutex mutex;
    std::vector<std::pair<ProgressLine*, std::thread::id>> all;
};
Lines& AllLines() {
    static auto* lines = new Lines;  // never destroyed: a worker may outlive the globals
    return *lines;
}

void Enlist(ProgressLine* line) {
    Lines& lines = AllLines();
    std::lock_guard<std::mutex> lock(lines.mutex);
    lines.all.emplace_back(line, std::this_thread::get_id());
}

}  // namespace

ProgressLine::ProgressLine(ui::ProgressView* view, ui::Line line) : m_pView(view), m_line(line) {
    m_heldCaption.reserve(sizeof g_szProgressText);
    Enlist(this);
}

ProgressLine::ProgressLine(const ProgressLine& other)
    : m_pView(other.m_pView),
      m_line(other.m_line),
      m_nPos(other.m_nPos),
      m_shift(other.m_shift),
      m_barRange(other.m_barRange),
      m_barTold(other.m_barTold),
      m_toldPos(other.m_toldPos),
      m_barHeld(other.m_barHeld),
      m_heldAbsolute(other.m_heldAbsolute),
      m_captionHeld(other.m_captionHeld),
      m_heldCaption(other.m_heldCaption),
      m_tokens(other.m_tokens),
      m_refilled(other.m_refilled) {
    m_heldCaption.reserve(sizeof g_szProgressText);
    Enlist(this);
}

ProgressLine::~ProgressLine() {
    Lines& lines = AllLines();
    std::lock_guard<std::mutex> lock(lines.mutex);
    lines.all.erase(std::remove_if(lines.all.begin(), lines.all.end(),
                                   [this](const auto& entry) { return entry.first == this; }),
                    lines.all.end());
}

void G_FlushProgress() {
    // The lines of the calling thread (the worker makes its own); the list is copied so that no
    // lock is held while a view call waits on the UI thread, and only this thread ends its lines.
    std::vector<ProgressLine*> mine;
    {
        Lines& lines = AllLines();
        std::lock_guard<std::mutex> lock(lines.mutex);
        for (const auto& [line, thread] : lines.all)
            if (thread == std::this_thread::get_id())
                mine.push_back(line);
    }
    for (ProgressLine* line : mine)
        line->Flush();
}

bool ProgressLine::MayTell() {
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - m_refilled).count();
    m_refilled = now;
    m_tokens = std::min(kBurst, m_tokens + seconds * kPerSecond);
    if (m_tokens < 1)
        return false;
    m_tokens -= 1;
    return true;
}

void ProgressLine::SendCaption(const std::string& text) {
    m_captionHeld = false;
    Gate(m_pView)->SetCaption(m_line, text);
}

void ProgressLine::Flush() {
    if (m_captionHeld)
        SendCaption(m_heldCaption);
    if (m_barHeld)
        SendBar();
}

void ProgressLine::SetText(const char* format, ...) {
    if (format == nullptr) {
        g_szProgressText[0] = '\0';
    } else {
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(g_szProgressText, sizeof g_szProgressText, format, args);
        va_end(args);
        if (n < 0)
            g_szProgressText[0] = '\0';
    }
    if (MayTell()) {
        SendCaption(g_szProgressText);
    } else {
        m_heldCaption.assign(g_szProgressText);  // within its reserve: no allocation
        m_captionHeld = true;
    }
}

void ProgressLine::AppendText(const char* text) {
    Flush();
    std::string caption = Gate(m_pView)->Caption(m_line);
    caption += text ? text : "";
    Gate(m_pView)->SetCaption(m_line, caption);
}

void ProgressLine::Setup(std::string caption, int64_t range, int64_t pos) {
    Flush();
    // The caption is shown as it stands; callers pass fixed captions.
    size_t n = std::min(caption.size(), sizeof g_szProgressText - 1);
    std::memcpy(g_szProgressText, caption.data(), n);
    g_szProgressText[n] = '\0';
    Gate(m_pView)->SetCaption(m_line, g_szProgressText);
    SetRangeAndPos(range, pos);
}

int ProgressLine::BarValue(int64_t value) const {
    // An arithmetic shift: a negative value stays negative, as the bar keeps it within its range.
    const int64_t scaled = value >> m_shift;
    return static_cast<int>(std::clamp<int64_t>(scaled, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

int64_t ProgressLine::Picture(int value) const {
    const int64_t range = std::max(m_barRange, 0);
    const int64_t shown = std::clamp<int64_t>(value, 0, range);
    return range <= kBarSteps ? shown : shown * kBarSteps / range;
}

void ProgressLine::SetRangeAndPos(int64_t range, int64_t pos) {
    Flush();
    m_shift = 0;
    while ((range >> m_shift) > std::numeric_limits<int>::max())
        ++m_shift;
    m_barRange = BarValue(range);
    Gate(m_pView)->SetBarRange(m_line, m_barRange);
    Gate(m_pView)->SetBarPos(m_line, BarValue(pos));
    m_nPos = pos;
    m_toldPos = pos;
    m_barTold = true;
    m_barHeld = false;
}

void ProgressLine::SendBar() {
    const int64_t delta = m_nPos - m_toldPos;
    // In the bar's own units a step is the bar's relative move; scaled, the new position is set
    // whole, so that rounding never builds up.
    if (!m_heldAbsolute && m_barTold && m_shift == 0 && delta >= std::numeric_limits<int>::min() &&
        delta <= std::numeric_limits<int>::max())
        Gate(m_pView)->StepBar(m_line, static_cast<int>(delta));
    else
        Gate(m_pView)->SetBarPos(m_line, BarValue(m_nPos));
    m_toldPos = m_nPos;
    m_barTold = true;
    m_barHeld = false;
    m_heldAbsolute = false;
}

void ProgressLine::MoveBar(bool absolute) {
    m_heldAbsolute = m_heldAbsolute || absolute;
    const bool sameValue = m_barTold && BarValue(m_nPos) == BarValue(m_toldPos);
    if (sameValue && m_nPos == m_toldPos) {
        m_barHeld = false;  // nothing to tell
        m_heldAbsolute = false;
        return;
    }
    m_barHeld = true;
    // Held back while the bar's picture stays as it is, or while the line has told enough.
    if (m_barTold && Picture(BarValue(m_nPos)) == Picture(BarValue(m_toldPos)))
        return;
    if (MayTell())
        SendBar();
}

void ProgressLine::SetPos(int64_t pos) {
    m_nPos = pos;
    MoveBar(true);
}

void ProgressLine::Step(int64_t amount) {
    m_nPos += amount;
    MoveBar(false);
}
