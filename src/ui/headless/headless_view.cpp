#include "ui/headless/headless_view.h"

#include <algorithm>
#include <chrono>

#include "res/dialog_template.h"

namespace ui {

HeadlessView::HeadlessView() {
    for (const res::ControlDef& def : res::Controls()) {
        ControlState& s = m_controls[def.id];
        s.visible = def.visible;
        s.enabled = def.enabled;
    }
}

ControlState& HeadlessView::At(int id) {
    return m_controls[id];
}

void HeadlessView::Changed() {
    m_changed.notify_all();
}

void HeadlessView::RunModal(DialogEvents& events) {
    events.OnInitDialog();
    for (;;) {
        Event e;
        {
            std::unique_lock<std::recursive_mutex> lock(m_mutex);
            m_idle = m_events.empty();
            if (m_idle)
                Changed();
            m_changed.wait(lock, [this] { return !m_events.empty(); });
            m_idle = false;
            e = m_events.front();
            m_events.pop_front();
            // A click is taken as the dialog would take it when it arrives: a hidden or
            // disabled control gets none, and an automatic box changes its state first.
            if (e.kind == Event::Command) {
                ControlState& s = At(e.id);
                if (!s.visible || !s.enabled)
                    continue;
                const res::ControlDef* def = res::FindControl(e.id);
                if (def != nullptr && def->kind == res::Kind::CheckBox)
                    s.check = s.check ? 0 : 1;
                if (def != nullptr && def->kind == res::Kind::RadioButton)
                    s.check = 1;
                Changed();
            }
        }
        switch (e.kind) {
            case Event::Command:
                events.OnCommand(e.id);
                break;
            case Event::CancelCommand:
                events.OnCancel();
                break;
            case Event::CloseLoop:
                return;
        }
    }
}

void HeadlessView::Click(int id) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_events.push_back({Event::Command, id});
    Changed();
}

void HeadlessView::Cancel() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_events.push_back({Event::CancelCommand, 0});
    Changed();
}

void HeadlessView::Close() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_events.push_back({Event::CloseLoop, 0});
    Changed();
}

void HeadlessView::SetText(int id, const std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    At(id).text = text;
    m_textLog.push_back({id, text});
    Changed();
}

std::string HeadlessView::GetText(int id) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return At(id).text;
}

void HeadlessView::SetVisible(int id, bool visible) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    At(id).visible = visible;
    Changed();
}

bool HeadlessView::IsVisible(int id) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return At(id).visible;
}

void HeadlessView::SetEnabled(int id, bool enabled) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    At(id).enabled = enabled;
    Changed();
}

bool HeadlessView::IsEnabled(int id) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return At(id).enabled;
}

void HeadlessView::SetCheck(int id, int state) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    At(id).check = state;
    Changed();
}

int HeadlessView::GetCheck(int id) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return At(id).check;
}

void HeadlessView::ReplaceSel(int id, const std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    At(id).text += text;
    Changed();
}

int HeadlessView::GetLineCount(int id) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::string& t = At(id).text;
    // A multi-line edit box counts the lines it holds; "a\r\n" is two lines, "" is one.
    int lines = 1;
    for (size_t i = 0; i + 1 < t.size(); ++i)
        if (t[i] == '\r' && t[i + 1] == '\n')
            ++lines;
    return lines;
}

void HeadlessView::SetRange(int id, int lower, int upper) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    ControlState& s = At(id);
    s.lower = lower & 0xFFFF;
    s.upper = upper & 0xFFFF;
    s.pos = std::clamp(s.pos, s.lower, std::max(s.lower, s.upper));
    Changed();
}

void HeadlessView::SetPos(int id, int pos) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    ControlState& s = At(id);
    s.pos = std::clamp(pos, s.lower, std::max(s.lower, s.upper));
    Changed();
}

void HeadlessView::OffsetPos(int id, int delta) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    ControlState& s = At(id);
    s.pos = std::clamp(s.pos + delta, s.lower, std::max(s.lower, s.upper));
    Changed();
}

int HeadlessView::GetPos(int id) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return At(id).pos;
}

void HeadlessView::Redraw() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    ++m_redraws;
    Changed();
}

void HeadlessView::SetTitle(const std::string& title) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_title = title;
    Changed();
}

std::string HeadlessView::GetTitle() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_title;
}

int HeadlessView::ShowMessage(const std::string& text, const std::string& caption, unsigned type) {
    MessageRecord record{text, caption, type, 0};
    std::function<std::optional<int>(const MessageRecord&)> handler;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        handler = m_boxHandler;
    }
    // The handler runs without the view's lock, as a real box runs its own loop while the
    // worker's calls keep arriving.
    std::optional<int> answer = handler ? handler(record) : std::nullopt;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!answer && !m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
    }
    if (!answer) {
        unsigned buttons = type & mb::ButtonMask;
        answer = buttons == mb::YesNoCancel
                     ? ((type & mb::DefMask) == mb::DefButton3 ? id::Cancel : id::Yes)
                     : id::Ok;
    }
    record.answer = *answer;
    m_messages.push_back(record);
    Changed();
    return *answer;
}

bool HeadlessView::ChooseFile(const std::string& title, ChosenFile& chosen) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_chooserTitles.push_back(title);
    if (m_chosen.empty())
        return false;
    std::optional<ChosenFile> next = m_chosen.front();
    m_chosen.pop_front();
    if (!next)
        return false;
    chosen = *next;
    return true;
}

ControlState HeadlessView::State(int id) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return At(id);
}

void HeadlessView::QueueAnswer(int answer) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_answers.push_back(answer);
}

void HeadlessView::OnMessageBox(std::function<std::optional<int>(const MessageRecord&)> handler) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_boxHandler = std::move(handler);
}

void HeadlessView::QueueChosenFile(std::optional<ChosenFile> chosen) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_chosen.push_back(std::move(chosen));
}

std::vector<MessageRecord> HeadlessView::Messages() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_messages;
}

std::vector<std::string> HeadlessView::ChooserTitles() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_chooserTitles;
}

std::vector<TextRecord> HeadlessView::TextLog() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_textLog;
}

bool HeadlessView::UiIdle() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_idle;
}

int HeadlessView::RedrawCount() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_redraws;
}

bool HeadlessView::WaitFor(const std::function<bool(HeadlessView&)>& pred, int timeoutMs) {
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return pred(*this); });
}

}  // namespace ui
