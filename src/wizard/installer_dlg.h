// The wizard: five screens, the Next button that walks them, Exit, and the install worker's
// start and end, written against the wizard's view (ui/wizard_view.h) only.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "install/worker_dialog.h"
#include "ui/wizard_view.h"

class InstallThread;

// Counts the presses of Next (it lives in the run state); the new value names the screen the
// press leads to and so selects what the press does.
extern int& g_wizardStep;

// The values of g_wizardStep: the screen the wizard is on, in the order Next walks them.
enum WizardStep : int {
    kIntroStep = 0,     // screen 1, the introduction
    kTextFileStep = 1,  // screen 2, the text file to accept or reject
    kFolderStep = 2,    // screen 3, the game folder and the download choices
    kProgressStep = 3,  // screen 4, the installation in progress
    kFinalStep = 4,     // screen 5, the outcome
};

class CInstallerDlg final : public ui::WizardEvents, public WorkerDialog {
  public:
    explicit CInstallerDlg(ui::WizardView& view);
    ~CInstallerDlg() override;
    CInstallerDlg(const CInstallerDlg&) = delete;
    CInstallerDlg& operator=(const CInstallerDlg&) = delete;

    // Runs the wizard modally; the wizard ends the process from inside.
    void DoModal();

    // ---- the person's decisions, from the view ----
    void OnPrepare() override;
    void OnNext() override;
    void OnExit() override;

    // ---- what the install worker sees ----
    const std::string& InstallFolder() const override { return m_installFolder; }
    bool DownloadChecked() override;
    int ProtocolMask() override;
    ProgressLine ItemLine() override;
    ProgressLine OverallLine() override;
    void ShowOutcome(const ui::Outcome& outcome) override;

  private:
    // ---- screens ----
    void ShowIntroScreen();
    void ShowTextFileScreen();
    void ShowFolderScreen();
    void ShowProgressScreen();
    void FillDefaultFolder();
    bool ReadInstallFolder();

    // ---- handlers ----
    void OnNextClicked();
    void OnExitClicked();

    // ---- the worker ----
    void StartWorker();
    // The worker's end: clears m_installThread (under the hand-over lock).
    void WorkerEnded();
    // Waits until the worker thread, if one was started, has ended.
    void JoinWorker();

    ui::WizardView& m_view;
    // The lines of the licence handed to the view; none means there is no licence screen.
    int m_licenceLines = 0;
    // The install folder, written before the worker starts; the worker only reads it.
    std::string m_installFolder;
    // The running worker, null when none runs. Guarded by m_threadMutex: the worker clears it
    // at its end, the UI thread reads it when the person wants to leave.
    InstallThread* m_installThread = nullptr;

    std::mutex m_threadMutex;
    std::unique_ptr<InstallThread> m_worker;  // owns the thread object for the whole run
};
