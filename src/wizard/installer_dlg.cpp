/*
 * Runs a wizard of five screens on one dialog by showing and hiding groups of controls. Events
 * from the view enter through OnInitDialog, OnCommand and OnCancel; a press of Next raises the
 * step counter and swaps screens, and an accepted folder starts the worker thread. The worker
 * reads the user's choices and reports progress through this same object, and ShowOutcome brings
 * up the closing screen. The mutex guards m_installThread, which tells the exit path whether an
 * installation is running, while the pause gate holds the worker as the user is asked.
 */
#include "wizard/installer_dlg.h"

#include <initializer_list>
#include <system_error>

#include "common/open_file.h"
#include "common/run_state.h"
#include "install/install_worker.h"
#include "platform/host.h"
#include "platform/pause_gate.h"
#include "script/folder_check.h"
#include "script/script.h"

// Bound once during static initialisation: reads and writes through this name reach the run
// state's own field. Another file's static initialiser must not use it, since it may run earlier.
int& g_wizardStep = G_RunState().wizard.step;

namespace {

// Shows or hides the controls of one screen, in the order given.
void ShowControls(std::initializer_list<ui::Control*> controls, bool show) {
    for (ui::Control* control : controls)
        control->Show(show);
}

constexpr const char* kNextCaption = "Next  ->";
constexpr const char* kExitCaption = "Exit";
constexpr const char* kFinishCaption = "Finish";
// The bundle test's walker recognises the closing screen by this exact text, so the two must
// change together.
constexpr const char* kDoneCaption = "Done";
constexpr const char* kBrowseCaption = "...";
constexpr const char* kProgressStartCaption = "Initialising script engine...";
constexpr const char* kBadFolderText = "The path specified is not correct.";
constexpr const char* kChooserTitle = "Locate Quake3 folder ...";
constexpr const char* kExitingCaption = "Exiting";
constexpr const char* kAlertCaption = "Alert";
}  // namespace

CInstallerDlg::CInstallerDlg(ui::DialogView& view) : m_view(view) {
    // One dialog per process; the step counter starts with it.
    g_wizardStep = kIntroStep;
}

CInstallerDlg::~CInstallerDlg() {
    // Only reached in tests: the program itself ends through the exit path with the dialog
    // still open. A paused worker is let go so that it can finish and be joined.
    plat::PauseGate::Instance().Resume();
    // Joined while the controls, the folder and the mutex still exist, because the worker uses
    // them through this object.
    JoinWorker();
}

void CInstallerDlg::DoModal() {
    m_view.RunModal(*this);
}

// Ties each control member to its id in the view. It has to run before any screen method or
// handler touches a member, which is why OnInitDialog starts with it.
void CInstallerDlg::DoDataExchange() {
    ui::DialogView* v = &m_view;
    m_httpCheck.Bind(v, ui::IDC_HTTP_CHECK);
    m_ftpCheck.Bind(v, ui::IDC_FTP_CHECK);
    m_exitButton.Bind(v, ui::IDC_EXIT_BUTTON);
    m_itemLabel.Bind(v, ui::IDC_ITEM_LABEL);
    m_overallLabel.Bind(v, ui::IDC_OVERALL_LABEL);
    m_itemProgress.Bind(v, ui::IDC_ITEM_PROGRESS);
    m_overallProgress.Bind(v, ui::IDC_OVERALL_PROGRESS);
    m_creditLabel.Bind(v, ui::IDC_CREDIT_LABEL);
    m_downloadCheck.Bind(v, ui::IDC_DOWNLOAD_CHECK);
    m_browseButton.Bind(v, ui::IDC_BROWSE_BUTTON);
    m_folderGroup.Bind(v, ui::IDC_FOLDER_GROUP);
    m_folderEdit.Bind(v, ui::IDC_FOLDER_EDIT);
    m_folderIntroLabel.Bind(v, ui::IDC_FOLDER_INTRO_LABEL);
    m_sidePicture.Bind(v, ui::IDC_SIDE_PICTURE);
    m_nextButton.Bind(v, ui::IDC_NEXT_BUTTON);
    m_rejectRadio.Bind(v, ui::IDC_REJECT_RADIO);
    m_acceptRadio.Bind(v, ui::IDC_ACCEPT_RADIO);
    m_textFileEdit.Bind(v, ui::IDC_TEXTFILE_EDIT);
    m_choiceGroup.Bind(v, ui::IDC_CHOICE_GROUP);
    m_messageLabel.Bind(v, ui::IDC_MESSAGE_LABEL);
    m_bannerPicture.Bind(v, ui::IDC_BANNER_PICTURE);
    m_messageGroup.Bind(v, ui::IDC_MESSAGE_GROUP);
}

// ---- preparing the dialog -------------------------------------------------------------------

