// The removal of an installed add-on as a wizard on the same views as the install: a question
// (the introduction screen), its progress, and its outcome with what was removed and put back.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "files/install_record.h"
#include "install/uninstall_run.h"
#include "ui/wizard_view.h"

class CUninstallDlg final : public ui::WizardEvents {
  public:
    // The record of the add-on to remove, read from recordFolder.
    CUninstallDlg(ui::WizardView& view, std::string recordFolder, RecordData record);
    ~CUninstallDlg() override;
    CUninstallDlg(const CUninstallDlg&) = delete;
    CUninstallDlg& operator=(const CUninstallDlg&) = delete;

    // Runs the wizard modally; it ends the process from inside.
    void DoModal();

    void OnPrepare() override;
    void OnNext() override;
    void OnExit() override;

    // The closing text of a removal of title from folder with its result.
    static std::string OutcomeText(const std::string& title, const std::string& folder,
                                   const UninstallResult& result);

  private:
    enum class Step { Question, Removing, Done };
    void Work();

    ui::WizardView& m_view;
    std::string m_recordFolder;
    RecordData m_record;
    Step m_step = Step::Question;
    std::mutex m_threadMutex;
    bool m_working = false;  // the worker runs and has not shown the outcome yet
    std::thread m_worker;
};
