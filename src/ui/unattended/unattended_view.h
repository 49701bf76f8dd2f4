// Unattended view: the wizard run to its end with no one at the keyboard, for provisioning
// scripts and machines without a display or a terminal.
//
// Implements
//  [x] the wizard's questions answered from the choices given at start: the introduction left,
//      the licence accepted or rejected, the folder (the proposed one unless one is given) and
//      the download choices as the folder screen's boxes would take them, then Finish
//  [x] the title, the folder and every change of the progress captions as plain lines on the
//      output stream, with a percentage at most once a second while a long file moves; the
//      closing text at the end. Notices as one line each on the error stream, and every failure
//      of a run that did not install as one line of its own there. No escape code is ever written
//  [x] how the run ended handed to the program (End): the notice that ended it, the outcome of the
//      installation, or an interruption; the program picks its exit code from that value
//  [x] Interrupt (any thread): a running installation is held at its next pause point through
//      the pause gate, then the run ends as interrupted
//  [x] the worker's calls applied under one lock before they return
//
// Differs from the Windows program: no window; every path shown uses the host's display form.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "ui/wizard_view.h"

namespace ui {

// The answers to the wizard's questions.
struct UnattendedChoices {
    bool acceptLicence = false;
    std::optional<std::string> folder;  // as typed; nullopt keeps the proposed folder
    bool download = true;
    bool ftp = true;
    bool http = true;
};

// How an unattended run ended.
struct UnattendedEnd {
    enum class Kind { Notice, Outcome, Interrupted };
    Kind kind = Kind::Interrupted;
    Notice notice = Notice::ScriptUnusable;        // Kind::Notice: the notice that ended the run
    OutcomeKind outcome = OutcomeKind::Installed;  // Kind::Outcome: how the installation ended
};

class UnattendedView final : public WizardView {
  public:
    // end is called once, on the UI thread, with how the run ended; it ends the process.
    UnattendedView(UnattendedChoices choices, std::FILE* out, std::FILE* err,
                   std::function<void(const UnattendedEnd&)> end);

    void RunWizard(WizardEvents& events) override;
    void SetTitle(const std::string& title) override;
    void AddLicenceLine(const std::string& line) override;
    void ShowIntro(const IntroScreen& screen) override;
    void ShowLicence(const LicenceScreen& screen) override;
    void ProposeFolder(const std::string& folder) override;
    void ShowFolder(const FolderScreen& screen) override;
    void ShowProgress(const ProgressScreen& screen) override;
    void ShowOutcome(const Outcome& outcome) override;
    bool LicenceAccepted() override;
    std::string Folder() override;
    Downloads DownloadChoice() override;
    void Notify(Notice notice, const std::string& text,
                const std::vector<FailureReason>& reasons) override;
    ExitAnswer AskExit(const std::string& text) override;
    void SetCaption(Line line, const std::string& text) override;
    std::string Caption(Line line) override;
    void SetBarRange(Line line, int upper) override;
    void SetBarPos(Line line, int pos) override;
    void StepBar(Line line, int delta) override;

    // Any thread: stop the run. A running installation is held at its next pause point first.
    void Interrupt();

  private:
    struct LineState {
        std::string caption;
        int upper = 1;
        int pos = 0;
    };
    enum class Screen { None, Intro, Licence, Folder, Progress, Outcome };

    // Under the lock: a caption change or a move of the item bar, as lines on the output.
    void CaptionChanged(Line line);
    void ItemMoved();
    void PrintLine(const std::string& line);
    void SetBar(Line line, int64_t pos);
    Screen Shown();
    void EndIfInterrupted();

    UnattendedChoices m_choices;
    std::FILE* m_out;
    std::FILE* m_err;
    std::function<void(const UnattendedEnd&)> m_end;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    Screen m_screen = Screen::None;
    std::string m_folder;
    Downloads m_downloads;
    LineState m_item;
    LineState m_overall;
    std::string m_lastLine;
    std::chrono::steady_clock::time_point m_lastItemLine;
    std::optional<OutcomeKind> m_outcome;  // the closing screen shows it: the run is over
    bool m_interrupted = false;
};

}  // namespace ui
