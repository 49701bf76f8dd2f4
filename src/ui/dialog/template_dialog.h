// The wizard on dialog template 102: the one adapter from the wizard's calls (ui/wizard_view.h)
// to the controls of a dialog view (ui/controls.h), for the Win32 dialog, the Qt dialog and the
// headless test view.
//
// Implements
//  [x] the five screens as the controls they switch, in the order they switch them, with their
//      texts and the Next and Exit buttons' captions and states
//  [x] the licence: its lines appended to the text box 1000 with CR LF; the two radio buttons,
//      each clearing the other when clicked, Next enabled after the first click
//  [x] the folder screen: the folder box 1023, the browse button (the file chooser, cut to the
//      chosen file's folder), the download box 1036 and the protocol boxes 1041 and 1042 with
//      their rule, read by the worker as check states
//  [x] the progress lines on bar 1029 with label 1035 (item) and bar 1033 with label 1034
//      (overall); the outcome on label 1006
//  [x] the notices and the Exit question as message boxes with their captions, icons and buttons
//  [x] Next gives OnNext and then repaints the dialog; Exit, Escape and the close box give OnExit
//
// Each control call is the one the Windows program makes, in the same order: every caption, text
// and box of the dialog is the same whichever view shows it.
#pragma once

#include <string>

#include "ui/controls.h"
#include "ui/wizard_view.h"

namespace ui {

class TemplateDialog final : public WizardView, private DialogEvents {
  public:
    explicit TemplateDialog(DialogView& view);
    TemplateDialog(const TemplateDialog&) = delete;
    TemplateDialog& operator=(const TemplateDialog&) = delete;

    DialogView& View() { return m_view; }

    // ---- the wizard's calls ----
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

  private:
    // ---- the dialog's events ----
    void OnInitDialog() override;
    void OnCommand(int id) override;
    void OnCancel() override;

    void DoDataExchange();

    // ---- screens ----
    enum class Shown { None, Intro, TextFile, Folder, Progress, Final };
    // Hides the screen shown, before the next one shows.
    void HideShown();
    void ShowIntroScreen(bool show);
    void ShowTextFileScreen(bool show);
    void ShowFolderScreen(bool show);
    void ShowProgressScreen(bool show);
    void ShowFinalScreen();
    // Shows or hides the controls that screen n switches, in their order.
    void ShowControls(int screen, bool show);
    // A null caption leaves the caption as it is.
    void SetNextButton(const char* caption, bool enable);
    void SetExitButton(const char* caption, bool enable);

    // ---- handlers ----
    void OnNextClicked();
    void OnAcceptClicked();
    void OnRejectClicked();
    void OnDownloadClicked();
    void OnFtpClicked();
    void OnHttpClicked();
    void OnExitClicked();
    void OnBrowseClicked();
    void RedrawWindow();

    Control& Label(Line line) { return line == Line::Item ? m_itemLabel : m_overallLabel; }
    Control& Bar(Line line) { return line == Line::Item ? m_itemProgress : m_overallProgress; }

    // Control members, in declaration order.
    Control m_httpCheck;
    Control m_ftpCheck;
    Control m_exitButton;
    Control m_itemLabel;
    Control m_overallLabel;
    Control m_itemProgress;
    Control m_overallProgress;
    Control m_creditLabel;
    Control m_downloadCheck;
    Control m_browseButton;
    Control m_folderGroup;
    Control m_folderEdit;
    Control m_folderIntroLabel;
    Control m_sidePicture;
    Control m_nextButton;
    Control m_rejectRadio;
    Control m_acceptRadio;
    Control m_textFileEdit;
    Control m_choiceGroup;
    Control m_messageLabel;
    Control m_bannerPicture;
    Control m_messageGroup;

    DialogView& m_view;
    WizardEvents* m_events = nullptr;
    Shown m_shown = Shown::None;
    // The texts of the screens, kept for as long as the screen shows.
    IntroScreen m_intro;
    LicenceScreen m_licence;
    FolderScreen m_folder;
    ProgressScreen m_progress;
};

}  // namespace ui