void CInstallerDlg::OnInitDialog() {
    DoDataExchange();
    {
        std::lock_guard<std::mutex> lock(m_threadMutex);
        m_installThread = nullptr;
    }
    m_view.SetTitle(g_misc_title);
    m_textFileEdit.SetText("");
    // With no file named, the box stays empty, and OnNextClicked later skips the text screen.
    if (!g_scr2_file.empty()) {
        std::unique_ptr<File> file = G_OpenFile(g_scr2_file.c_str(), File::modeRead);
        // A named file that cannot be opened is fatal and gives exit code 1; the other exits in
        // this class give 0.
        if (!file) {
            m_view.ShowMessage(g_mb_nofile, kExitingCaption, ui::mb::Ok | ui::mb::IconError);
            plat::ExitProcess(1);
        }
        std::string line;
        try {
            // Edit controls break lines at CR LF, so the pair is added to each line. ReplaceSel
            // leaves the caret behind what it inserted, so successive calls append in file order.
            while (file->ReadString(line))
                m_textFileEdit.ReplaceSel(line + "\r\n");
        } catch (const FileException&) {
            // What was read stays in the box; a broken read ends the text there.
        }
        file->Abort();
    }
    ShowIntroScreen(true);
}

void CInstallerDlg::OnCommand(int id) {
    // The dialog's command map: the control clicked and its handler.
    static constexpr struct {
        int id;
        void (CInstallerDlg::*handler)();
    } kCommands[] = {
        {ui::IDC_NEXT_BUTTON, &CInstallerDlg::OnNextClicked},
        {ui::IDC_ACCEPT_RADIO, &CInstallerDlg::OnAcceptClicked},
        {ui::IDC_REJECT_RADIO, &CInstallerDlg::OnRejectClicked},
        {ui::IDC_BROWSE_BUTTON, &CInstallerDlg::OnBrowseClicked},
        {ui::IDC_EXIT_BUTTON, &CInstallerDlg::OnExitClicked},
        {ui::IDC_DOWNLOAD_CHECK, &CInstallerDlg::OnDownloadClicked},
        {ui::IDC_FTP_CHECK, &CInstallerDlg::OnFtpClicked},
        {ui::IDC_HTTP_CHECK, &CInstallerDlg::OnHttpClicked},
    };
    // An id without an entry in the table is ignored.
    for (const auto& command : kCommands) {
        if (command.id == id) {
            (this->*command.handler)();
            return;
        }
    }
}

// Shares the Exit button's handler, so Escape and the close box still work on the closing screen,
// where the button itself is disabled.
void CInstallerDlg::OnCancel() {
    OnExitClicked();
}

void CInstallerDlg::RedrawWindow() {
    m_view.Redraw();
}

// ---- screens --------------------------------------------------------------------------------

void CInstallerDlg::SetNextButton(const char* caption, bool enable) {
    if (caption != nullptr)
        m_nextButton.SetText(caption);
    m_nextButton.Enable(enable);
}

void CInstallerDlg::SetExitButton(const char* caption, bool enable) {
    if (caption != nullptr)
        m_exitButton.SetText(caption);
    m_exitButton.Enable(enable);
}

void CInstallerDlg::ShowIntroScreen(bool show) {
    ShowControls({&m_messageGroup, &m_messageLabel, &m_bannerPicture}, show);
    if (!show)
        return;
    m_messageLabel.SetText(g_scr1_intro);
    SetNextButton(kNextCaption, true);
    SetExitButton(kExitCaption, true);
}

void CInstallerDlg::ShowTextFileScreen(bool show) {
    ShowControls({&m_choiceGroup, &m_textFileEdit, &m_acceptRadio, &m_rejectRadio}, show);
    if (!show)
        return;
    m_acceptRadio.SetText(g_scr2_accept);
    m_rejectRadio.SetText(g_scr2_reject);
    // Next stays disabled until one of the radio handlers enables it, so leaving this screen takes
    // a choice.
    SetNextButton(nullptr, false);
}

void CInstallerDlg::ShowFolderScreen(bool show) {
    ShowControls({&m_messageGroup, &m_folderGroup, &m_folderIntroLabel, &m_folderEdit,
                  &m_downloadCheck, &m_ftpCheck, &m_httpCheck, &m_browseButton},
                 show);
    if (show) {
        m_folderIntroLabel.SetText(g_scr3_intro);
        m_downloadCheck.SetText(g_scr3_check);
        m_ftpCheck.SetText(g_scr3_check_ftp);
        m_httpCheck.SetText(g_scr3_check_http);
        m_browseButton.SetText(kBrowseCaption);
        SetNextButton(kFinishCaption, true);
    }
    // This part runs on hiding as well. With no download paths the choices are forced off both
    // times; with paths, hiding leaves the ticks alone, because the worker reads them afterwards
    // through DownloadChecked and ProtocolMask.
    if (g_files_inetpaths.GetCount() == 0) {
        m_downloadCheck.SetCheck(0);
        m_downloadCheck.Enable(false);
        OnDownloadClicked();
    } else if (show) {
        // Setting a check from code raises no click event, so the handler is called directly to
        // bring the two protocol boxes into line.
        m_downloadCheck.SetCheck(1);
        OnDownloadClicked();
    }
}

