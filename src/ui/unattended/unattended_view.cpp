/*
 * Drives the wizard from stored answers: RunModal clicks through the screens in order, while the
 * wizard and its worker write back through the setters into one ControlStore. Those setters also
 * turn title, caption and bar changes into output lines. The run's stage is kept in flags that
 * SetVisible, SetText and ShowMessage read to tell which event they are seeing, so each flag must
 * be set before the click it explains. One non-recursive mutex guards the store, the flags and the
 * output, and it is released before control passes to the wizard or to m_end.
 */
#include "ui/unattended/unattended_view.h"

#include <thread>
#include <utility>

#include "platform/host.h"
#include "platform/pause_gate.h"
#include "res/dialog_template.h"

namespace ui {
namespace {

// A text of several lines and paragraphs as one line: its non-empty lines joined by a space.
std::string OneLine(const std::string& text) {
    // "A\r\n\r\nB" gives "A B": the carriage return is cut from each part, and the empty middle
    // part adds no space.
    std::string line;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string part = text.substr(start, end - start);
        if (!part.empty() && part.back() == '\r')
            part.pop_back();
        if (!part.empty())
            line += (line.empty() ? "" : " ") + part;
        // After the last part this is size + 1, which ends the loop; an empty text takes one pass
        // and gives an empty line.
        start = end + 1;
    }
    return line;
}

constexpr auto kPercentInterval = std::chrono::seconds(1);

}  // namespace

UnattendedView::UnattendedView(UnattendedChoices choices, std::FILE* out, std::FILE* err,
                               std::function<void(UnattendedEnd)> end)
    : m_choices(std::move(choices)), m_out(out), m_err(err), m_end(std::move(end)) {
    for (const res::ControlDef& def : res::Controls())
        m_controls.Init(def.id, def.visible, def.enabled);
}

// The caller holds m_mutex. Flushing each line lets a reader on a pipe follow the run as it
// happens, and m_lastLine lets CaptionChanged drop a repeat.
void UnattendedView::PrintLine(const std::string& line) {
    std::fprintf(m_out, "%s\n", line.c_str());
    std::fflush(m_out);
    m_lastLine = line;
}

// The flag is copied under the lock and m_end called outside it, because an end handler that asks
// for SubmittedFolder would otherwise deadlock.
void UnattendedView::CheckInterrupt() {
    bool interrupted;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        interrupted = m_interrupted;
    }
    if (interrupted)
        m_end(UnattendedEnd::Interrupted);
}

// A click the store turns down does not reach the wizard. The lock is dropped before OnCommand,
// since handlers call back into the setters and getters, which take it themselves.
void UnattendedView::Click(DialogEvents& events, int id) {
    CheckInterrupt();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_controls.Click(id, res::IsKind(id, res::Kind::CheckBox),
                              res::IsKind(id, res::Kind::RadioButton)))
            return;
    }
    events.OnCommand(id);
}

