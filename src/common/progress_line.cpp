#include "common/progress_line.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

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

void ProgressLine::Setup(std::string caption, int range, int pos) {
    // The caption is shown as it stands; callers pass fixed captions.
    size_t n = std::min(caption.size(), sizeof g_szProgressText - 1);
    std::memcpy(g_szProgressText, caption.data(), n);
    g_szProgressText[n] = '\0';
    m_pLabel->SetText(g_szProgressText);
    SetRangeAndPos(range, pos);
}

void ProgressLine::SetRangeAndPos(int range, int pos) {
    m_pBar->SetRange(0, range & 0xFFFF);
    m_pBar->SetPos(pos);
    m_nPos = pos;
}

void ProgressLine::SetPos(int pos) {
    m_pBar->SetPos(pos);
    m_nPos = pos;
}

void ProgressLine::Step(int amount) {
    m_pBar->OffsetPos(amount);
    m_nPos += amount;
}
