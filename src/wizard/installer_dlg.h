// The wizard dialog: five screens on one dialog, written against the control interface only.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "ui/controls.h"

class InstallThread;

// Counts the presses of Next; the new value selects what a press does.
extern int g_wizardStep;

class CInstallerDlg final : public ui::DialogEvents {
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

    // The worker's end: clears m_installThread (under the hand-over lock).
    void WorkerEnded();
    // True while a worker runs (for tests and the exit question).
    bool WorkerRunning();
    // Waits until the worker thread, if one was started, has ended (tests tear down with it).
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
    // Icon 128; the view shows it.
    int m_icon = 128;

    ui::DialogView& View() { return m_view; }

  private:
    void DoDataExchange();
    void StartWorker();

    ui::DialogView& m_view;
    std::mutex m_threadMutex;
    std::unique_ptr<InstallThread> m_worker;  // owns the thread object for the whole run
};
