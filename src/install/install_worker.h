// The install worker: weighs the work, checks and fetches the required files, deletes, copies,
// removes the staged copies, makes the links and switches the dialog to its closing screen.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "ui/wizard_view.h"

class WorkerDialog;

// The worker thread's procedure; its argument is the dialog (a WorkerDialog). Every run ends in
// G_EndInstall.
unsigned InstallThreadProc(void* param);

// Shows how the run ended, with the script's closing text for it, on the closing screen and ends
// the calling worker thread.
[[noreturn]] void G_EndInstall(WorkerDialog* dlg, ui::OutcomeKind kind);

// The one worker thread of a run.
class InstallThread {
  public:
    // Starts the worker at once; throws std::system_error when no thread can be made.
    explicit InstallThread(WorkerDialog* dlg);
    ~InstallThread();
    void Join();
    bool Ended() const { return m_ended.load(); }

  private:
    std::atomic<bool> m_ended{false};
    std::thread m_thread;
};
