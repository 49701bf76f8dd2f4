// Runs the whole program on the headless view: InitInstance on a UI thread of its own, the test
// thread clicking and watching, the exit code caught through the exit hook.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "ui/headless/headless_view.h"
#include "ui/wizard_view.h"

namespace wizard_test {

// The sections of a small, complete install script; tests change what they need.
std::map<std::string, std::string> DefaultSections();
// The script text, sections in the given order (all 22 unless one was erased).
std::string ScriptText(const std::map<std::string, std::string>& sections);

struct ExitCalled {
    int code;
};

class ProgramRun {
  public:
    // Writes setup.ini into the current directory (the scratch folder), points the program's
    // command line at ./setup, fakes a machine with no drives and redirects the start menu
    // into the scratch folder.
    ProgramRun(testing_support::ScratchDir& dir,
               const std::map<std::string, std::string>& sections);
    ~ProgramRun();

    // Starts InitInstance on the UI thread, with the headless dialog as the wizard's view.
    void Start();
    // The same with a view of the test's own (the headless dialog stays unused).
    void Start(ui::WizardView& wizardView);
    // Starts the removal of the script's add-on from folder (InitUninstall) on the headless
    // dialog.
    void StartUninstall(const std::string& folder);
    // Starts the program and waits for its first screen (Next reads "Next  ->").
    bool StartOnFirstScreen();
    // Waits for the program to end; the exit code, or nullopt when it did not end in time.
    std::optional<int> WaitExit(int timeoutMs = 20000);
    // Waits until every click so far has been handled and pred holds.
    bool WaitFor(const std::function<bool(ui::HeadlessView&)>& pred, int timeoutMs = 20000);
    // Waits until the worker has shown its outcome on the closing screen.
    bool WaitOutcome(int timeoutMs = 20000);
    // Answers the Exit question ("Alert") with answer once the worker waits at the pause gate;
    // whileHeld runs on the UI thread just before, told whether the worker stood still there.
    void AnswerExitQuestion(int answer, std::function<void(bool held)> whileHeld);
    // Called on the UI thread when the program ends, before the stack unwinds.
    void OnExit(std::function<void(int)> hook) { m_onExit = std::move(hook); }

    ui::HeadlessView view;

    // Screen checks.
    bool Shown(int id) { return view.IsVisible(id); }
    std::string Text(int id) { return view.GetText(id); }

  private:
    void Run(ui::WizardView& wizardView, const std::optional<std::string>& uninstallFrom = {});

    std::thread m_ui;
    std::optional<int> m_code;
    std::function<void(int)> m_onExit;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
};

}  // namespace wizard_test
