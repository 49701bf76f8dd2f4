// Headless view: a complete host for the dialog that draws nothing.
//
// It keeps every control's state in memory, records every caption change and message box, and
// answers message boxes and the file chooser from answers a test queues. It is thread-safe: a
// worker's call is applied under one mutex, so it is handled before the call returns, as a real
// view's blocking hand-over to the UI thread does. The difference from the Windows program: there
// is no window, so Redraw only counts.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ui/controls.h"

namespace ui {

// One control's state as the view keeps it.
struct ControlState {
    std::string text;
    bool visible = true;
    bool enabled = true;
    int check = 0;
    int lower = 0;
    int upper = 100;
    int pos = 0;
};

struct MessageRecord {
    std::string text;
    std::string caption;
    unsigned type = 0;
    int answer = 0;
};

struct TextRecord {
    int id;
    std::string text;
};

class HeadlessView final : public DialogView {
  public:
    // Starts with the controls of template 102 in their initial states.
    HeadlessView();

    // Calls OnInitDialog, then hands every queued click to the events on this thread until
    // Close() is called or an exception (a test's exit hook) leaves it.
    void RunModal(DialogEvents& events) override;
    void SetText(int id, const std::string& text) override;
    std::string GetText(int id) override;
    void SetVisible(int id, bool visible) override;
    bool IsVisible(int id) override;
    void SetEnabled(int id, bool enabled) override;
    bool IsEnabled(int id) override;
    void SetCheck(int id, int state) override;
    int GetCheck(int id) override;
    void ReplaceSel(int id, const std::string& text) override;
    int GetLineCount(int id) override;
    void SetRange(int id, int lower, int upper) override;
    void SetPos(int id, int pos) override;
    void OffsetPos(int id, int delta) override;
    int GetPos(int id) override;
    void Redraw() override;
    void SetTitle(const std::string& title) override;
    std::string GetTitle() override;
    int ShowMessage(const std::string& text, const std::string& caption, unsigned type) override;
    bool ChooseFile(const std::string& title, ChosenFile& chosen) override;

    // ---- for tests ----
    // Queues a click as the user makes it. When the UI thread takes it, an automatic check box
    // or radio button changes its check state first, and a click on a control that is hidden or
    // disabled by then is dropped, as a real dialog gives it to nobody. Cancel() queues the
    // cancel command. Both may be called from any thread.
    void Click(int id);
    void Cancel();
    // Ends RunModal after the events already queued.
    void Close();
    ControlState State(int id);
    // Answers for the next message boxes, in order; with none queued a box answers with its
    // default button (OK, or Cancel for the default-third Yes/No/Cancel box).
    void QueueAnswer(int answer);
    // Called on the thread that shows a box, before it is answered; returns the answer to give,
    // or nullopt for the queued or default one. Lets a test act while the box is "open".
    void OnMessageBox(std::function<std::optional<int>(const MessageRecord&)> handler);
    // The chooser's next result; nullopt makes it cancel.
    void QueueChosenFile(std::optional<ChosenFile> chosen);
    std::vector<MessageRecord> Messages();
    std::vector<std::string> ChooserTitles();
    // Every SetText in order (labels, buttons, everything), with its control id.
    std::vector<TextRecord> TextLog();
    int RedrawCount();
    // True while RunModal waits for the next click with none queued: every click so far has
    // been handled.
    bool UiIdle();
    // Waits until pred holds over the view (checked after every change); false on timeout.
    bool WaitFor(const std::function<bool(HeadlessView&)>& pred, int timeoutMs);

  private:
    ControlState& At(int id);
    void Changed();
    // A control's state under the view's lock: read, set one field of it, or change it as a
    // whole; a change wakes the waiters.
    template <class T>
    T Get(int id, T ControlState::*field);
    template <class T>
    void Set(int id, T ControlState::*field, T value);
    template <class F>
    void Change(int id, F&& change);

    struct Event {
        enum { Command, CancelCommand, CloseLoop } kind;
        int id;
    };
    std::deque<Event> m_events;
    std::recursive_mutex m_mutex;
    std::condition_variable_any m_changed;
    std::map<int, ControlState> m_controls;
    std::string m_title;
    std::deque<int> m_answers;
    std::function<std::optional<int>(const MessageRecord&)> m_boxHandler;
    std::deque<std::optional<ChosenFile>> m_chosen;
    std::vector<MessageRecord> m_messages;
    std::vector<std::string> m_chooserTitles;
    std::vector<TextRecord> m_textLog;
    int m_redraws = 0;
    bool m_idle = false;
};

}  // namespace ui
