/*
 * Runs the installer inside the test process, one run for each ProgramRun. The constructor writes
 * the script and sets hooks and overrides, a Start method launches Run on m_ui, and the test
 * thread then clicks and waits. The exit hook throws ExitCalled, which turns a program exit into
 * an ordinary end of the thread; Run stores the result under m_mutex for WaitExit. Hooks,
 * overrides and run state belong to the whole process, so only one ProgramRun may be alive at a
 * time.
 */
#include "support/wizard_harness.h"

#include "common/run_state.h"

#include <chrono>

#include "download/download.h"
#include "files/shortcuts.h"
#include "platform/host.h"
#include "platform/pause_gate.h"
#include "script/folder_check.h"
#include "ui/dialog/template_dialog.h"
#include "wizard/installer_app.h"

namespace wizard_test {

// Fixes the order of the sections, which the map would otherwise give alphabetically. A key absent
// from this list does not reach the script.
static const char* const kOrder[] = {
    "misc_title",      "scr1_intro",    "scr2_file",      "scr2_accept",     "scr2_reject",
    "scr3_intro",      "scr3_check",    "scr3_check_ftp", "scr3_check_http", "scr5_dlbroke",
    "scr5_dlfail",     "scr5_finished", "scr5_badcopy",   "mb_nofile",       "mb_reject",
    "mb_partial",      "files_exist",   "files_install",  "files_delete",    "files_localpaths",
    "files_inetpaths", "files_create"};

// The default script installs and deletes nothing. It names licence.txt, which the harness does
// not write: a test supplies the file or empties scr2_file.
std::map<std::string, std::string> DefaultSections() {
    return {
        {"misc_title", "Test Add-on Setup"},
        {"scr1_intro", "Welcome to the test add-on."},
        {"scr2_file", "licence.txt"},
        {"scr2_accept", "I accept"},
        {"scr2_reject", "I do not accept"},
        {"scr3_intro", "Choose your Quake3 folder."},
        {"scr3_check", "Fetch missing files"},
        {"scr3_check_ftp", "from FTP servers"},
        {"scr3_check_http", "from HTTP servers"},
        {"scr5_dlbroke", "The download broke off."},
        {"scr5_dlfail", "A file could not be fetched."},
        {"scr5_finished", "All done."},
        {"scr5_badcopy", "A file could not be copied."},
        {"mb_nofile", "The licence file is missing."},
        {"mb_reject", "You did not accept."},
        {"mb_partial", "Stop the installation?"},
        {"files_exist", "baseq3\\pak0.pk3"},
        {"files_install", ""},
        {"files_delete", ""},
        {"files_localpaths", "Quake3"},
        {"files_inetpaths", ""},
        {"files_create", ""},
    };
}

// An erased section disappears altogether, while an empty one keeps its header: files_delete set
// to "" becomes "[files_delete]\r\n\r\n".
std::string ScriptText(const std::map<std::string, std::string>& sections) {
    std::string text;
    for (const char* key : kOrder) {
        auto it = sections.find(key);
        if (it == sections.end())
            continue;
        text += std::string("[") + key + "]\r\n" + it->second + "\r\n";
    }
    return text;
}

ProgramRun::ProgramRun(testing_support::ScratchDir& dir,
                       const std::map<std::string, std::string>& sections) {
    testing_support::WriteFile(dir / "setup.ini", ScriptText(sections));
    const char* argv[] = {"./setup"};
    plat::SetCommandLine(1, argv);
    plat::SetDriveTypeOverride([](const std::string&) { return plat::DriveType::NoRootDir; });
    plat::SetSpecialFolderOverride(plat::CSIDL_COMMON_PROGRAMS, std::string());
    plat::SetSpecialFolderOverride(plat::CSIDL_PROGRAMS, dir / "menu");
    G_ResetRunState();
    // The test's own hook runs first, with the program's stack still intact. Only Run catches
    // ExitCalled, so the exit has to be called on the UI thread. m_onExit is read at that moment,
    // so OnExit may be called after construction.
    plat::SetExitHook([this](int code) {
        if (m_onExit)
            m_onExit(code);
        throw ExitCalled{code};
    });
}

ProgramRun::~ProgramRun() {
    // The thread uses the view, the hooks and this object's mutex, so it must be joined before any
    // of them goes. It is not joinable when no Start method was called.
    if (m_ui.joinable()) {
        view.Close();  // a program still on a screen leaves its loop after the queued clicks
        m_ui.join();
    }
    plat::SetExitHook(nullptr);
    plat::SetDriveTypeOverride(nullptr);
    plat::SetSpecialFolderOverride(plat::CSIDL_COMMON_PROGRAMS, std::nullopt);
    plat::SetSpecialFolderOverride(plat::CSIDL_PROGRAMS, std::nullopt);
    G_ResetRunState();
    // Opens the gate for the next run, in case this one ended while paused.
    plat::PauseGate::Instance().Resume();
}

void ProgramRun::Start() {
    m_ui = std::thread([this] {
        // The dialog is built, used and destroyed on the UI thread.
        ui::TemplateDialog dialog(view);
        Run(dialog);
    });
}

void ProgramRun::Start(ui::WizardView& wizardView) {
    // The view is held by reference and must stay alive until the program has ended.
    m_ui = std::thread([this, &wizardView] { Run(wizardView); });
}

void ProgramRun::StartUninstall(const std::string& folder) {
    // The folder is copied, because the caller's string may be gone before the thread reads it.
    m_ui = std::thread([this, folder] {
        ui::TemplateDialog dialog(view);
        Run(dialog, folder);
    });
}

void ProgramRun::Run(ui::WizardView& wizardView, const std::optional<std::string>& uninstallFrom) {
    std::optional<int> code;
    try {
        // The app lives inside the try block, so it is already destroyed when m_finished tells the
        // waiting test.
        CInstallerApp app;
        if (uninstallFrom)
            app.InitUninstall(wizardView, *uninstallFrom);
        else
            app.InitInstance(wizardView);
    } catch (const ExitCalled& e) {
        code = e.code;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_code = code;
    m_finished = true;
    m_done.notify_all();
}

bool ProgramRun::StartOnFirstScreen() {
    Start();
    return WaitFor(
        [](ui::HeadlessView& v) { return v.GetText(ui::IDC_NEXT_BUTTON) == "Next  ->"; });
}

std::optional<int> ProgramRun::WaitExit(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate covers a program that ended before the wait began, and wake-ups without cause.
    // The result is also nullopt when the program returned without calling exit.
    m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_finished; });
    return m_code;
}

