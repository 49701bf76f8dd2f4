#include "app/linux/run_setup.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "app/linux/qt_module_loader.h"
#include "common/paths.h"
#include "common/run_state.h"
#include "download/download.h"
#include "platform/host.h"
#include "script/script.h"
#include "ui/terminal/terminal_view.h"
#include "ui/unattended/unattended_view.h"
#include "wizard/installer_app.h"

namespace q3app {
namespace {

// The usage after its first two lines, which name the program (Usage below).
constexpr const char* kUsageBody =
    "\n"
    "Installs the add-on that setup.ini (the program's name with \".ini\") describes.\n"
    "With a display it opens the wizard; in a terminal without one it runs the wizard there.\n"
    "\n"
    "  --unattended      install with no questions; progress goes to standard output,\n"
    "                    messages to standard error\n"
    "  --accept-licence  accept the licence the add-on shows (needed when it has one)\n"
    "  --folder DIR      install into DIR instead of the folder the wizard proposes\n"
    "  --no-download     fetch no missing file from the internet\n"
    "  --no-ftp          fetch none from FTP servers\n"
    "  --no-http         fetch none from HTTP servers\n"
    "  --help            show this text\n"
    "\n"
    "Exit codes: 0 installed, 1 the licence file is missing, 2 wrong usage, 3 the install\n"
    "script is unusable, 4 the licence was not accepted, 5 the folder was refused,\n"
    "6 a download failed, 7 a download broke off, 8 a copy failed, 130 interrupted.\n";

struct Options {
    bool unattended = false;
    bool help = false;
    ui::UnattendedChoices choices;
    bool choiceGiven = false;  // an option that only an unattended run takes
};

// The name the user ran: the self-extracting installer's file when its launcher started setup
// (app/linux/launcher.cpp), else setup.
std::string ShownName() {
    const char* name = std::getenv("Q3SETUP_LAUNCHED_AS");
    return name != nullptr && *name != '\0' ? name : "setup";
}

std::string Usage() {
    const std::string name = ShownName();
    return "usage: " + name +
           " [--unattended [--accept-licence] [--folder DIR] [--no-download] [--no-ftp]\n" +
           std::string(name.size() + 9, ' ') + "[--no-http]] [--help]\n" + kUsageBody;
}

[[noreturn]] void UsageError(const std::string& why) {
    std::fprintf(stderr, "%s: %s\n%s", ShownName().c_str(), why.c_str(), Usage().c_str());
    std::exit(exit_code::kUsage);
}

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--unattended") {
            o.unattended = true;
        } else if (a == "--help") {
            o.help = true;
        } else if (a == "--accept-licence") {
            o.choices.acceptLicence = true;
            o.choiceGiven = true;
        } else if (a == "--folder") {
            if (i + 1 >= argc)
                UsageError("--folder needs a folder");
            o.choices.folder = argv[++i];
            o.choiceGiven = true;
        } else if (a == "--no-download") {
            o.choices.download = false;
            o.choiceGiven = true;
        } else if (a == "--no-ftp") {
            o.choices.ftp = false;
            o.choiceGiven = true;
        } else if (a == "--no-http") {
            o.choices.http = false;
            o.choiceGiven = true;
        } else {
            UsageError("unknown option " + a);
        }
    }
    if (o.choiceGiven && !o.unattended && !o.help)
        UsageError("the install choices go with --unattended");
    return o;
}

bool Set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// What an interrupted run must not leave behind: the temporary files of a download (beside the
// program) and of a copy (beside the file it replaces). The worker is held still meanwhile.
void RemoveTemporaryFiles(const std::string& folder) {
    for (std::string name : g_files_install) {
        name = name.substr(0, name.find(','));
        if (name.empty())
            continue;
        std::error_code ignored;
        std::filesystem::remove(plat::NativePath(G_TempDownloadName(name)), ignored);
        if (!folder.empty())
            std::filesystem::remove(plat::NativePath(G_TempFileName(G_JoinPath(folder, name))),
                                    ignored);
    }
}

