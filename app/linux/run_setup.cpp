#include "app/linux/run_setup.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/linux/qt_module_loader.h"
#include "common/pauses.h"
#include "files/install_record.h"
#include "platform/host.h"
#include "ui/dialog/template_dialog.h"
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
    "                    messages and every failure's reason to standard error\n"
    "  --accept-licence  accept the licence the add-on shows (needed when it has one)\n"
    "  --folder DIR      install into DIR instead of the folder the wizard proposes\n"
    "  --no-download     fetch no missing file from the internet\n"
    "  --no-ftp          fetch none from FTP servers\n"
    "  --no-http         fetch none from HTTP servers\n"
    "  --uninstall       remove the add-on instead: the files it installed go, the game's own\n"
    "                    files it replaced or deleted come back (--folder names the game\n"
    "                    folder; with --unattended, no questions)\n"
    "  --log FILE        add the run's diagnostic reports (every failure, with the system's\n"
    "                    message) to FILE\n"
    "  --help            show this text\n"
    "\n"
    "Exit codes: 0 installed (or removed), 1 the licence file is missing, 2 wrong usage,\n"
    "3 the install script is unusable, 4 the licence was not accepted, 5 the folder was\n"
    "refused, 6 a download failed, 7 a download broke off, 8 a copy failed (or a file could\n"
    "not be removed or put back), 10 no install of the add-on to remove, 11 removed but\n"
    "files changed since the install were left in place, 130 interrupted.\n";

struct Options {
    bool unattended = false;
    bool uninstall = false;
    bool help = false;
    std::optional<std::string> log;  // the file the diagnostic reports go to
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
           std::string(name.size() + 9, ' ') +
           "[--no-http]] [--uninstall [--folder DIR]] [--log FILE] [--help]\n" + kUsageBody;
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
        } else if (a == "--uninstall") {
            o.uninstall = true;
        } else if (a == "--help") {
            o.help = true;
        } else if (a == "--log") {
            if (i + 1 >= argc)
                UsageError("--log needs a file");
            o.log = argv[++i];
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
    // A removal asks nothing but where; an install's other choices go with --unattended.
    const bool onlyFolder = o.choices.folder && !o.choices.acceptLicence && o.choices.download &&
                            o.choices.ftp && o.choices.http;
    if (o.uninstall && o.choiceGiven && !onlyFolder)
        UsageError("a removal takes no install choice but --folder");
    if (o.choiceGiven && !o.unattended && !o.help && !o.uninstall)
        UsageError("the install choices go with --unattended");
    return o;
}

// The folder of the running program when it is a copy kept in an install record (its record
// beside it), else empty.
std::string KeptProgramFolder() {
    std::string program = plat::RunningProgramFile();
    const size_t slash = program.rfind('/');
    if (slash == std::string::npos)
        return {};
    program.erase(slash);
    return plat::FileExists(program + "/" + InstallRecord::kJournalName) ? program : std::string();
}

// An empty variable counts as not set, so DISPLAY="" does not lead to a Qt attempt.
bool Set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// The diagnostic reports of the run, each followed by an empty line, into the file the person
// named; false when it cannot be opened.
bool LogReportsTo(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (file == nullptr)
        return false;
    plat::SetDebugSink([file](const std::string& report) {
        std::fprintf(file, "%s\n\n", report.c_str());
        std::fflush(file);
    });
    return true;
}

int NoticeCode(ui::Notice notice) {
    switch (notice) {
        case ui::Notice::ScriptUnusable:
            return exit_code::kScriptUnusable;
        case ui::Notice::TextFileMissing:
            return exit_code::kTextFileMissing;
        case ui::Notice::LicenceRejected:
            return exit_code::kLicenceNotAccepted;
        case ui::Notice::NothingToRemove:
            return exit_code::kNothingToRemove;
        case ui::Notice::FolderRefused:
            break;
    }
    return exit_code::kFolderRefused;
}