void CInstallerDlg::ShowProgressScreen(bool show) {
    ShowControls({&m_bannerPicture, &m_overallProgress, &m_overallLabel, &m_itemProgress,
                  &m_itemLabel, &m_creditLabel},
                 show);
    if (!show)
        return;
    m_creditLabel.SetText(g_creditLine);
    m_itemLabel.SetText(kProgressStartCaption);
    m_overallLabel.SetText(kProgressStartCaption);
    // Next is disabled until ShowFinalScreen enables it again. Exit is left enabled and leads to
    // the question in OnExitClicked.
    SetNextButton(nullptr, false);
}

void CInstallerDlg::ShowFinalScreen() {
    ShowControls({&m_bannerPicture, &m_messageGroup, &m_messageLabel}, true);
    // The step is still kProgressStep (3) here, so pressing Done raises it to kFinalStep (4),
    // which ends the process.
    SetNextButton(kDoneCaption, true);
    SetExitButton(nullptr, false);
}

void CInstallerDlg::FillDefaultFolder() {
    m_folderEdit.SetText(G_GetDefaultFolder());
}

// The text is stored before it is checked, so a refused entry also replaces the previous value.
// The worker starts only after a true result.
bool CInstallerDlg::ReadInstallFolder() {
    m_installFolder = m_folderEdit.GetText();
    return G_CheckInstallFolder(m_installFolder);
}

// ---- screen 2 and 3 handlers ----------------------------------------------------------------

void CInstallerDlg::OnAcceptClicked() {
    // The other radio is cleared here, so the two are not both set and kFolderStep can decide on
    // m_acceptRadio alone.
    m_rejectRadio.SetCheck(0);
    SetNextButton(nullptr, true);
    RedrawWindow();
}

void CInstallerDlg::OnRejectClicked() {
    m_acceptRadio.SetCheck(0);
    SetNextButton(nullptr, true);
    RedrawWindow();
}

// Derives both protocol boxes from the download box and the servers in the script, discarding any
// earlier protocol choice. With an FTP server and no HTTP server, ticking download ticks and
// enables FTP and clears and disables HTTP; unticking it clears and disables both.
void CInstallerDlg::OnDownloadClicked() {
    const bool ftp = g_files_inetpaths.HasFtpServer();
    const bool http = g_files_inetpaths.HasHttpServer();
    const bool download = m_downloadCheck.GetCheck() != 0;
    m_ftpCheck.SetCheck(download && ftp ? 1 : 0);
    m_ftpCheck.Enable(download && ftp);
    m_httpCheck.SetCheck(download && http ? 1 : 0);
    m_httpCheck.Enable(download && http);
    RedrawWindow();
}

// Downloading needs at least one protocol: clearing the last one unticks download, and
// OnDownloadClicked then disables both boxes. While the other protocol stays ticked, nothing else
// changes.
void CInstallerDlg::OnFtpClicked() {
    if (m_ftpCheck.GetCheck() == 0 && m_httpCheck.GetCheck() == 0) {
        m_downloadCheck.SetCheck(0);
        OnDownloadClicked();
    }
}

void CInstallerDlg::OnHttpClicked() {
    OnFtpClicked();
}

// ---- navigation -----------------------------------------------------------------------------

void CInstallerDlg::OnNextClicked() {
    // Raised before the switch, so each case names the screen being entered, and a case that
    // refuses to move on must take the step back.
    ++g_wizardStep;
    switch (g_wizardStep) {
        case kTextFileStep:
            // Hiding comes before showing because the introduction and the folder screen share
            // m_messageGroup; the reverse order would leave it hidden.
            ShowIntroScreen(false);
            // Filled in once, on leaving the introduction, so a folder the user has edited
            // survives a refused attempt.
            FillDefaultFolder();
            // An empty edit control still counts one line, so 1 means there is no text to accept.
            // A file of one line counts 2, because of the CR LF added after it, and is shown.
            if (m_textFileEdit.GetLineCount() == 1) {
                ShowFolderScreen(true);
                // Counts the skipped screen too: the step goes 0, 1, 2 in this one press, and the
                // next press gives 3, kProgressStep.
                ++g_wizardStep;
            } else {
                ShowTextFileScreen(true);
            }
            break;
        case kFolderStep:
            if (m_acceptRadio.GetCheck() != 0) {
                ShowTextFileScreen(false);
                ShowFolderScreen(true);
            } else {
                m_view.ShowMessage(g_mb_reject, kExitingCaption, ui::mb::Ok | ui::mb::IconError);
                plat::ExitProcess(0);
            }
            break;
        case kProgressStep:
            if (ReadInstallFolder()) {
                ShowFolderScreen(false);
                ShowProgressScreen(true);
                // Started last, because the worker may report at once and ShowProgressScreen would
                // overwrite its captions with the starting ones.
                StartWorker();
            } else {
                m_view.ShowMessage(kBadFolderText, kAlertCaption,
                                   ui::mb::Ok | ui::mb::IconExclamation);
                // Back from 3 to 2, so the next press checks the folder again.
                --g_wizardStep;
            }
            break;
        case kFinalStep:
            plat::ExitProcess(0);
        default:
            break;
    }
    RedrawWindow();
}

