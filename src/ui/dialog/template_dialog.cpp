/*
 * Turns the wizard's calls into control calls on a dialog view, and the view's events into the
 * wizard's. RunWizard must come first, since it sets the receiver that the event handlers use.
 * Each Show call hides the previous screen, stores the new screen's texts, switches its controls
 * and notes it in m_shown, which tells the next call what to hide. Next and Exit clicks go on to
 * the wizard, while clicks on the radio buttons, the boxes and Browse are settled here. The user's
 * choices live in the controls themselves and are read back from there.
 */
#include "ui/dialog/template_dialog.h"

#include "res/dialog_template.h"

namespace ui {

// Binding stores only the view's address and the ids and makes no control call, so the dialog's
// window need not exist yet. The view is not owned and must outlive this object.
TemplateDialog::TemplateDialog(DialogView& view) : m_view(view) {
    DoDataExchange();
}

void TemplateDialog::DoDataExchange() {
    DialogView* v = &m_view;
    m_httpCheck.Bind(v, IDC_HTTP_CHECK);
    m_ftpCheck.Bind(v, IDC_FTP_CHECK);
    m_exitButton.Bind(v, IDC_EXIT_BUTTON);
    m_itemLabel.Bind(v, IDC_ITEM_LABEL);
    m_overallLabel.Bind(v, IDC_OVERALL_LABEL);
    m_itemProgress.Bind(v, IDC_ITEM_PROGRESS);
    m_overallProgress.Bind(v, IDC_OVERALL_PROGRESS);
    m_creditLabel.Bind(v, IDC_CREDIT_LABEL);
    m_downloadCheck.Bind(v, IDC_DOWNLOAD_CHECK);
    m_browseButton.Bind(v, IDC_BROWSE_BUTTON);
    m_folderGroup.Bind(v, IDC_FOLDER_GROUP);
    m_folderEdit.Bind(v, IDC_FOLDER_EDIT);
    m_folderIntroLabel.Bind(v, IDC_FOLDER_INTRO_LABEL);
    m_sidePicture.Bind(v, IDC_SIDE_PICTURE);
    m_nextButton.Bind(v, IDC_NEXT_BUTTON);
    m_rejectRadio.Bind(v, IDC_REJECT_RADIO);
    m_acceptRadio.Bind(v, IDC_ACCEPT_RADIO);
    m_textFileEdit.Bind(v, IDC_TEXTFILE_EDIT);
    m_choiceGroup.Bind(v, IDC_CHOICE_GROUP);
    m_messageLabel.Bind(v, IDC_MESSAGE_LABEL);
    m_bannerPicture.Bind(v, IDC_BANNER_PICTURE);
    m_messageGroup.Bind(v, IDC_MESSAGE_GROUP);
}

// ---- the dialog's events --------------------------------------------------------------------

void TemplateDialog::RunWizard(WizardEvents& events) {
    // Set before RunModal, because OnInitDialog arrives from inside that call and already uses it.
    // The pointer is not owned, so events must live until RunModal returns.
    m_events = &events;
    m_view.RunModal(*this);
}

void TemplateDialog::OnInitDialog() {
    // Emptied before OnPrepare, since AddLicenceLine only appends to this box.
    m_textFileEdit.SetText("");
    m_events->OnPrepare();
}

void TemplateDialog::OnCommand(int id) {
    // The dialog's command map: the control clicked and its handler.
    static constexpr struct {
        int id;
        void (TemplateDialog::*handler)();
    } kCommands[] = {
        {IDC_NEXT_BUTTON, &TemplateDialog::OnNextClicked},
        {IDC_ACCEPT_RADIO, &TemplateDialog::OnAcceptClicked},
        {IDC_REJECT_RADIO, &TemplateDialog::OnRejectClicked},
        {IDC_BROWSE_BUTTON, &TemplateDialog::OnBrowseClicked},
        {IDC_EXIT_BUTTON, &TemplateDialog::OnExitClicked},
        {IDC_DOWNLOAD_CHECK, &TemplateDialog::OnDownloadClicked},
        {IDC_FTP_CHECK, &TemplateDialog::OnFtpClicked},
        {IDC_HTTP_CHECK, &TemplateDialog::OnHttpClicked},
    };
    // An id without an entry, such as the folder box's, is ignored.
    for (const auto& command : kCommands) {
        if (command.id == id) {
            (this->*command.handler)();
            return;
        }
    }
}

// Takes the Exit button's path without looking at whether that button is enabled.
void TemplateDialog::OnCancel() {
    OnExitClicked();
}

void TemplateDialog::RedrawWindow() {
    m_view.Redraw();
}

// ---- screens --------------------------------------------------------------------------------

void TemplateDialog::ShowControls(int screen, bool show) {
    // A Control holds just a view and an id, so a temporary one acts on the same control as the
    // bound member.
    for (int id : res::ScreenControls(screen))
        Control(&m_view, id).Show(show);
}

void TemplateDialog::SetNextButton(const char* caption, bool enable) {
    if (caption != nullptr)
        m_nextButton.SetText(caption);
    m_nextButton.Enable(enable);
}

void TemplateDialog::SetExitButton(const char* caption, bool enable) {
    if (caption != nullptr)
        m_exitButton.SetText(caption);
    m_exitButton.Enable(enable);
}

// Must run before the new screen's data is stored: hiding the folder screen still reads m_folder.
// With None or Final nothing is hidden.
void TemplateDialog::HideShown() {
    switch (m_shown) {
        case Shown::Intro:
            ShowIntroScreen(false);
            break;
        case Shown::TextFile:
            ShowTextFileScreen(false);
            break;
        case Shown::Folder:
            ShowFolderScreen(false);
            break;
        case Shown::Progress:
            ShowProgressScreen(false);
            break;
        case Shown::None:
        case Shown::Final:
            break;
    }
    m_shown = Shown::None;
}

void TemplateDialog::ShowIntroScreen(bool show) {
    ShowControls(1, show);
    if (!show)
        return;
    m_messageLabel.SetText(m_intro.text);
    SetNextButton(caption::kNext, true);
    SetExitButton(caption::kExit, true);
}

void TemplateDialog::ShowTextFileScreen(bool show) {
    ShowControls(2, show);
    if (!show)
        return;
    m_acceptRadio.SetText(m_licence.acceptText);
    m_rejectRadio.SetText(m_licence.rejectText);
    // Next stays disabled until a radio button is clicked; OnAcceptClicked and OnRejectClicked
    // enable it.
    SetNextButton(nullptr, false);
}

void TemplateDialog::ShowFolderScreen(bool show) {
    ShowControls(3, show);
    if (show) {
        m_folderIntroLabel.SetText(m_folder.intro);
        m_downloadCheck.SetText(m_folder.downloadText);
        m_ftpCheck.SetText(m_folder.ftpText);
        m_httpCheck.SetText(m_folder.httpText);
        m_browseButton.SetText(caption::kBrowse);
        SetNextButton(caption::kFinish, true);
    }
    // This part also runs on hiding. Without servers the download box is cleared and disabled
    // either way. With servers, hiding leaves the boxes alone, so DownloadChoice still finds the
    // user's ticks after the screen has gone; showing ticks the download box afresh.
    if (!m_folder.servers) {
        m_downloadCheck.SetCheck(0);
        m_downloadCheck.Enable(false);
        // Called directly to carry the download box's new state over to the two protocol boxes.
        OnDownloadClicked();
    } else if (show) {
        m_downloadCheck.SetCheck(1);
        OnDownloadClicked();
    }
}

void TemplateDialog::ShowProgressScreen(bool show) {
    ShowControls(4, show);
    if (!show)
        return;
    m_creditLabel.SetText(m_progress.credit);
    m_itemLabel.SetText(m_progress.startCaption);
    m_overallLabel.SetText(m_progress.startCaption);
    SetNextButton(nullptr, false);
}

void TemplateDialog::ShowFinalScreen() {
    ShowControls(5, true);
    SetNextButton(caption::kDone, true);
    SetExitButton(nullptr, false);
}

// ---- the wizard's calls ---------------------------------------------------------------------

void TemplateDialog::SetTitle(const std::string& title) {
    m_view.SetTitle(title);
}

void TemplateDialog::AddLicenceLine(const std::string& line) {
    m_textFileEdit.ReplaceSel(line + "\r\n");
}

void TemplateDialog::ShowIntro(const IntroScreen& screen) {
    HideShown();
    m_intro = screen;
    ShowIntroScreen(true);
    m_shown = Shown::Intro;
}

void TemplateDialog::ShowLicence(const LicenceScreen& screen) {
    HideShown();
    m_licence = screen;
    ShowTextFileScreen(true);
    m_shown = Shown::TextFile;
}

// ShowFolder does not touch this text, so the proposal can be set before the screen shows.
void TemplateDialog::ProposeFolder(const std::string& folder) {
    m_folderEdit.SetText(folder);
}

void TemplateDialog::ShowFolder(const FolderScreen& screen) {
    HideShown();
    m_folder = screen;
    ShowFolderScreen(true);
    m_shown = Shown::Folder;
}

void TemplateDialog::ShowProgress(const ProgressScreen& screen) {
    HideShown();
    m_progress = screen;
    ShowProgressScreen(true);
    m_shown = Shown::Progress;
}

void TemplateDialog::ShowOutcome(const Outcome& outcome) {
    HideShown();
    ShowFinalScreen();
    m_shown = Shown::Final;
    // The intro text uses this same label, so the outcome replaces it.
    m_messageLabel.SetText(outcome.text);
    RedrawWindow();
}

bool TemplateDialog::LicenceAccepted() {
    return m_acceptRadio.GetCheck() != 0;
}

std::string TemplateDialog::Folder() {
    return m_folderEdit.GetText();
}

Downloads TemplateDialog::DownloadChoice() {
    Downloads choice;
    choice.download = m_downloadCheck.GetCheck() != 0;
    choice.ftp = m_ftpCheck.GetCheck() != 0;
    choice.http = m_httpCheck.GetCheck() != 0;
    return choice;
}

// The reasons are not used here; the message box shows the text alone.
void TemplateDialog::Notify(Notice notice, const std::string& text,
                            const std::vector<FailureReason>&) {
    m_view.ShowMessage(text, NoticeCaption(notice),
                       mb::Ok | (NoticeIsError(notice) ? mb::IconError : mb::IconExclamation));
}

// Yes and No both mean leaving, and the caller cannot tell them apart. The third button, Cancel,
// is the default, so pressing Enter at once continues the installation.
ExitAnswer TemplateDialog::AskExit(const std::string& text) {
    const int answer = m_view.ShowMessage(text, kExitQuestionCaption,
                                          mb::YesNoCancel | mb::IconExclamation | mb::DefButton3);
    // Cancel, Escape, or a box that could not be shown: the installation goes on.
    return answer == id::Yes || answer == id::No ? ExitAnswer::Leave : ExitAnswer::GoOn;
}

void TemplateDialog::SetCaption(Line line, const std::string& text) {
    Label(line).SetText(text);
}

std::string TemplateDialog::Caption(Line line) {
    return Label(line).GetText();
}

// Set the range before the position, because the view keeps positions within the range: with an
// upper bound of 50, a position of 80 becomes 50.
void TemplateDialog::SetBarRange(Line line, int upper) {
    Bar(line).SetRange(0, upper);
}

void TemplateDialog::SetBarPos(Line line, int pos) {
    Bar(line).SetPos(pos);
}

void TemplateDialog::StepBar(Line line, int delta) {
    Bar(line).OffsetPos(delta);
}

// ---- handlers -------------------------------------------------------------------------------

void TemplateDialog::OnNextClicked() {
    m_events->OnNext();
    RedrawWindow();
}

void TemplateDialog::OnExitClicked() {
    m_events->OnExit();
}

void TemplateDialog::OnAcceptClicked() {
    // The view has already checked the clicked button; only the other one needs clearing.
    m_rejectRadio.SetCheck(0);
    SetNextButton(nullptr, true);
    RedrawWindow();
}

void TemplateDialog::OnRejectClicked() {
    m_acceptRadio.SetCheck(0);
    SetNextButton(nullptr, true);
    RedrawWindow();
}

// A protocol box is ticked and enabled only if download is ticked and that protocol has servers.
// With download ticked and FTP servers only, FTP becomes 1 and enabled, HTTP 0 and disabled. Both
// ticks are set anew on each call, so clearing and ticking download again brings back a protocol
// the user had unticked.
void TemplateDialog::OnDownloadClicked() {
    const bool download = m_downloadCheck.GetCheck() != 0;
    m_ftpCheck.SetCheck(download && m_folder.ftpServers ? 1 : 0);
    m_ftpCheck.Enable(download && m_folder.ftpServers);
    m_httpCheck.SetCheck(download && m_folder.httpServers ? 1 : 0);
    m_httpCheck.Enable(download && m_folder.httpServers);
    RedrawWindow();
}

// Unticking the last protocol turns downloading off. From both ticked, clearing FTP changes
// nothing else; clearing HTTP as well unticks download and disables both boxes, until download is
// ticked again.
void TemplateDialog::OnFtpClicked() {
    if (m_ftpCheck.GetCheck() == 0 && m_httpCheck.GetCheck() == 0) {
        m_downloadCheck.SetCheck(0);
        OnDownloadClicked();
    }
}

void TemplateDialog::OnHttpClicked() {
    // The rule looks at both boxes alike, so one handler serves either click.
    OnFtpClicked();
}

void TemplateDialog::OnBrowseClicked() {
    ChosenFile chosen;
    if (!m_view.ChooseFile(caption::kChooserTitle, chosen))
        return;
    // An offset equal to the length is accepted. A larger one is refused, since substr would cut
    // it to the length and put the whole path, file name included, in the folder box.
    if (chosen.fileOffset > chosen.path.size())
        return;
    // The separator stays: "C:\Games\a.exe" with offset 9 gives "C:\Games\".
    m_folderEdit.SetText(chosen.path.substr(0, chosen.fileOffset));
}

}  // namespace ui