void UnattendedView::RunModal(DialogEvents& events) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_modal = true;
        m_initialising = true;
    }
    events.OnInitDialog();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_initialising = false;
    }
    Click(events, IDC_NEXT_BUTTON);  // leaves the introduction
    // When the first Next does not bring up the licence screen, its answer is skipped and no
    // rejection is recorded.
    if (IsVisible(IDC_ACCEPT_RADIO)) {
        if (!m_choices.acceptLicence) {
            // Set before the clicks, so that a box raised by either of them is reported as
            // LicenceNotAccepted.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_rejected = true;
        }
        Click(events, m_choices.acceptLicence ? IDC_ACCEPT_RADIO : IDC_REJECT_RADIO);
        Click(events, IDC_NEXT_BUTTON);
    }
    if (m_choices.folder)
        SetText(IDC_FOLDER_EDIT, *m_choices.folder);
    // A click toggles the box, so it is sent only to one that is set; a choice of true leaves the
    // box as the wizard prepared it.
    if (!m_choices.download && GetCheck(IDC_DOWNLOAD_CHECK) != 0)
        Click(events, IDC_DOWNLOAD_CHECK);
    if (!m_choices.ftp && GetCheck(IDC_FTP_CHECK) != 0)
        Click(events, IDC_FTP_CHECK);
    if (!m_choices.http && GetCheck(IDC_HTTP_CHECK) != 0)
        Click(events, IDC_HTTP_CHECK);
    {
        // Both values must be in place before the Finish click: SetVisible needs m_finishPressed
        // to recognise the worker's start, and ShowMessage needs it to recognise a refused folder.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_submittedFolder = m_controls.At(IDC_FOLDER_EDIT).text;
        m_finishPressed = true;
        PrintLine("Folder: " + plat::DisplayPath(m_submittedFolder));
    }
    Click(events, IDC_NEXT_BUTTON);  // Finish: a refused folder ends the run in its box

    // The worker runs; wait for its closing screen or an interruption.
    std::unique_lock<std::mutex> lock(m_mutex);
    // Waiting releases the mutex, so the worker's control calls can get in. The predicate is
    // tested first, so an outcome set before this point is not missed.
    m_changed.wait(lock, [this] { return m_finished || m_interrupted; });
    if (!m_finished && m_workerStarted) {
        // Hold the worker at its next pause point: a control call or a pause, never inside a
        // write. It has then left every file as a whole or as a temporary file.
        plat::PauseGate& gate = plat::PauseGate::Instance();
        gate.Pause();
        // The worker may need this mutex to finish a control call before it can reach the gate.
        lock.unlock();
        while (gate.Waiting() == 0) {
            {
                std::lock_guard<std::mutex> hold(m_mutex);
                // A worker that reaches its closing screen may not stop at the gate again, so this
                // is the other way out of the loop.
                if (m_finished)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        lock.lock();
    }
    // Finished wins when both flags are set: an interruption that arrives too late does not hide a
    // completed install.
    const UnattendedEnd end = m_finished ? UnattendedEnd::Finished : UnattendedEnd::Interrupted;
    lock.unlock();
    m_end(end);
}

// Only sets the flag and wakes RunModal; the run ends on the UI thread, at the next click or in
// the final wait. It locks a mutex, so it must not be called from a signal handler.
void UnattendedView::Interrupt() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_interrupted = true;
    m_changed.notify_all();
}

std::string UnattendedView::SubmittedFolder() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_submittedFolder;
}

void UnattendedView::CaptionChanged(int id) {
    const std::string caption = plat::DisplayPath(m_controls.At(id).text);
    if (id == IDC_ITEM_LABEL) {
        const StoredControl& bar = m_controls.At(IDC_ITEM_PROGRESS);
        // Strictly between its ends, the bar shows a file partly moved, so the caption goes
        // through ItemMoved's time limit instead of printing at every change.
        if (bar.pos > bar.lower && bar.pos < bar.upper) {
            ItemMoved();  // a caption that follows the bar, as a download's does
            return;
        }
        // Restarts the interval, so the first percentage follows the new caption by at least a
        // second.
        m_lastItemLine = std::chrono::steady_clock::now();
    }
    if (!caption.empty() && caption != m_lastLine)
        PrintLine(caption);
}

void UnattendedView::ItemMoved() {
    const StoredControl& bar = m_controls.At(IDC_ITEM_PROGRESS);
    // Leaving out both ends also guarantees upper > lower, so the division below cannot be by
    // zero.
    if (bar.pos <= bar.lower || bar.pos >= bar.upper)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastItemLine < kPercentInterval)
        return;
    m_lastItemLine = now;
    // Rounded down: a range of 0 to 300 at 299 gives 29900 / 300 = 99, so 100% is not printed.
    const long percent = 100L * (bar.pos - bar.lower) / (bar.upper - bar.lower);
    PrintLine(plat::DisplayPath(m_controls.At(IDC_ITEM_LABEL).text) + " (" +
              std::to_string(percent) + "%)");
}

