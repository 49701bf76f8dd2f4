#include "ui/unattended/unattended_view.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "platform/pause_gate.h"

namespace ui {
namespace {

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// A text of several lines and paragraphs as one line: its non-empty lines joined by a space.
std::string OneLine(const std::string& text) {
    std::string joined;
    for (const std::string& line : Lines(text))
        if (!line.empty())
            joined += (joined.empty() ? "" : " ") + line;
    return joined;
}

constexpr auto kPercentInterval = std::chrono::seconds(1);

}  // namespace

UnattendedView::UnattendedView(UnattendedChoices choices, std::FILE* out, std::FILE* err,
                               std::function<void(const UnattendedEnd&)> end)
    : m_choices(std::move(choices)), m_out(out), m_err(err), m_end(std::move(end)) {}

// The caller holds m_mutex. Flushing each line lets a reader on a pipe follow the run as it
// happens, and m_lastLine lets CaptionChanged drop a repeat.
void UnattendedView::PrintLine(const std::string& line) {
    std::fprintf(m_out, "%s\n", line.c_str());
    std::fflush(m_out);
    m_lastLine = line;
}

UnattendedView::Screen UnattendedView::Shown() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_screen;
}

void UnattendedView::EndIfInterrupted() {
    bool interrupted;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        interrupted = m_interrupted;
    }
    if (interrupted)
        m_end(UnattendedEnd{});
}

void UnattendedView::RunWizard(WizardEvents& events) {
    // Next on every screen that asks something, until the work runs: the licence accepted or
    // rejected, the folder given or proposed. A missing licence file, a rejected licence and a
    // refused folder end the run in their notices.
    events.OnPrepare();
    for (;;) {
        EndIfInterrupted();
        const Screen screen = Shown();
        if (screen == Screen::Folder) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_choices.folder)
                m_folder = *m_choices.folder;
            PrintLine("Folder: " + plat::DisplayPath(m_folder));
        } else if (screen != Screen::Intro && screen != Screen::Licence) {
            break;
        }
        events.OnNext();
    }

    // The worker runs: wait for its outcome or an interruption.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_outcome.has_value() || m_interrupted; });
    if (!m_outcome && m_screen == Screen::Progress) {
        // Hold the worker at its next pause point: a call to the view or a pause, never inside a
        // write. It has then left every file as a whole or as a temporary file.
        lock.unlock();
        plat::PauseGate::Instance().Hold(
            [this] {
                std::lock_guard<std::mutex> hold(m_mutex);
                return m_outcome.has_value();
            },
            nullptr);
        lock.lock();
    }
    UnattendedEnd end;
    if (m_outcome) {
        end.kind = UnattendedEnd::Kind::Outcome;
        end.outcome = *m_outcome;
    }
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

// ---- the screens and their answers ----------------------------------------------------------

void UnattendedView::SetTitle(const std::string& title) {
    std::lock_guard<std::mutex> lock(m_mutex);
    PrintLine(title);
}

void UnattendedView::AddLicenceLine(const std::string&) {}

void UnattendedView::ShowIntro(const IntroScreen&) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_screen = Screen::Intro;
}

void UnattendedView::ShowLicence(const LicenceScreen&) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_screen = Screen::Licence;
}

void UnattendedView::ProposeFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_folder = folder;
}

void UnattendedView::ShowFolder(const FolderScreen& screen) {
    // The boxes as the person would leave them: the download box cleared first, then each
    // protocol box that is still checked.
    Downloads d = InitialDownloads(screen);
    if (!m_choices.download && d.download)
        d = WithDownload(screen, false);
    if (!m_choices.ftp && d.ftp) {
        d.ftp = false;
        d = AfterProtocolChange(screen, d);
    }
    if (!m_choices.http && d.http) {
        d.http = false;
        d = AfterProtocolChange(screen, d);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_screen = Screen::Folder;
    m_downloads = d;
}

void UnattendedView::ShowProgress(const ProgressScreen& screen) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_screen = Screen::Progress;
    // Both captions start the same; the line shows once.
    m_item.caption = screen.startCaption;
    m_overall.caption = screen.startCaption;
    CaptionChanged(Line::Item);
}