void CInstallerDlg::StartWorker() {
    // The lock is held until m_installThread is stored, so a worker that ends at once clears
    // it only afterwards.
    std::lock_guard<std::mutex> lock(m_threadMutex);
    try {
        m_worker = std::make_unique<InstallThread>(this);
        m_installThread = m_worker.get();
    } catch (const std::system_error&) {
        m_installThread = nullptr;  // no worker: Exit ends the program at once
    }
}

// Clears the pointer but not m_worker, which keeps the thread object alive for JoinWorker.
// Clearing it again does no harm.
void CInstallerDlg::WorkerEnded() {
    std::lock_guard<std::mutex> lock(m_threadMutex);
    m_installThread = nullptr;
}

void CInstallerDlg::JoinWorker() {
    if (m_worker)
        m_worker->Join();
}

// ---- what the install worker sees -----------------------------------------------------------

bool CInstallerDlg::DownloadChecked() {
    return m_downloadCheck.GetCheck() != 0;
}

// Reads the boxes at the moment of the call and keeps no copy. Both ticked gives kFtpBit |
// kHttpBit, neither gives 0.
int CInstallerDlg::ProtocolMask() {
    return (m_ftpCheck.GetCheck() != 0 ? CServerList::kFtpBit : 0) |
           (m_httpCheck.GetCheck() != 0 ? CServerList::kHttpBit : 0);
}

// The result refers to this dialog's controls by pointer, so it must not outlive the dialog.
ProgressLine CInstallerDlg::ItemLine() {
    return ProgressLine(&m_itemProgress, &m_itemLabel);
}

ProgressLine CInstallerDlg::OverallLine() {
    return ProgressLine(&m_overallProgress, &m_overallLabel);
}

void CInstallerDlg::ShowOutcome(const std::string& outcome) {
    // Hidden before the final screen is shown, since both include m_bannerPicture.
    ShowProgressScreen(false);
    ShowFinalScreen();
    // The run is over once the closing screen is up: from here on Escape and the close box end
    // the program at once, never asking whether to stop an installation that has finished. (The
    // two calls left only show the outcome.)
    WorkerEnded();
    m_messageLabel.SetText(outcome);
    RedrawWindow();
}

// ---- exit and browse ------------------------------------------------------------------------

void CInstallerDlg::OnExitClicked() {
    plat::PauseGate& gate = plat::PauseGate::Instance();
    {
        // Closing the gate under the hand-over lock: either the worker has already cleared
        // m_installThread (and nothing is paused), or it stops at its next control call or
        // pause. The gate never touches the thread object, so a worker that ends meanwhile is
        // neither paused nor resumed.
        std::lock_guard<std::mutex> lock(m_threadMutex);
        if (m_installThread == nullptr)
            plat::ExitProcess(0);
        gate.Pause();
    }
    // Asked after the lock is released, so a worker that ends while the box is open does not block
    // in WorkerEnded.
    const int answer =
        m_view.ShowMessage(g_mb_partial, kAlertCaption,
                           ui::mb::YesNoCancel | ui::mb::IconExclamation | ui::mb::DefButton3);
    // Yes and No both leave. DefButton3 makes Cancel the default, so pressing Enter by habit keeps
    // the installation going.
    if (answer == ui::id::Yes || answer == ui::id::No)
        plat::ExitProcess(0);
    // Cancel, Escape, or a box that could not be shown: the installation goes on.
    gate.Resume();
}

void CInstallerDlg::OnBrowseClicked() {
    ui::ChosenFile chosen;
    if (!m_view.ChooseFile(kChooserTitle, chosen))
        return;
    // An offset beyond the path's end cannot mark a file name, so the choice is dropped and the
    // edit box keeps its text.
    if (chosen.fileOffset > chosen.path.size())
        return;
    // Keeps what precedes the file name, trailing separator included: C:\Quake3\quake3.exe with
    // offset 10 gives C:\Quake3\.
    m_folderEdit.SetText(chosen.path.substr(0, chosen.fileOffset));
}