int EndCode(ui::UnattendedEnd end) {
    switch (end) {
        case ui::UnattendedEnd::ScriptUnusable:
            return exit_code::kScriptUnusable;
        case ui::UnattendedEnd::TextFileMissing:
            return exit_code::kTextFileMissing;
        case ui::UnattendedEnd::LicenceNotAccepted:
            return exit_code::kLicenceNotAccepted;
        case ui::UnattendedEnd::FolderRefused:
            return exit_code::kFolderRefused;
        case ui::UnattendedEnd::Interrupted:
            return exit_code::kInterrupted;
        case ui::UnattendedEnd::Finished:
            break;
    }
    switch (G_RunState().install.outcome) {
        case InstallOutcome::Installed:
            return exit_code::kInstalled;
        case InstallOutcome::DownloadFailed:
            return exit_code::kDownloadFailed;
        case InstallOutcome::DownloadBroken:
            return exit_code::kDownloadBroken;
        case InstallOutcome::CopyFailed:
        case InstallOutcome::None:
            break;
    }
    return exit_code::kCopyFailed;
}

int RunUnattended(const Options& options) {
    // SIGINT and SIGTERM go to one thread of their own (every thread started later inherits the
    // blocked set), which asks the view to stop the run.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    ui::UnattendedView* viewPtr = nullptr;
    ui::UnattendedView view(options.choices, stdout, stderr, [&viewPtr](ui::UnattendedEnd end) {
        if (end == ui::UnattendedEnd::Interrupted) {
            RemoveTemporaryFiles(viewPtr->SubmittedFolder());
            std::fprintf(stderr, "Interrupted: the installation was stopped.\n");
        }
        plat::ExitProcess(EndCode(end));
    });
    viewPtr = &view;
    std::thread([&view, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        view.Interrupt();
        // A second signal does not wait for the worker.
        sigwait(&stopSignals, &received);
        plat::ExitProcess(exit_code::kInterrupted);
    }).detach();

    CInstallerApp installer;
    installer.InitInstance(view);
    return 0;
}

// The wizard on the Qt view of setup-qt.so; false, with the reason, when it cannot be used.
bool RunQt(int argc, char** argv, std::string& why) {
    static int qtArgc;  // QApplication keeps a reference to it
    qtArgc = argc;
    return RunOnQtModule(
        qtArgc, argv,
        [](ui::DialogView& view, void*) {
            CInstallerApp installer;
            installer.InitInstance(view);
        },
        nullptr, why);
}

int RunTerminal() {
    ui::TerminalView view;
    // The wizard ends the process from inside; the terminal is given back first.
    plat::SetExitHook([&view](int) { view.Shutdown(); });
    CInstallerApp installer;
    installer.InitInstance(view);
    view.Shutdown();
    return 0;
}

}  // namespace

int RunSetup(int argc, char** argv) {
    // The command line is recorded before Qt takes its own options out of it; the script's name
    // comes from the program's name alone.
    plat::SetCommandLine(argc, argv);
    const Options options = ParseOptions(argc, argv);
    if (options.help) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    if (options.unattended)
        return RunUnattended(options);
    std::string qtMissing;
    if ((Set("DISPLAY") || Set("WAYLAND_DISPLAY")) && RunQt(argc, argv, qtMissing))
        return 0;
    const bool terminal = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
    const std::string name = ShownName();
    const char* n = name.c_str();
    if (!qtMissing.empty()) {
        if (terminal)
            std::fprintf(stderr, "%s: no Qt dialog (%s); the wizard runs in this terminal\n", n,
                         qtMissing.c_str());
        else
            std::fprintf(stderr,
                         "%s: no Qt dialog (%s) and no terminal; run \"%s --unattended\" to "
                         "install without questions (\"%s --help\" tells more)\n",
                         n, qtMissing.c_str(), n, n);
    }
    if (terminal)
        return RunTerminal();
    if (qtMissing.empty())
        std::fprintf(stderr,
                     "%s: no display and no terminal; run \"%s --unattended\" to install "
                     "without questions (\"%s --help\" tells more)\n",
                     n, n, n);
    return exit_code::kUsage;
}

}  // namespace q3app
