// q3_walk: runs the wizard on the Qt view, in this process, and walks it through a whole
// install the way a player would: clicks (QTest) on the real widgets, the game folder typed into
// the folder box when the wizard proposes another one. It saves a picture of every screen and,
// when the program ends, prints the outcome: the exit code, the closing text and what landed in
// the game folder. A tool for the demo and the tests, not part of the program.
//
// Usage: q3_walk [options] PROGRAM
//   PROGRAM          the program's path as it would be started (./setup reads ./setup.ini);
//                    run q3_walk in the folder the program would run in
//   --game FOLDER    the game folder to install into (typed when the proposal differs)
//   --screens DIR    where the five pictures go (screen1-intro.png ... screen5-done.png)
//   --menu DIR       where the start-menu links go (default: the user's start menu)
//   --pacing X       the program's fixed pauses times X (default 1: as the player sees them)
//   --timeout S      give up after S seconds (default 300)
//
// Exit status: 0 when the install finished (the closing text is the script's scr5_finished)
// and the program ended with code 0; 1 for any other outcome; 2 when the walk itself failed.
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "download/download.h"
#include "platform/host.h"
#include "script/script.h"
#include "ui/controls.h"
#include "ui/dialog/template_dialog.h"
#include "ui/qt/qt_view.h"
#include "wizard/installer_app.h"

namespace {

struct Options {
    std::string program;
    std::string game;
    std::string screens;
    std::string menu;
    double pacing = 1;
    int timeoutSeconds = 300;
};

[[noreturn]] void Usage(const char* why) {
    std::fprintf(stderr,
                 "q3_walk: %s\nusage: q3_walk [--game FOLDER] [--screens DIR] [--menu DIR] "
                 "[--pacing X] [--timeout S] PROGRAM\n",
                 why);
    std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                Usage(("missing value after " + a).c_str());
            return argv[++i];
        };
        if (a == "--game")
            o.game = value();
        else if (a == "--screens")
            o.screens = value();
        else if (a == "--menu")
            o.menu = value();
        else if (a == "--pacing")
            o.pacing = std::atof(value().c_str());
        else if (a == "--timeout")
            o.timeoutSeconds = std::atoi(value().c_str());
        else if (!a.empty() && a[0] == '-')
            Usage(("unknown option " + a).c_str());
        else if (o.program.empty())
            o.program = a;
        else
            Usage("one program only");
    }
    if (o.program.empty())
        Usage("no program named");
    return o;
}

std::string Join(const std::string& folder, const std::string& name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return plat::NativePath(path + name);
}

enum class Screen { None, Intro, TextFile, Folder, Progress, Final };

const char* ScreenName(Screen s) {
    switch (s) {
        case Screen::Intro:
            return "introduction";
        case Screen::TextFile:
            return "text file";
        case Screen::Folder:
            return "install folder";
        case Screen::Progress:
            return "progress";
        case Screen::Final:
            return "outcome";
        default:
            return "none";
    }
}

// Walks the dialog from a timer on the UI thread; the timer also runs inside message boxes.
class Walker {
  public:
    Walker(ui::QtView& view, const Options& options, std::function<void(const std::string&)> onFail)
        : m_view(view), m_options(options), m_onFail(std::move(onFail)) {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
    }

    void Start() {
        m_clock.start();
        m_timer.start();
    }

    // What the walk saw, printed when the program ends.
    std::vector<std::string> saved;
    std::vector<std::string> boxes;
    std::string proposed;
    std::string typed;
    std::string outcome;

  private:
    bool Shown(int id) { return m_view.IsVisible(id); }
    std::string Text(int id) { return m_view.GetText(id); }

    static bool IsOutcome(const std::string& text) {
        return text == g_scr5_finished || text == g_scr5_dlbroke || text == g_scr5_dlfail ||
               text == g_scr5_badcopy;
    }

