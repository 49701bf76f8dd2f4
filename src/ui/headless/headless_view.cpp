/*
 * Plays the dialog on plain data: one thread sits in RunModal and hands queued events to the
 * handlers, while other threads queue events, change controls and wait for results. All shared
 * state lies under one recursive mutex, and one condition variable wakes both the event loop and
 * WaitFor. Handlers and the message box callback are called with that mutex released by this code,
 * so they may call back into the view while other threads go on. Answers and chosen files must be
 * queued before the call that uses them, because neither ShowMessage nor ChooseFile waits for one.
 */
#include "ui/headless/headless_view.h"

#include <chrono>
#include <utility>

#include "res/dialog_template.h"
#include "ui/control_rules.h"

namespace ui {

// Only visibility and the enabled state come from the template; text, check, range and position
// keep ControlState's defaults.
HeadlessView::HeadlessView() {
    for (const res::ControlDef& def : res::Controls()) {
        ControlState& s = m_controls[def.id];
        s.visible = def.visible;
        s.enabled = def.enabled;
    }
}

// An unknown id gets a default entry, visible and enabled, even when it is only read. So reads
// modify the map too and need the mutex held.
ControlState& HeadlessView::At(int id) {
    return m_controls[id];
}

// Wakes all waiters, since they wait for different conditions: a single wake-up could go to a
// WaitFor whose condition is still false and leave RunModal asleep.
void HeadlessView::Changed() {
    m_changed.notify_all();
}

template <class T>
T HeadlessView::Get(int id, T ControlState::*field) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return At(id).*field;
}

template <class T>
void HeadlessView::Set(int id, T ControlState::*field, T value) {
    Change(id, [&](ControlState& s) { s.*field = std::move(value); });
}

// The whole change runs under one lock, so no other thread sees a control with half its fields
// updated.
template <class F>
void HeadlessView::Change(int id, F&& change) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    change(At(id));
    Changed();
}

void HeadlessView::RunModal(DialogEvents& events) {
    events.OnInitDialog();
    for (;;) {
        Event e;
        {
            // This block ends before the switch below, which frees the mutex for the handler's
            // run.
            std::unique_lock<std::recursive_mutex> lock(m_mutex);
            // Waiters woken for idleness can look only once the wait below has released the mutex,
            // so they see the flag already set.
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
                // The event is already off the queue, so the click is lost; the next pass works
                // out idleness afresh.
                if (!s.visible || !s.enabled)
                    continue;
                // An id outside the template has no definition: its check state stays as it is,
                // but the click still reaches OnCommand.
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
                // Events queued behind the close stay in the queue, and the view does not count as
                // idle after the return.
                return;
        }
    }
}

void HeadlessView::Click(int id) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_events.push_back({Event::Command, id});
    m_idle = false;  // not idle until the UI thread has taken it
    Changed();
}

// Unlike a click, this is not tested against any control's state, so OnCancel runs even with the
// Cancel button disabled.
void HeadlessView::Cancel() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_events.push_back({Event::CancelCommand, 0});
    m_idle = false;  // not idle until the UI thread has taken it
    Changed();
}

void HeadlessView::Close() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_events.push_back({Event::CloseLoop, 0});
    m_idle = false;  // not idle until the UI thread has taken it
    Changed();
}

// Logged under the same lock as the change, so the log's order is the order of the changes;
// setting the same text again adds another record.
void HeadlessView::SetText(int id, const std::string& text) {
    Change(id, [&](ControlState& s) {
        s.text = text;
        m_textLog.push_back({id, text});
    });
}

std::string HeadlessView::GetText(int id) {
    return Get(id, &ControlState::text);
}

void HeadlessView::SetVisible(int id, bool visible) {
    Set(id, &ControlState::visible, visible);
}

bool HeadlessView::IsVisible(int id) {
    return Get(id, &ControlState::visible);
}

void HeadlessView::SetEnabled(int id, bool enabled) {
    Set(id, &ControlState::enabled, enabled);
}

bool HeadlessView::IsEnabled(int id) {
    return Get(id, &ControlState::enabled);
}

void HeadlessView::SetCheck(int id, int state) {
    Set(id, &ControlState::check, state);
}

int HeadlessView::GetCheck(int id) {
    return Get(id, &ControlState::check);
}

// No selection is kept: the text goes at the end, and the text log gets no record.
void HeadlessView::ReplaceSel(int id, const std::string& text) {
    Change(id, [&](ControlState& s) { s.text += text; });
}

int HeadlessView::GetLineCount(int id) {
    return LineCount(Get(id, &ControlState::text));
}

void HeadlessView::SetRange(int id, int lower, int upper) {
    Change(id, [&](ControlState& s) {
        s.lower = RangeBound(lower);
        s.upper = RangeBound(upper);
        // Uses the new bounds, so they must be stored first: position 80 in 0 to 100 becomes 50
        // when the range shrinks to 0 to 50.
        s.pos = ClampPos(s.pos, s.lower, s.upper);
    });
}

void HeadlessView::SetPos(int id, int pos) {
    Change(id, [&](ControlState& s) { s.pos = ClampPos(pos, s.lower, s.upper); });
}

// Reading and writing under one lock keeps offsets from two threads from overwriting each other.
void HeadlessView::OffsetPos(int id, int delta) {
    Change(id, [&](ControlState& s) { s.pos = ClampPos(s.pos + delta, s.lower, s.upper); });
}

int HeadlessView::GetPos(int id) {
    return Get(id, &ControlState::pos);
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

// The answer comes from the handler, else from the queue, else from the default button. A queued
// answer is used up only when the handler gives none.
int HeadlessView::ShowMessage(const std::string& text, const std::string& caption, unsigned type) {
    MessageRecord record{text, caption, type, 0};
    std::function<std::optional<int>(const MessageRecord&)> handler;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // Copied so that OnMessageBox can replace the handler while this one runs.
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
    // Recorded only once answered: Messages() does not list a box while its handler is still
    // running.
    m_messages.push_back(record);
    Changed();
    return *answer;
}

// An empty queue and a queued nullopt both cancel, leaving chosen untouched; the title is recorded
// either way.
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

// The condition is tested before the first wait, so one that already holds returns at once. It
// runs with the mutex held, and can call the view's getters only because the mutex is recursive; a
// slow one holds up every other thread's calls.
bool HeadlessView::WaitFor(const std::function<bool(HeadlessView&)>& pred, int timeoutMs) {
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return pred(*this); });
}

}  // namespace ui
