/*
 * Drives the removal wizard through three steps: the question, the removal and its outcome.
 * RunWizard hands this object to the view as its event handler, and the first Next starts a worker
 * thread that runs the removal and then shows the result. m_threadMutex guards m_working between
 * the two threads, and the process-wide PauseGate holds the worker still while the exit question
 * is open. The process ends from inside OnNext or OnExit.
 */
#include "wizard/uninstall_dlg.h"

#include <utility>

#include "common/paths.h"
#include "common/progress_line.h"
#include "platform/host.h"
#include "platform/pause_gate.h"

namespace {

constexpr const char* kStartCaption = "Reading the install record...";
constexpr const char* kStopQuestion =
    "The removal is not finished. Stop it now?\n\nNothing is lost: run the removal again later to "
    "finish it.";
// The files left in place that the closing text names; the rest are counted.
constexpr size_t kMostNamed = 8;

}  // namespace

CUninstallDlg::CUninstallDlg(ui::WizardView& view, std::string recordFolder, RecordData record)
    : m_view(view), m_recordFolder(std::move(recordFolder)), m_record(std::move(record)) {}

CUninstallDlg::~CUninstallDlg() {
    // Only reached in tests: the program ends through the exit path with the wizard still open.
    plat::PauseGate::Instance().Resume();
    // Destroying a std::thread that is still joinable calls std::terminate, so the worker is
    // joined here. The gate is opened first because a worker held at it would never end.
    if (m_worker.joinable())
        m_worker.join();
}

void CUninstallDlg::DoModal() {
    m_view.RunWizard(*this);
}

void CUninstallDlg::OnPrepare() {
    m_view.SetTitle("Remove " + m_record.title);
    m_view.ShowIntro(
        {"This removes " + m_record.title + " from " + plat::DisplayPath(m_record.gameFolder) +
         ": the files it installed go, and the game's own files that it replaced or deleted come "
         "back. Files changed since the add-on was installed are left as they are.\n\nPress "
         "Next to remove it, or Exit to keep it."});
}

void CUninstallDlg::OnNext() {
    switch (m_step) {
        case Step::Question: {
            m_step = Step::Removing;
            m_view.ShowProgress({"", kStartCaption});
            // The flag and the thread are set under one lock, so Work cannot clear m_working
            // before m_worker has been assigned.
            std::lock_guard<std::mutex> lock(m_threadMutex);
            m_working = true;
            m_worker = std::thread([this] { Work(); });
            break;
        }
        case Step::Removing:
            break;  // Next is not offered while the removal runs
        case Step::Done:
            plat::ExitProcess(0);
    }
}

void CUninstallDlg::OnExit() {
    plat::PauseGate& gate = plat::PauseGate::Instance();
    {
        // As the install's Exit: the worker stops at its next call to the view while asked.
        std::lock_guard<std::mutex> lock(m_threadMutex);
        // With no removal running there is nothing to ask. The lock covers this check and the
        // pause together, so Work cannot clear the flag between them.
        if (!m_working)
            plat::ExitProcess(0);
        gate.Pause();
    }
    if (m_view.AskExit(kStopQuestion) == ui::ExitAnswer::Leave)
        plat::ExitProcess(0);
    gate.Resume();
}

void CUninstallDlg::Work() {
    ProgressLine item(&m_view, ui::Line::Item);
    ProgressLine overall(&m_view, ui::Line::Overall);
    // Runs without the mutex, so that OnExit can take it at any time during the removal.
    const UninstallResult result = G_UninstallFromRecord(m_recordFolder, &item, &overall);
    ui::Outcome outcome;
    outcome.kind = result.kind;
    outcome.text = OutcomeText(m_record.title, m_record.gameFolder, result);
    outcome.reasons = result.reasons;
    plat::PauseGate::Instance().Pass();
    {
        std::lock_guard<std::mutex> lock(m_threadMutex);
        // Both change before the outcome is shown: once the closing screen is up, Next ends the
        // process and Exit no longer asks.
        m_working = false;
        m_step = Step::Done;
    }
    m_view.ShowOutcome(outcome);
}

std::string CUninstallDlg::OutcomeText(const std::string& title, const std::string& folder,
                                       const UninstallResult& result) {
    const std::string where = plat::DisplayPath(folder);
    std::string text;
    switch (result.kind) {
        case ui::OutcomeKind::RemoveFailed:
            text = title + " could not be removed completely from " + where +
                   ". Nothing was lost: run the removal again to finish it.";
            break;
        case ui::OutcomeKind::RemovedChangesKept:
            text = title + " is removed from " + where +
                   ", but these files changed since it was installed and are left as they are "
                   "(the game's own versions of them stay in the install record):";
            {
                size_t named = 0, kept = 0;
                for (const ui::FailureReason& r : result.reasons) {
                    // Reasons of another sort are neither listed nor counted here.
                    if (r.what != "Kept")
                        continue;
                    if (++kept <= kMostNamed)
                        text += "\n  " + plat::DisplayPath(r.file);
                    // Ends as the total, not as the number of names printed. With 11 kept files,
                    // eight are listed and the last line says "and 3 more"; with 8 there is no
                    // such line.
                    named = kept;
                }
                if (named > kMostNamed)
                    text += "\n  and " + std::to_string(named - kMostNamed) + " more";
            }
            break;
        default:
            text = title + " is removed from " + where + ".";
            break;
    }
    // Added to every outcome, so a removal that failed part of the way also tells how far it got.
    text += "\n\nFiles and links removed: " + std::to_string(result.removed) +
            ". Files of the game put back: " + std::to_string(result.restored) + ".";
    return text;
}