void UnattendedView::SetText(int id, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    StoredControl& c = m_controls.At(id);
    const bool changed = c.text != text;
    c.text = text;
    if (id == IDC_OVERALL_LABEL || id == IDC_ITEM_LABEL) {
        // The same caption set again prints nothing; the outcome text below is printed even when
        // unchanged.
        if (changed)
            CaptionChanged(id);
    } else if (id == IDC_MESSAGE_LABEL && m_workerStarted &&
               !m_controls.At(IDC_OVERALL_PROGRESS).visible) {
        // The closing screen: the outcome text.
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            PrintLine(line);
            // Blank lines inside the outcome are kept, but a final newline adds no extra one,
            // because the loop stops at the text's size.
            start = end + 1;
        }
        // Set after the printing and under the same lock, so RunModal cannot end the process
        // before the whole outcome is written.
        m_finished = true;
        m_changed.notify_all();
    }
}

std::string UnattendedView::GetText(int id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_controls.At(id).text;
}

void UnattendedView::SetVisible(int id, bool visible) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_controls.At(id).visible = visible;
    // The overall bar counts as the worker's start only after Finish; shown earlier, it changes
    // nothing but its own state.
    if (id == IDC_OVERALL_PROGRESS && visible && m_finishPressed)
        m_workerStarted = true;  // the progress screen: the folder was accepted
}

bool UnattendedView::IsVisible(int id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_controls.At(id).visible;
}

void UnattendedView::SetEnabled(int id, bool enabled) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_controls.At(id).enabled = enabled;
}

bool UnattendedView::IsEnabled(int id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_controls.At(id).enabled;
}

void UnattendedView::SetCheck(int id, int state) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_controls.At(id).check = state;
}

int UnattendedView::GetCheck(int id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_controls.At(id).check;
}

void UnattendedView::ReplaceSel(int id, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_controls.ReplaceSel(id, text);
}

int UnattendedView::GetLineCount(int id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_controls.LineCountOf(id);
}

void UnattendedView::SetRange(int id, int lower, int upper) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_controls.SetRange(id, lower, upper);
}

void UnattendedView::SetPos(int id, int pos) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_controls.SetPos(id, pos);
    // Only the item bar yields percentage lines; moves of the overall bar are stored silently.
    if (id == IDC_ITEM_PROGRESS)
        ItemMoved();
}

void UnattendedView::OffsetPos(int id, int delta) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_controls.OffsetPos(id, delta);
    if (id == IDC_ITEM_PROGRESS)
        ItemMoved();
}

int UnattendedView::GetPos(int id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_controls.At(id).pos;
}

void UnattendedView::Redraw() {}

void UnattendedView::SetTitle(const std::string& title) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_title = title;
    PrintLine(title);
}

std::string UnattendedView::GetTitle() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_title;
}

int UnattendedView::ShowMessage(const std::string& text, const std::string& caption,
                                unsigned type) {
    // Stays empty when the box fits no known stage, for instance once the worker has started; the
    // run then goes on with the default answer.
    std::optional<UnattendedEnd> end;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::fprintf(m_err, "%s: %s\n", caption.c_str(), OneLine(text).c_str());
        std::fflush(m_err);
        if (!m_modal)
            end = UnattendedEnd::ScriptUnusable;
        else if (m_initialising)
            end = UnattendedEnd::TextFileMissing;
        else if (m_rejected && !m_finishPressed)
            end = UnattendedEnd::LicenceNotAccepted;
        else if (m_finishPressed && !m_workerStarted)
            end = UnattendedEnd::FolderRefused;
    }
    // Called after the lock is released, for the same reason as in CheckInterrupt.
    if (end)
        m_end(*end);
    // No other box is ever asked by an unattended run; one that is gets its default answer.
    if ((type & mb::ButtonMask) == mb::YesNoCancel)
        return (type & mb::DefMask) == mb::DefButton3 ? id::Cancel : id::Yes;
    return id::Ok;
}

// Reports a cancelled choice and leaves the caller's ChosenFile untouched, as there is no one to
// ask.
bool UnattendedView::ChooseFile(const std::string&, ChosenFile&) {
    return false;
}

}  // namespace ui
