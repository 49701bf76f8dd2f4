// Terminal view: the wizard in a text terminal on ncurses (wide-character build), for Linux
// machines without a display.
//
// Implements
//  [x] the wizard's calls: each screen drawn as the dialog's controls at their template
//      rectangles scaled to the terminal (80×24 and larger) below a title line, laid out anew
//      when the terminal is resized; a terminal smaller than that says so instead
//  [x] labels word-wrapped (the credit line dimmed), the licence framed and scrolled, the folder
//      box with the usual line-editing keys, check boxes "[x]", radio buttons "(*)", push
//      buttons "< Next  -> >", both progress bars "[####    ]", group boxes framed, the banner
//      framed with the title, the side strip shaded, the icon between the buttons
//  [x] keyboard only: Tab and Shift+Tab between controls in template order, arrows and Page keys
//      scroll the licence, Space toggles a check box or radio button (or presses the focused
//      button), Enter presses the focused button, else Next while it is enabled; Escape is Exit;
//      on the closing screen of a run that failed, D shows what failed
//  [x] the notices and the Exit question as boxes framed over the screen with their buttons
//      (Left/Right or Tab, Enter, Escape for Cancel, or the first letter); the file chooser as a
//      framed prompt for a folder or a file in an existing folder
//  [x] every call from another thread carried to the UI thread (the one that built the view)
//      and waited for; an open box keeps applying them
//  [x] Interrupt (any thread, and Ctrl+C): a running installation is held at its next pause
//      point, the terminal is given back, and the program's interruption ends the process
//
// Differs from the Windows program
//  - no pictures: the banner is a frame holding the title, the side strip a shaded column
//  - the chooser is a prompt: a folder, or a file inside an existing folder; no 256-byte limit
//  - paths in the folder box and the progress captions are shown in the host's display form
//  - Ctrl+C interrupts the program as SIGINT does, instead of asking as Exit does
//
// The process ends through plat::ExitProcess with curses still active: call Shutdown() first
// (the program does it from its exit hook) to give the terminal back. No ncurses header here.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/wizard_view.h"

namespace ui {

class TerminalView final : public WizardView {
  public:
    // Builds the view on the calling thread, which becomes its UI thread; the terminal is taken
    // over when the wizard runs or the first box shows. interrupted is called on the UI thread
    // once an interruption has held the installation still; it ends the process.
    explicit TerminalView(std::function<void()> interrupted);
    ~TerminalView() override;
    TerminalView(const TerminalView&) = delete;
    TerminalView& operator=(const TerminalView&) = delete;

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

    // Any thread: stop the program as an interruption does.
    void Interrupt();
    // Gives the terminal back (leaves curses mode); any thread, any number of times.
    void Shutdown();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace ui