    Screen Current() {
        if (!m_view.Window()->isVisible())
            return Screen::None;
        if (Text(ui::IDC_NEXT_BUTTON) == "Done" && Shown(ui::IDC_MESSAGE_LABEL) &&
            IsOutcome(Text(ui::IDC_MESSAGE_LABEL)))
            return Screen::Final;
        if (Shown(ui::IDC_ITEM_PROGRESS))
            return Screen::Progress;
        if (Shown(ui::IDC_FOLDER_EDIT))
            return Screen::Folder;
        if (Shown(ui::IDC_TEXTFILE_EDIT))
            return Screen::TextFile;
        if (Shown(ui::IDC_MESSAGE_LABEL) && Text(ui::IDC_NEXT_BUTTON) == "Next  ->")
            return Screen::Intro;
        return Screen::None;
    }

    void Save(const char* file) {
        if (m_options.screens.empty())
            return;
        const QImage shot = m_view.Window()->grab().toImage();
        const std::string path = Join(m_options.screens, file);
        if (!shot.save(QString::fromStdString(path), "PNG")) {
            Fail("cannot write " + path);
            return;
        }
        for (const std::string& s : saved)
            if (s == path)
                return;
        saved.push_back(path);
    }

    // The click comes after this round of the timer has returned: a click that opens a message
    // box runs the box's loop, and Qt fires no timer again while its own handler still runs.
    void Click(int id) {
        QWidget* w = m_view.Widget(id);
        QMetaObject::invokeMethod(
            w, [w] { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); },
            Qt::QueuedConnection);
    }

    void Fail(const std::string& why) {
        m_timer.stop();
        m_onFail(why);
    }

    void Tick() {
        if (m_clock.elapsed() > m_options.timeoutSeconds * 1000LL)
            Fail(std::string("timed out on the ") + ScreenName(m_last) + " screen");
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // A box the walk does not expect: note it and close it as the player would.
            // When the program goes on after it, the walk has failed.
            const std::string text = (box->windowTitle() + ": " + box->text()).toStdString();
            boxes.push_back(text);
            std::printf("message box: %s\n", text.c_str());
            m_failedBox = true;
            box->reject();
            return;
        }
        if (m_failedBox)
            Fail("the wizard stayed open after the box " + boxes.back());
        const Screen s = Current();
        if (s != m_last) {
            m_last = s;
            m_step = 0;
        }
        switch (s) {
            case Screen::None:
                break;
            case Screen::Intro:
                Save("screen1-intro.png");
                Click(ui::IDC_NEXT_BUTTON);
                break;
            case Screen::TextFile:
                if (m_step++ == 0) {
                    Click(ui::IDC_ACCEPT_RADIO);
                } else {
                    Save("screen2-licence.png");
                    Click(ui::IDC_NEXT_BUTTON);
                }
                break;
            case Screen::Folder:
                if (m_step++ == 0) {
                    proposed = Text(ui::IDC_FOLDER_EDIT);
                    if (!m_options.game.empty() && proposed != m_options.game) {
                        auto* edit = static_cast<QLineEdit*>(m_view.Widget(ui::IDC_FOLDER_EDIT));
                        edit->setFocus();
                        edit->selectAll();
                        QTest::keyClicks(edit, QString::fromStdString(m_options.game));
                        typed = Text(ui::IDC_FOLDER_EDIT);
                    }
                } else {
                    Save("screen3-folder.png");
                    Click(ui::IDC_NEXT_BUTTON);
                }
                break;
            case Screen::Progress: {
                // The most telling moment: a file just copied (its bar full, the overall bar on
                // its way), else a download, else whatever came first.
                const std::string item = Text(ui::IDC_ITEM_LABEL);
                int rank = 0;
                if (item.rfind("Copying ", 0) == 0 && m_view.GetPos(ui::IDC_ITEM_PROGRESS) > 0)
                    rank = 2;
                else if (item.rfind("Downloading ", 0) == 0 &&
                         item.find(" of ") != std::string::npos)
                    rank = 1;
                if (rank > m_progressRank) {
                    m_progressRank = rank;
                    Save("screen4-progress.png");
                }
                break;
            }
            case Screen::Final:
                // The worker's last call (the repaint) follows the text; give it a round.
                if (m_step++ == 0)
                    break;
                outcome = Text(ui::IDC_MESSAGE_LABEL);
                Save("screen5-done.png");
                m_timer.stop();
                Click(ui::IDC_NEXT_BUTTON);
                break;
        }
    }

    ui::QtView& m_view;
    const Options& m_options;
    QTimer m_timer;
    QElapsedTimer m_clock;
    Screen m_last = Screen::None;
    int m_step = 0;
    int m_progressRank = -1;
    std::function<void(const std::string&)> m_onFail;
    bool m_failedBox = false;

  public:
    bool FailedOnBox() const { return m_failedBox; }
};

