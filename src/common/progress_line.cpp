#include "common/progress_line.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/run_state.h"
#include "platform/pause_gate.h"

char (&g_szProgressText)[1024] = G_RunState().progress.text;

namespace {
ui::ProgressView* Gate(ui::ProgressView* view) {
    plat::PauseGate::Instance().Pass();
    return view;
}
}  // namespace

void ProgressLine::SetText(const char* format, ...) {
    if (format == nullptr) {
        Gate(m_pView)->SetCaption(m_line, std::string());
        return;
    }
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(g_szProgressText, sizeof g_szProgressText, format, args);
    va_end(args);
    if (n < 0)
        g_szProgressText[0] = '\0';
    Gate(m_pView)->SetCaption(m_line, g_szProgressText);
}

void ProgressLine::AppendText(const char* text) {
    std::string caption = Gate(m_pView)->Caption(m_line);
    caption += text ? text : "";
    Gate(m_pView)->SetCaption(m_line, caption);
}

void ProgressLine::Setup(std::string caption, int64_t range, int64_t pos) {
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

void ProgressLine::SetRangeAndPos(int64_t range, int64_t pos) {
    m_shift = 0;
    while ((range >> m_shift) > std::numeric_limits<int>::max())
        ++m_shift;
    Gate(m_pView)->SetBarRange(m_line, BarValue(range));
    Gate(m_pView)->SetBarPos(m_line, BarValue(pos));
    m_nPos = pos;
}

void ProgressLine::SetPos(int64_t pos) {
    Gate(m_pView)->SetBarPos(m_line, BarValue(pos));
    m_nPos = pos;
}

void ProgressLine::Step(int64_t amount) {
    // In the bar's own units a step is the bar's relative move; scaled, the new position is set
    // whole, so that rounding never builds up.
    if (m_shift == 0 && amount >= std::numeric_limits<int>::min() &&
        amount <= std::numeric_limits<int>::max())
        Gate(m_pView)->StepBar(m_line, static_cast<int>(amount));
    else
        Gate(m_pView)->SetBarPos(m_line, BarValue(m_nPos + amount));
    m_nPos += amount;
}
