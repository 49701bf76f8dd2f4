#include "wizard/installer_dlg.h"

#include <system_error>

#include "common/open_file.h"
#include "common/reports.h"
#include "common/run_state.h"
#include "common/server_list.h"
#include "install/install_worker.h"
#include "platform/host.h"
#include "platform/pause_gate.h"
#include "script/folder_check.h"
#include "script/script.h"

// Bound once during static initialisation: reads and writes through this name reach the run
// state's own field. Another file's static initialiser must not use it, since it may run earlier.
int& g_wizardStep = G_RunState().wizard.step;

namespace {
constexpr const char* kProgressStartCaption = "Initialising script engine...";
constexpr const char* kBadFolderText = "The path specified is not correct.";

// Why the folder check refused a folder, for the person who typed it.
std::string RefusalDetail(const std::string& folder) {
    if (!plat::DirectoryExists(folder))
        return "there is no such folder";
    return "it holds no " + plat::DisplayPath(g_files_exist) +
           ", the file that marks the game's folder";
}
}  // namespace

CInstallerDlg::CInstallerDlg(ui::WizardView& view) : m_view(view) {
    // One wizard per process; the step counter starts with it.
    g_wizardStep = kIntroStep;
}

CInstallerDlg::~CInstallerDlg() {
    // Only reached in tests: the program itself ends through the exit path with the wizard
    // still open. A paused worker is let go so that it can finish and be joined.
    plat::PauseGate::Instance().Resume();
    // Joined while the controls, the folder and the mutex still exist, because the worker uses
    // them through this object.
    JoinWorker();
}

void CInstallerDlg::DoModal() {
    m_view.RunWizard(*this);
}

// ---- preparing ------------------------------------------------------------------------------

void CInstallerDlg::OnPrepare() {
    {
        std::lock_guard<std::mutex> lock(m_threadMutex);
        m_installThread = nullptr;
    }
    m_view.SetTitle(g_misc_title);
    if (!g_scr2_file.empty()) {
        G_TakeFailureNote();
        std::unique_ptr<File> file = G_OpenFile(g_scr2_file.c_str(), File::modeRead);
        if (!file) {
            m_view.Notify(ui::Notice::TextFileMissing, g_mb_nofile,
                          {{"Licence missing", g_scr2_file, plat::CurrentDirectory(),
                            G_TakeFailureNote().Text()}});
            plat::ExitProcess(1);
        }
        std::string line;
        try {
            while (file->ReadString(line)) {
                m_view.AddLicenceLine(line);
                ++m_licenceLines;
            }
        } catch (const FileException&) {
            // What was read stays shown; a broken read ends the text there.
        }
        file->Abort();
    }
    ShowIntroScreen();
}

// ---- screens --------------------------------------------------------------------------------

void CInstallerDlg::ShowIntroScreen() {
    m_view.ShowIntro({g_scr1_intro});
}

void CInstallerDlg::ShowTextFileScreen() {
    m_view.ShowLicence({g_scr2_accept, g_scr2_reject});
}

void CInstallerDlg::ShowFolderScreen() {
    ui::FolderScreen screen;
    screen.intro = g_scr3_intro;
    screen.downloadText = g_scr3_check;
    screen.ftpText = g_scr3_check_ftp;
    screen.httpText = g_scr3_check_http;
    screen.servers = g_files_inetpaths.GetCount() != 0;
    screen.ftpServers = g_files_inetpaths.HasFtpServer();
    screen.httpServers = g_files_inetpaths.HasHttpServer();
    m_view.ShowFolder(screen);
}

void CInstallerDlg::ShowProgressScreen() {
    m_view.ShowProgress({g_creditLine, kProgressStartCaption});
}

void CInstallerDlg::FillDefaultFolder() {
    m_view.ProposeFolder(G_GetDefaultFolder());
}

bool CInstallerDlg::ReadInstallFolder() {
    m_installFolder = m_view.Folder();
    return G_CheckInstallFolder(m_installFolder);
}

// ---- navigation -----------------------------------------------------------------------------

void CInstallerDlg::OnNext() {
    OnNextClicked();
}

void CInstallerDlg::OnExit() {
    OnExitClicked();
}

void CInstallerDlg::OnNextClicked() {
    ++g_wizardStep;
    switch (g_wizardStep) {
        case kTextFileStep:
            FillDefaultFolder();
            if (m_licenceLines == 0) {
                // No licence to show: straight to the folder screen.
                ShowFolderScreen();
                ++g_wizardStep;
            } else {
                ShowTextFileScreen();
            }
            break;
        case kFolderStep:
            if (m_view.LicenceAccepted()) {
                ShowFolderScreen();
            } else {
                m_view.Notify(ui::Notice::LicenceRejected, g_mb_reject, {});
                plat::ExitProcess(0);
            }
            break;
        case kProgressStep:
            if (ReadInstallFolder()) {
                ShowProgressScreen();
                StartWorker();
            } else {
                m_view.Notify(ui::Notice::FolderRefused, kBadFolderText,
                              {{"Refused", m_installFolder, "", RefusalDetail(m_installFolder)}});
                --g_wizardStep;
            }
            break;
        case kFinalStep:
            plat::ExitProcess(0);
        default:
            break;
    }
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
    plat::PauseGate::Instance().Pass();
    return m_view.DownloadChoice().download;
}

int CInstallerDlg::ProtocolMask() {
    plat::PauseGate::Instance().Pass();
    const ui::Downloads choice = m_view.DownloadChoice();
    return (choice.ftp ? CServerList::kFtpBit : 0) | (choice.http ? CServerList::kHttpBit : 0);
}

ProgressLine CInstallerDlg::ItemLine() {
    return ProgressLine(&m_view, ui::Line::Item);
}

ProgressLine CInstallerDlg::OverallLine() {
    return ProgressLine(&m_view, ui::Line::Overall);
}

void CInstallerDlg::ShowOutcome(const ui::Outcome& outcome) {
    plat::PauseGate::Instance().Pass();
    // The run is over once its outcome is known: from here on Exit, Escape and the close box
    // end the program at once, never asking whether to stop an installation that has ended.
    WorkerEnded();
    m_view.ShowOutcome(outcome);
}

// ---- exit -----------------------------------------------------------------------------------

void CInstallerDlg::OnExitClicked() {
    plat::PauseGate& gate = plat::PauseGate::Instance();
    {
        // Closing the gate under the hand-over lock: either the worker has already cleared
        // m_installThread (and nothing is paused), or it stops at its next call to the view or
        // pause. The gate never touches the thread object, so a worker that ends meanwhile is
        // neither paused nor resumed.
        std::lock_guard<std::mutex> lock(m_threadMutex);
        if (m_installThread == nullptr)
            plat::ExitProcess(0);
        gate.Pause();
    }
    if (m_view.AskExit(g_mb_partial) == ui::ExitAnswer::Leave)
        plat::ExitProcess(0);
    gate.Resume();
}