off_t SizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

void Report(const Options& o, const Walker& walker, int code) {
    std::printf("exit code: %d\n", code);
    std::printf("outcome: %s\n", walker.outcome.empty() ? "(none)" : walker.outcome.c_str());
    std::printf("folder proposed: %s\n", walker.proposed.c_str());
    if (!walker.typed.empty())
        std::printf("folder typed: %s\n", walker.typed.c_str());
    const std::string game = walker.typed.empty() ? walker.proposed : walker.typed;
    for (const std::string& name : g_files_install) {
        const std::string path = Join(game, name);
        const off_t size = SizeOf(path);
        if (size >= 0)
            std::printf("installed: %s (%lld bytes)\n", path.c_str(), static_cast<long long>(size));
        else
            std::printf("not installed: %s\n", path.c_str());
    }
    for (const std::string& name : g_files_delete) {
        const std::string path = Join(game, name);
        std::printf("%s: %s\n", SizeOf(path) >= 0 ? "still there" : "absent", path.c_str());
    }
    std::string menu = o.menu;
    if (menu.empty()) {
        menu = plat::GetSpecialFolderPath(plat::CSIDL_COMMON_PROGRAMS);
        if (menu.empty())
            menu = plat::GetSpecialFolderPath(plat::CSIDL_PROGRAMS);
    }
    std::error_code ec;
    for (const std::string& line : g_files_create) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos)
            continue;
        std::string link = Join(menu, line.substr(comma + 1));
        const bool internet = line.rfind("http:", 0) == 0;
        if (!internet)
            link += ".desktop";
        else
            link += ".url";
        std::printf("%s: %s\n", std::filesystem::exists(link, ec) ? "link" : "no link",
                    link.c_str());
    }
    for (const std::string& s : walker.saved)
        std::printf("screen: %s\n", s.c_str());
    std::fflush(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    const char* programArgv[] = {options.program.c_str()};
    plat::SetCommandLine(1, programArgv);
    plat::SetPacing(options.pacing);
    if (!options.menu.empty()) {
        plat::SetSpecialFolderOverride(plat::CSIDL_COMMON_PROGRAMS, std::string());
        plat::SetSpecialFolderOverride(plat::CSIDL_PROGRAMS, options.menu);
    }
    if (!options.screens.empty() && !QDir().mkpath(QString::fromStdString(options.screens)))
        Usage("cannot make the screens folder");

    QApplication application(argc, argv);
    ui::QtView view;
    Walker* walked = nullptr;
    Walker walker(view, options, [&](const std::string& why) {
        std::fprintf(stderr, "q3_walk: %s\n", why.c_str());
        Report(options, *walked, -1);
        std::_Exit(2);
    });
    walked = &walker;
    plat::SetExitHook([&](int code) {
        Report(options, walker, code);
        const bool finished = !walker.FailedOnBox() && walker.outcome == g_scr5_finished;
        std::_Exit(walker.FailedOnBox() ? 2 : finished && code == 0 ? 0 : 1);
    });
    walker.Start();
    CInstallerApp installer;
    ui::TemplateDialog dialog(view);
    installer.InitInstance(dialog);
    std::fprintf(stderr, "q3_walk: the wizard's window closed without ending the program\n");
    return 2;
}