bool ProgramRun::WaitFor(const std::function<bool(ui::HeadlessView&)>& pred, int timeoutMs) {
    // Idleness is tested first, so pred does not judge a screen that still has clicks to handle.
    return view.WaitFor([&pred](ui::HeadlessView& v) { return v.UiIdle() && pred(v); }, timeoutMs);
}

void ProgramRun::AnswerExitQuestion(int answer, std::function<void(bool held)> whileHeld) {
    view.OnMessageBox([answer, whileHeld = std::move(whileHeld)](
                          const ui::MessageRecord& box) -> std::optional<int> {
        // Other boxes are passed over with nullopt, which leaves them without an answer from here.
        if (box.caption != "Alert")
            return std::nullopt;
        // While the box is open the worker reaches the gate and waits there.
        plat::PauseGate& gate = plat::PauseGate::Instance();
        // Waits at most 500 times 10 ms, about 5 seconds. If no worker arrives, whileHeld is told
        // false and the question is still answered.
        for (int i = 0; i < 500 && gate.Waiting() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        whileHeld(gate.Waiting() == 1);
        return answer;
    });
}

bool ProgramRun::WaitOutcome(int timeoutMs) {
    // The worker's last change to the dialog is the outcome text, after Done was enabled.
    return view.WaitFor(
        [](ui::HeadlessView& v) {
            // "Done" alone would be too early, as the outcome text follows it; the last logged
            // change must be to the message label.
            auto log = v.TextLog();
            return v.GetText(ui::IDC_NEXT_BUTTON) == "Done" && !log.empty() &&
                   log.back().id == ui::IDC_MESSAGE_LABEL;
        },
        timeoutMs);
}

}  // namespace wizard_test
