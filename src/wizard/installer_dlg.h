// The wizard dialog: five screens on one dialog, written against the control interface only.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "install/worker_dialog.h"
#include "ui/controls.h"

class InstallThread;

// Counts the presses of Next (it lives in the run state); the new value names the screen the
// press leads to and so selects what the press does.
extern int& g_wizardStep;

// The values of g_wizardStep: the screen the dialog is on, in the order Next walks them.
enum WizardStep : int {
    kIntroStep = 0,     // screen 1, the introduction
    kTextFileStep = 1,  // screen 2, the text file to accept or reject
    kFolderStep = 2,    // screen 3, the game folder and the download choices
    kProgressStep = 3,  // screen 4, the installation in progress
    kFinalStep = 4,     // screen 5, the outcome
};

class CInstallerDlg final : public ui::DialogEvents, public WorkerDialog {
  public:
    explicit CInstallerDlg(ui::DialogView& view);
    ~CInstallerDlg() override;
    CInstallerDlg(const CInstallerDlg&) = delete;
    CInstallerDlg& operator=(const CInstallerDlg&) = delete;

    // Runs the dialog modally; the wizard ends the process from inside.
    void DoModal();

    // ---- events from the view ----
    void OnInitDialog() override;
    void OnCommand(int id) override;
    void OnCancel() override;

    // ---- what the install worker sees ----
    const std::string& InstallFolder() const override { return m_installFolder; }
    bool DownloadChecked() override;
    int ProtocolMask() override;
    ProgressLine ItemLine() override;
    ProgressLine OverallLine() override;
    void ShowOutcome(const std::string& outcome) override;

  private:
    void DoDataExchange();

    // ---- screens ----
    void ShowIntroScreen(bool show);
    void ShowTextFileScreen(bool show);
    void ShowFolderScreen(bool show);
    void ShowProgressScreen(bool show);
    void ShowFinalScreen();
    // A null caption leaves the caption as it is.
    void SetNextButton(const char* caption, bool enable);
    void SetExitButton(const char* caption, bool enable);
    void FillDefaultFolder();
    bool ReadInstallFolder();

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

    // ---- the worker ----
    void StartWorker();
    // The worker's end: clears m_installThread (under the hand-over lock).
    void WorkerEnded();
    // Waits until the worker thread, if one was started, has ended.
    void JoinWorker();

    // Control members, in declaration order.
    ui::Control m_httpCheck;
    ui::Control m_ftpCheck;
    ui::Control m_exitButton;
    ui::Control m_itemLabel;
    ui::Control m_overallLabel;
    ui::Control m_itemProgress;
    ui::Control m_overallProgress;
    ui::Control m_creditLabel;
    ui::Control m_downloadCheck;
    ui::Control m_browseButton;
    ui::Control m_folderGroup;
    ui::Control m_folderEdit;
    ui::Control m_folderIntroLabel;
    ui::Control m_sidePicture;
    ui::Control m_nextButton;
    ui::Control m_rejectRadio;
    ui::Control m_acceptRadio;
    ui::Control m_textFileEdit;
    ui::Control m_choiceGroup;
    ui::Control m_messageLabel;
    ui::Control m_bannerPicture;
    ui::Control m_messageGroup;

    // The install folder, written before the worker starts; the worker only reads it.
    std::string m_installFolder;
    // The running worker, null when none runs. Guarded by m_threadMutex: the worker clears it
    // at its end, the UI thread reads it when the user wants to leave.
    InstallThread* m_installThread = nullptr;

    ui::DialogView& m_view;
    std::mutex m_threadMutex;
    std::unique_ptr<InstallThread> m_worker;  // owns the thread object for the whole run
};
