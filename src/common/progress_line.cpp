#include "common/progress_line.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/run_state.h"

char (&g_szProgressText)[1024] = G_RunState().progress.text;

void ProgressLine::SetText(const char* format, ...) {
    if (format == nullptr) {
        m_pLabel->SetText(std::string());
        return;
    }
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(g_szProgressText, sizeof g_szProgressText, format, args);
    va_end(args);
    if (n < 0)
        g_szProgressText[0] = '\0';
    m_pLabel->SetText(g_szProgressText);
}

void ProgressLine::AppendText(const char* text) {
    std::string caption = m_pLabel->GetText();
    caption += text ? text : "";
    m_pLabel->SetText(caption);
}

void ProgressLine::Setup(std::string caption, int64_t range, int64_t pos) {
    // The caption is shown as it stands; callers pass fixed captions.
    size_t n = std::min(caption.size(), sizeof g_szProgressText - 1);
    std::memcpy(g_szProgressText, caption.data(), n);
    g_szProgressText[n] = '\0';
    m_pLabel->SetText(g_szProgressText);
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
    m_pBar->SetRange(0, BarValue(range));
    m_pBar->SetPos(BarValue(pos));
    m_nPos = pos;
}

void ProgressLine::SetPos(int64_t pos) {
    m_pBar->SetPos(BarValue(pos));
    m_nPos = pos;
}

void ProgressLine::Step(int64_t amount) {
    // In the bar's own units a step is the bar's relative move; scaled, the new position is set
    // whole, so that rounding never builds up.
    if (m_shift == 0 && amount >= std::numeric_limits<int>::min() &&
        amount <= std::numeric_limits<int>::max())
        m_pBar->OffsetPos(static_cast<int>(amount));
    else
        m_pBar->SetPos(BarValue(m_nPos + amount));
    m_nPos += amount;
}