int OutcomeCode(ui::OutcomeKind outcome) {
    switch (outcome) {
        case ui::OutcomeKind::Installed:
        case ui::OutcomeKind::Removed:
            return exit_code::kInstalled;
        case ui::OutcomeKind::RemovedChangesKept:
            return exit_code::kRemovedChangesKept;
        case ui::OutcomeKind::DownloadFailed:
            return exit_code::kDownloadFailed;
        case ui::OutcomeKind::DownloadBroken:
            return exit_code::kDownloadBroken;
        case ui::OutcomeKind::CopyFailed:
        case ui::OutcomeKind::RemoveFailed:
            break;
    }
    return exit_code::kCopyFailed;
}

// An interrupted run ends here: the exit path removes the temporary files still open (the worker
// is held still meanwhile), so no installed file is left half-written.
// What the run does: the installation, or the removal of an installed add-on.
const char* g_work = "installation";

[[noreturn]] void EndInterrupted() {
    std::fprintf(stderr, "Interrupted: the %s was stopped.\n", g_work);
    plat::ExitProcess(exit_code::kInterrupted);
}

// SIGINT and SIGTERM go to one thread of their own, which calls stop; a second signal ends the
// program at once. Called before any other thread starts: they all inherit the blocked set.
void StopOnSignals(std::function<void()> stop) {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::thread([stop = std::move(stop), stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        stop();
        sigwait(&stopSignals, &received);
        plat::ExitProcess(exit_code::kInterrupted);
    }).detach();
}

// What the run does on its view: the install, or the removal of an installed add-on.
void RunWizard(ui::WizardView& view, const Options& options) {
    CInstallerApp installer;
    if (options.uninstall)
        installer.InitUninstall(view, options.choices.folder.value_or(std::string()));
    else
        installer.InitInstance(view);
}

// Nobody watches an unattended run: it holds none of the pauses that keep a caption still to be
// read (the dialogs and the terminal keep them).
int RunUnattended(const Options& options) {
    G_SetPauseBudget(0);
    ui::UnattendedView view(options.choices, stdout, stderr, [](const ui::UnattendedEnd& end) {
        switch (end.kind) {
            case ui::UnattendedEnd::Kind::Notice:
                plat::ExitProcess(NoticeCode(end.notice));
            case ui::UnattendedEnd::Kind::Outcome:
                plat::ExitProcess(OutcomeCode(end.outcome));
            case ui::UnattendedEnd::Kind::Interrupted:
                break;
        }
        EndInterrupted();
    });
    StopOnSignals([&view] { view.Interrupt(); });
    RunWizard(view, options);
    return 0;
}

// The wizard on the Qt view of setup-qt.so; false, with the reason, when it cannot be used.
bool RunQt(int argc, char** argv, const Options& options, std::string& why) {
    static int qtArgc;  // QApplication keeps a reference to it
    qtArgc = argc;
    return RunOnQtModule(
        qtArgc, argv,
        [](ui::DialogView& view, void* context) {
            ui::TemplateDialog dialog(view);
            RunWizard(dialog, *static_cast<const Options*>(context));
        },
        const_cast<Options*>(&options), why);
}

int RunTerminal(const Options& options) {
    ui::TerminalView view([&view] {
        view.Shutdown();
        EndInterrupted();
    });
    // The wizard ends the process from inside; the terminal is given back first.
    plat::SetExitHook([&view](int) { view.Shutdown(); });
    StopOnSignals([&view] { view.Interrupt(); });
    RunWizard(view, options);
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
    if (options.log && !LogReportsTo(*options.log)) {
        std::fprintf(stderr, "%s: the log %s cannot be written: %s\n", ShownName().c_str(),
                     options.log->c_str(), std::strerror(errno));
        return exit_code::kUsage;
    }
    if (options.uninstall) {
        g_work = "removal";
        // The record's copy of the program works in its record's folder, where its script is.
        const std::string kept = KeptProgramFolder();
        if (!kept.empty() && ::chdir(kept.c_str()) != 0)
            return exit_code::kNothingToRemove;
    }
    if (options.unattended)
        return RunUnattended(options);
    std::string qtMissing;
    if ((Set("DISPLAY") || Set("WAYLAND_DISPLAY")) && RunQt(argc, argv, options, qtMissing))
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
        return RunTerminal(options);
    if (qtMissing.empty())
        std::fprintf(stderr,
                     "%s: no display and no terminal; run \"%s --unattended\" to install "
                     "without questions (\"%s --help\" tells more)\n",
                     n, n, n);
    return exit_code::kUsage;
}

}  // namespace q3app