void UnattendedView::ShowOutcome(const Outcome& outcome) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!outcome.record.empty())
        PrintLine("Install record: " + plat::DisplayPath(outcome.record) + ", with " +
                  std::to_string(outcome.backupBytes) +
                  " bytes of the game's files it replaced or deleted; its setup --uninstall "
                  "removes the add-on");
    for (const std::string& line : Lines(outcome.text))
        PrintLine(line);
    for (const FailureReason& reason : outcome.reasons)
        std::fprintf(m_err, "%s\n", ReasonLine(reason).c_str());
    std::fflush(m_err);
    m_screen = Screen::Outcome;
    m_outcome = outcome.kind;
    m_changed.notify_all();
}

bool UnattendedView::LicenceAccepted() {
    return m_choices.acceptLicence;
}

std::string UnattendedView::Folder() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_folder;
}

Downloads UnattendedView::DownloadChoice() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_downloads;
}

void UnattendedView::Notify(Notice notice, const std::string& text,
                            const std::vector<FailureReason>& reasons) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::fprintf(m_err, "%s: %s\n", NoticeCaption(notice), OneLine(text).c_str());
        for (const FailureReason& reason : reasons)
            std::fprintf(m_err, "%s\n", ReasonLine(reason).c_str());
        std::fflush(m_err);
    }
    // Every notice ends an unattended run: nobody is there to try another folder.
    UnattendedEnd end;
    end.kind = UnattendedEnd::Kind::Notice;
    end.notice = notice;
    m_end(end);
}

ExitAnswer UnattendedView::AskExit(const std::string&) {
    // Nobody presses Exit in an unattended run; an interruption holds the worker instead.
    return ExitAnswer::GoOn;
}

// ---- the progress lines ---------------------------------------------------------------------

void UnattendedView::CaptionChanged(Line line) {
    const LineState& state = line == Line::Item ? m_item : m_overall;
    if (line == Line::Item) {
        if (state.pos > 0 && state.pos < state.upper) {
            ItemMoved();  // a caption that follows the bar, as a download's does
            return;
        }
        m_lastItemLine = std::chrono::steady_clock::now();
    }
    const std::string caption = plat::DisplayPath(state.caption);
    if (!caption.empty() && caption != m_lastLine)
        PrintLine(caption);
}

void UnattendedView::ItemMoved() {
    if (m_item.pos <= 0 || m_item.pos >= m_item.upper)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastItemLine < kPercentInterval)
        return;
    m_lastItemLine = now;
    const long percent = 100L * m_item.pos / m_item.upper;
    PrintLine(plat::DisplayPath(m_item.caption) + " (" + std::to_string(percent) + "%)");
}

void UnattendedView::SetCaption(Line line, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    LineState& state = line == Line::Item ? m_item : m_overall;
    if (state.caption == text)
        return;
    state.caption = text;
    CaptionChanged(line);
}

std::string UnattendedView::Caption(Line line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return line == Line::Item ? m_item.caption : m_overall.caption;
}

void UnattendedView::SetBar(Line line, int64_t pos) {
    LineState& state = line == Line::Item ? m_item : m_overall;
    state.pos = static_cast<int>(std::clamp<int64_t>(pos, 0, std::max(0, state.upper)));
    if (line == Line::Item)
        ItemMoved();
}

void UnattendedView::SetBarRange(Line line, int upper) {
    std::lock_guard<std::mutex> lock(m_mutex);
    LineState& state = line == Line::Item ? m_item : m_overall;
    state.upper = upper;
    state.pos = std::clamp(state.pos, 0, std::max(0, upper));
}

void UnattendedView::SetBarPos(Line line, int pos) {
    std::lock_guard<std::mutex> lock(m_mutex);
    SetBar(line, pos);
}

void UnattendedView::StepBar(Line line, int delta) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const LineState& state = line == Line::Item ? m_item : m_overall;
    SetBar(line, int64_t{state.pos} + delta);
}

}  // namespace ui
