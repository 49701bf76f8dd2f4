// The Linux program run unattended, as a provisioning script runs it: the real `setup` (and its
// test build, which only sets the local servers' ports and the pacing) as a process of its own
// in a copy of the example add-on, each way out with its exit code, its output line by line,
// and an interruption during a slow download.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/example_addon.h"
#include "support/program.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string& kExample = ExampleAddon::ExampleFolder();
const std::string& kServerFiles = ExampleAddon::ServerFilesFolder();
const std::string kReadme = "q3setup-demo-readme.txt";
const std::string kMotd = "q3setup-demo-motd.txt";

const std::vector<std::string> kOutcomeInstalled = {
    "The add-on is installed.", "",
    "Start a server with it:  openarena-server +exec q3setup-demo.cfg"};

// Every file below a folder with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[fs::relative(e.path(), folder).string()] = ReadFile(e.path().string());
    return files;
}

// Every temporary file ("~name.tmp") below a folder.
std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.front() == '~' && e.path().extension() == ".tmp")
            found.push_back(e.path().string());
    }
    return found;
}

class Unattended : public ::testing::Test, public ExampleAddon {
  public:
    const std::string& Addon() const { return addon; }
    const std::string& GameFolder() const { return game; }
    const std::string& HttpRoot() const { return http.Root(); }
    const std::string& FtpRoot() const { return ftp.Root(); }
    template <class Server>
    static std::string Port(const Server& server) {
        return std::to_string(server.Port());
    }
    void RouteHttp(const std::string& path, const std::string& behaviour) {
        http.Route(path, behaviour);
    }

  protected:
    void SetUp() override {
        WriteFile(game + "/baseoa/pak0.pk3", "stand-in for the game data\n");
        UseProgram(Q3_SETUP);
        // The real program makes no links in a test: they would land in this machine's start
        // menu. The test build puts them below the scratch folder.
        SetSection("files_create", {});
        ListOnlyTheGameFolder();
    }

    // The program beside setup.ini under the name `setup`, as an add-on ships it.
    void UseProgram(const std::string& program) {
        fs::remove(addon + "/setup");
        fs::create_symlink(program, addon + "/setup");
    }

    // The real program with the options given.
    ProgramRun Setup(std::vector<std::string> options,
                     std::function<void(pid_t, const std::string&)> onOutput = nullptr) {
        std::vector<std::string> argv{"./setup"};
        argv.insert(argv.end(), options.begin(), options.end());
        return RunProgram({argv, addon, {}, {"DISPLAY", "WAYLAND_DISPLAY"}, false, 120, onOutput});
    }

    // The test build with the local servers' ports and no pauses, then the options given.
    ProgramRun SetupTest(std::vector<std::string> options,
                         std::function<void(pid_t, const std::string&)> onOutput = nullptr) {
        UseProgram(Q3_SETUP_TEST);
        std::vector<std::string> all = TestBuildOptions();
        all.insert(all.end(), options.begin(), options.end());
        return Setup(all, onOutput);
    }

    // The game folder as SetUp left it.
    void ExpectGameUntouched() {
        EXPECT_EQ(Snapshot(game), (std::map<std::string, std::string>{
                                      {"baseoa/pak0.pk3", "stand-in for the game data\n"},
                                      {"baseoa/q3setup-demo-old.cfg", "// old\n"}}));
    }
};

// ---- installed ----------------------------------------------------------------------------------

TEST_F(Unattended, InstallsTheExampleAddonWithFilesFromBothServersLineByLine) {
    const ProgramRun run = SetupTest({"--unattended", "--accept-licence", "--folder", game + "/"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = run.OutLines();
    // What the worker says, one line per caption change, in the order it says it.
    const std::vector<std::string> expected = {
        "Q3 Setup demo add-on for OpenArena",
        "Folder: " + game + "/",
        "Initialising script engine...",
        "Initialising script engine ...",
        "Compiling run-time directives ...",
        "Checking for required files ...",
        "Checking for required files...",
        "Checking " + kReadme,
        "Downloading required files...",
        "Retrieving server information ... ",
        "Contacting 127.0.0.1",
        "Retrieving info on " + kReadme,
        "Downloading " + kReadme,
        "Downloading " + kReadme + " - 270 of 270 bytes",
        "Checking for required files...",
        "Checking " + kMotd,
        "Downloading required files...",
        "Retrieving server information ... ",
    };
    ASSERT_GE(lines.size(), expected.size()) << run.out;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1 << "\n" << run.out;
    ASSERT_GE(lines.size(), kOutcomeInstalled.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()), kOutcomeInstalled) << run.out;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
        EXPECT_EQ(line.find('\\'), std::string::npos) << "a path shown with backslashes: " << line;
    }
    EXPECT_EQ(ReadFile(game + "/baseoa/zz-q3setup-demo.pk3"),
              ReadFile(kExample + "/baseoa/zz-q3setup-demo.pk3"));
    EXPECT_EQ(ReadFile(game + "/baseoa/" + kReadme), ReadFile(kServerFiles + "/" + kReadme));
    EXPECT_EQ(ReadFile(game + "/baseoa/" + kMotd), ReadFile(kServerFiles + "/" + kMotd));
    EXPECT_FALSE(Exists(game + "/baseoa/q3setup-demo-old.cfg"));
}

TEST_F(Unattended, TheRealProgramInstallsIntoTheProposedFolderFromFilesAtHand) {
    // The folder list names the game folder with backslashes; the program shows it with
    // slashes and installs there.
    fs::copy_file(kServerFiles + "/" + kReadme, addon + "/baseoa/" + kReadme);
    fs::copy_file(kServerFiles + "/" + kMotd, addon + "/baseoa/" + kMotd);
    const ProgramRun run = Setup({"--unattended", "--accept-licence", "--no-download"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<std::string> lines = run.OutLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Folder: " + game + "/");
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()), kOutcomeInstalled) << run.out;
    EXPECT_TRUE(Exists(game + "/baseoa/zz-q3setup-demo.pk3"));
    EXPECT_TRUE(Exists(game + "/baseoa/" + kMotd));
    EXPECT_EQ(ftp.Count("SENT "), 0);
    EXPECT_TRUE(http.Requests().empty());
}

// Nobody watches an unattended run, so it holds none of the pauses that keep a caption still: the
// real program at its default pacing installs the example add-on (18 pauses of 250 ms, 4.5 s,
// when a person watches) in a fraction of that.
TEST_F(Unattended, TheRealProgramHoldsNoPauseUnattended) {
    fs::copy_file(kServerFiles + "/" + kReadme, addon + "/baseoa/" + kReadme);
    fs::copy_file(kServerFiles + "/" + kMotd, addon + "/baseoa/" + kMotd);
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = Setup({"--unattended", "--accept-licence", "--no-download"});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(Exists(game + "/baseoa/" + kMotd));
    EXPECT_LT(seconds, 2.0) << "the pauses of a watched run would hold 4.5 s";
}

// ---- removing an installed add-on -------------------------------------------------------------

// The example add-on installed, then removed with no questions: a line for each file it removes
// or puts back, what it did in the closing text, and the game folder as it was before.
TEST_F(Unattended, RemovingPutsTheGameBackAndSaysWhatItDid) {
    const auto before = Snapshot(game);
    const ProgramRun install = SetupTest({"--unattended", "--accept-licence", "--folder", game});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    const std::vector<std::string> installed = install.OutLines();
    ASSERT_GE(installed.size(), 4u);
    EXPECT_EQ(installed[installed.size() - 4],
              "Install record: " + game +
                  "/.q3setup/q3-setup-demo-add-on-for-openarena, with 7 "
                  "bytes of the game's files it replaced or deleted; its setup --uninstall removes "
                  "the add-on");

    const ProgramRun run = SetupTest({"--uninstall", "--unattended", "--folder", game});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = run.OutLines();
    ASSERT_GE(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines.front(), "Remove Q3 Setup demo add-on for OpenArena");
    const std::vector<std::string> removed = {"zz-q3setup-demo.pk3", kMotd, kReadme};
    for (const std::string& file : removed)
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Removing " + std::string(file)),
                  lines.end())
            << run.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Restoring q3setup-demo-old.cfg"), lines.end())
        << run.out;
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{
                  "Q3 Setup demo add-on for OpenArena is removed from " + game + "/.", "",
                  "Files and links removed: 3. Files of the game put back: 1."}));
    EXPECT_EQ(Snapshot(game), before);
}

// A removal with nothing to remove ends with code 10; one that leaves a changed file with 11,
// naming the file on standard error.
TEST_F(Unattended, RemovingTellsWhatItCouldNotRemove) {
    const ProgramRun nothing = SetupTest({"--uninstall", "--unattended", "--folder", game});
    EXPECT_EQ(nothing.status, 10) << nothing.out << nothing.err;
    EXPECT_EQ(nothing.ErrLines(),
              (std::vector<std::string>{
                  "Alert: No installation of Q3 Setup demo add-on for OpenArena was found in " +
                      game + ".",
                  "Nothing to remove: " + game +
                      "/.q3setup/q3-setup-demo-add-on-for-openarena: there is no install record "
                      "there"}));
    ExpectGameUntouched();

    ASSERT_EQ(SetupTest({"--unattended", "--accept-licence", "--folder", game}).status, 0);
    WriteFile(game + "/baseoa/" + kMotd, "my own message of the day\n");
    const ProgramRun kept = SetupTest({"--uninstall", "--unattended", "--folder", game});
    EXPECT_EQ(kept.status, 11) << kept.out << kept.err;
    EXPECT_EQ(
        kept.ErrLines(),
        (std::vector<std::string>{
            "Kept: baseoa/" + kMotd + " (" + game + "/): it changed since the add-on was installed",
            "Backups kept: " + game +
                "/.q3setup/q3-setup-demo-add-on-for-openarena: the game's own versions "
                "of the files kept above"}));
    EXPECT_EQ(ReadFile(game + "/baseoa/" + kMotd), "my own message of the day\n");
    EXPECT_EQ(ReadFile(game + "/baseoa/q3setup-demo-old.cfg"), "// old\n");
    EXPECT_FALSE(Exists(game + "/baseoa/" + kReadme));
}

class UnattendedSignal : public Unattended, public ::testing::WithParamInterface<int> {};

TEST_P(UnattendedSignal, DuringASlowDownloadLeavesTheGameFolderAsItWas) {
    const int sig = GetParam();
    // A large file, sent slowly, with an older copy already in the game folder.
    SetSection("files_install", {"baseoa\\zz-q3setup-demo.pk3,289", "baseoa\\big.pk3,65536"});
    WriteFile(http.Root() + "/q3setup/baseoa/big.pk3", Bytes(65536));
    http.Route("/q3setup/baseoa/big.pk3", "slow 200");
    WriteFile(game + "/baseoa/big.pk3", "the version installed before\n");
    const auto before = Snapshot(game);
    bool sent = false;
    const ProgramRun run =
        SetupTest({"--unattended", "--accept-licence", "--folder", game},
                  [&sent, sig](pid_t pid, const std::string& out) {
                      if (!sent && out.find("Downloading big.pk3 - ") != std::string::npos) {
                          ::kill(pid, sig);
                          sent = true;
                      }
                  });
    ASSERT_TRUE(sent) << run.out << run.err;
    EXPECT_EQ(run.status, 130) << run.out << run.err;
    EXPECT_EQ(run.ErrLines(),
              std::vector<std::string>{"Interrupted: the installation was stopped."});
    EXPECT_EQ(Snapshot(game), before);
    EXPECT_TRUE(Temporaries(game).empty());
    EXPECT_TRUE(Temporaries(addon).empty());
    EXPECT_FALSE(Exists(addon + "/baseoa/big.pk3"));
}

INSTANTIATE_TEST_SUITE_P(Interrupted, UnattendedSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string(param.param == SIGINT ? "Sigint" : "Sigterm");
                         });

// ---- every other way out, with its code -----------------------------------------------------

struct WayOut {
    const char* name;
    bool testBuild;  // needs the local servers or many pauses: the test build
    std::function<void(Unattended&)> arrange;
    std::vector<std::string> options;
    int code;
    // Standard error, line by line: {addon}, {game}, {ftp} and {http} stand for the add-on's
    // folder, the game folder and the local servers' addresses; a line ending in "*" need only
    // start with what stands before it (the system's own message follows).
    std::vector<std::string> err;
    std::vector<std::string> lastOut;  // the last lines of standard output
};

const std::vector<WayOut>& WaysOut() {
    static const std::string kTitle = "Q3 Setup demo add-on for OpenArena";
    static const std::string kDownloadFailedText =
        "A required file is missing and could not be fetched. Nothing in your OpenArena folder "
        "was changed. Allow the wizard to fetch missing files, or put them beside the wizard, "
        "and run it again.";
    static const std::vector<WayOut> ways = {
        {"UnusableScript",
         false,
         [](Unattended& t) {
             std::string ini = ReadFile(t.Addon() + "/setup.ini");
             ini.erase(ini.find("[files_exist]\n"), 14);
             WriteFile(t.Addon() + "/setup.ini", ini);
         },
         {"--unattended", "--accept-licence"},
         3,
         {"Failure: Failure processing install script. The installer cannot continue.",
          "Script unusable: ./setup.ini: its section [files_exist] is missing"},
         {}},
        {"TextFileMissing",
         false,
         [](Unattended& t) { fs::remove(t.Addon() + "/licence.txt"); },
         {"--unattended", "--accept-licence"},
         1,
         {"Exiting: The licence file licence.txt is missing. The wizard cannot continue.",
          "Licence missing: licence.txt ({addon}): No such file or directory"},
         {kTitle}},
        {"LicenceNotAccepted",
         false,
         nullptr,
         {"--unattended"},
         4,
         {"Exiting: You did not accept the licence. Nothing was installed."},
         {kTitle}},
        {"FolderRefused",
         false,
         [](Unattended& t) { fs::create_directories(t.Addon() + "/x"); },
         {"--unattended", "--accept-licence", "--folder", "x\\"},
         5,
         {"Alert: The path specified is not correct.",
          "Refused: x/: it holds no baseoa/pak0.pk3, the file that marks the game's folder"},
         {kTitle, "Folder: x/"}},
        {"DownloadFailed",
         true,
         nullptr,
         {"--unattended", "--accept-licence", "--no-download"},
         6,
         {"Missing: baseoa/q3setup-demo-readme.txt ({addon}): not at hand with its 270 bytes (nor "
          "in the game folder), and fetching missing files is turned off"},
         {kDownloadFailedText}},
        {"NoServerHasTheFile",
         true,
         [](Unattended& t) { fs::remove(t.FtpRoot() + "/q3setup/baseoa/" + kReadme); },
         {"--unattended", "--accept-licence"},
         6,
         {"Download failed: baseoa/q3setup-demo-readme.txt ({ftp}/q3setup/baseoa/): the server "
          "did not send the file*",
          "Download failed: baseoa/q3setup-demo-readme.txt ({http}/q3setup/baseoa/): the server "
          "answered 404"},
         {kDownloadFailedText}},
        {"FtpOnlyAndItLacksTheFile",
         true,
         [](Unattended& t) { fs::remove(t.FtpRoot() + "/q3setup/baseoa/" + kReadme); },
         {"--unattended", "--accept-licence", "--no-http"},
         6,
         {"Download failed: baseoa/q3setup-demo-readme.txt ({ftp}/q3setup/baseoa/): the server "
          "did not send the file*"},
         {kDownloadFailedText}},
        {"DownloadBroken",
         true,
         [](Unattended& t) {
             fs::copy_file(kServerFiles + "/" + kReadme,
                           t.HttpRoot() + "/q3setup/baseoa/" + kReadme);
             t.RouteHttp("/q3setup/baseoa/" + kReadme, "short 10");
         },
         {"--unattended", "--accept-licence", "--no-ftp"},
         7,
         {"Download broke off: baseoa/q3setup-demo-readme.txt ({http}/q3setup/baseoa/): 260 of "
          "270 bytes arrived*"},
         {"A download broke off before the file was complete. Nothing in your OpenArena folder "
          "was changed. Please run the wizard again later."}},
        {"CopyFailed",
         true,
         [](Unattended& t) {
             fs::create_directories(t.GameFolder() + "/baseoa/zz-q3setup-demo.pk3");
         },
         {"--unattended", "--accept-licence"},
         8,
         {"Copy failed: baseoa/zz-q3setup-demo.pk3 ({game}/): the file in its place cannot be "
          "replaced*"},
         {"A file could not be copied into your OpenArena folder. Check that the folder is "
          "writable and has free space, and run the wizard again."}},
        {"UnknownOption",
         false,
         nullptr,
         {"--unattended", "--yes"},
         2,
         {"setup: unknown option --yes",
          "usage: setup [--unattended [--accept-licence] [--folder DIR] [--no-download] "
          "[--no-ftp]"},
         {}},
        {"ChoiceWithoutUnattended",
         false,
         nullptr,
         {"--accept-licence"},
         2,
         {"setup: the install choices go with --unattended",
          "usage: setup [--unattended [--accept-licence] [--folder DIR] [--no-download] "
          "[--no-ftp]"},
         {}},
        {"NoDisplayNoTerminal",
         false,
         nullptr,
         {},
         2,
         {"setup: no display and no terminal; run \"setup --unattended\" to install without "
          "questions (\"setup --help\" tells more)"},
         {}},
    };
    return ways;
}

class UnattendedWayOut : public Unattended, public ::testing::WithParamInterface<size_t> {};

TEST_P(UnattendedWayOut, EndsWithItsCodeAndSaysWhy) {
    const WayOut& way = WaysOut()[GetParam()];
    if (way.arrange)
        way.arrange(*this);
    const ProgramRun run = way.testBuild ? SetupTest(way.options) : Setup(way.options);
    EXPECT_EQ(run.status, way.code) << run.out << run.err;
    const std::vector<std::string> err = run.ErrLines();
    ASSERT_GE(err.size(), way.err.size()) << run.err;
    for (size_t i = 0; i < way.err.size(); ++i) {
        std::string expected = way.err[i];
        for (const auto& [token, value] :
             std::map<std::string, std::string>{{"{addon}", addon},
                                                {"{game}", game},
                                                {"{ftp}", "ftp://127.0.0.1:" + Port(ftp)},
                                                {"{http}", "http://127.0.0.1:" + Port(http)}})
            for (size_t at; (at = expected.find(token)) != std::string::npos;)
                expected.replace(at, token.size(), value);
        if (!expected.empty() && expected.back() == '*') {
            expected.pop_back();
            EXPECT_EQ(err[i].substr(0, expected.size()), expected) << run.err;
        } else {
            EXPECT_EQ(err[i], expected) << run.err;
        }
    }
    if (way.code != 2) {
        EXPECT_EQ(err.size(), way.err.size()) << run.err;
    }
    const std::vector<std::string> out = run.OutLines();
    if (way.testBuild) {
        ASSERT_GE(out.size(), way.lastOut.size()) << run.out;
        EXPECT_EQ(std::vector<std::string>(out.end() - way.lastOut.size(), out.end()), way.lastOut);
    } else {
        EXPECT_EQ(out, way.lastOut);
    }
    if (way.code == 8) {
        // The copy fails after the old file was deleted; what stood in the way stays.
        EXPECT_TRUE(fs::is_directory(game + "/baseoa/zz-q3setup-demo.pk3"));
        EXPECT_TRUE(Temporaries(game).empty());
    } else {
        ExpectGameUntouched();
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, UnattendedWayOut, ::testing::Range<size_t>(0, WaysOut().size()),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                             return std::string(WaysOut()[param.param].name);
                         });

// --log adds the run's diagnostic reports to a file: each failure with its function, the kind of
// failure, the code and the system's or the server's message. A log that cannot be written is
// refused before anything happens.
TEST_F(Unattended, LogKeepsTheReportsOfTheRun) {
    fs::remove(ftp.Root() + "/q3setup/baseoa/" + kReadme);
    const std::string log = dir / "setup.log";
    WriteFile(log, "an earlier run\n");
    const ProgramRun run = SetupTest({"--log", log, "--unattended", "--accept-licence"});
    EXPECT_EQ(run.status, 6) << run.err;
    const std::string kept = ReadFile(log);
    EXPECT_EQ(kept.rfind("an earlier run\n", 0), 0u) << kept;  // added to, never emptied
    EXPECT_NE(kept.find("Error!\n\nFunction:\tG_FileHandleFtp\nObject:\tCInternetException\n"),
              std::string::npos)
        << kept;
    ExpectGameUntouched();

    const ProgramRun refused =
        Setup({"--log", dir / "no-such-folder/setup.log", "--unattended", "--accept-licence"});
    EXPECT_EQ(refused.status, 2);
    ASSERT_EQ(refused.ErrLines().size(), 1u) << refused.err;
    EXPECT_EQ(refused.ErrLines()[0].rfind(
                  "setup: the log " + dir / "no-such-folder/setup.log" + " cannot be written: ", 0),
              0u)
        << refused.err;
    EXPECT_EQ(refused.out, "");
}

// With a display but no usable Qt dialog (the display refuses the connection, or the module
// setup-qt.so is not beside the program) and no terminal, the program says why and how to run
// unattended in one line, ends with code 2 and changes nothing.
TEST_F(Unattended, WithoutAUsableQtDialogOrATerminalSaysWhyInOneLine) {
    struct Case {
        const char* name;
        bool moduleBeside;
        std::string why;
    };
    const Case cases[] = {
        {"DisplayRefuses", true, "the display :9873 refused the connection"},
        {"NoModule", false, fs::canonical(addon).string() + "/setup-qt.so is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(addon + "/setup");
        if (c.moduleBeside)
            fs::create_symlink(Q3_SETUP, addon + "/setup");
        else
            fs::copy_file(Q3_SETUP, addon + "/setup");
        const ProgramRun run =
            RunProgram({{"./setup"}, addon, {"DISPLAY=:9873"}, {"WAYLAND_DISPLAY"}, false, 120});
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.ErrLines(),
                  std::vector<std::string>{"setup: no Qt dialog (" + c.why +
                                           ") and no terminal; run \"setup --unattended\" to "
                                           "install without questions (\"setup --help\" tells "
                                           "more)"});
        EXPECT_EQ(run.out, "");
        ExpectGameUntouched();
    }
}

// Started by the self-extracting installer's launcher, setup names the file the user ran in
// every line that names the program, so that the user can type what it says.
TEST_F(Unattended, MessagesNameTheFileTheUserRan) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> err;
    };
    const Case cases[] = {
        {"UnknownOption",
         {"--yes"},
         {"./q3setup-demo.sh: unknown option --yes",
          "usage: ./q3setup-demo.sh [--unattended [--accept-licence] [--folder DIR] "
          "[--no-download] [--no-ftp]",
          "                          [--no-http]] [--uninstall [--folder DIR]] [--log FILE] "
          "[--help]"}},
        {"NoDisplayNoTerminal",
         {},
         {"./q3setup-demo.sh: no display and no terminal; run \"./q3setup-demo.sh --unattended\" "
          "to install without questions (\"./q3setup-demo.sh --help\" tells more)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv{"./setup"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const ProgramRun run = RunProgram({argv,
                                           addon,
                                           {"Q3SETUP_LAUNCHED_AS=./q3setup-demo.sh"},
                                           {"DISPLAY", "WAYLAND_DISPLAY"},
                                           false,
                                           120});
        EXPECT_EQ(run.status, 2) << run.err;
        const std::vector<std::string> err = run.ErrLines();
        ASSERT_GE(err.size(), c.err.size()) << run.err;
        EXPECT_EQ(std::vector<std::string>(err.begin(), err.begin() + c.err.size()), c.err);
        ExpectGameUntouched();
    }
    const ProgramRun help = RunProgram({{"./setup", "--help"},
                                        addon,
                                        {"Q3SETUP_LAUNCHED_AS=./q3setup-demo.sh"},
                                        {"DISPLAY", "WAYLAND_DISPLAY"},
                                        false,
                                        120});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.OutLines().at(0),
              "usage: ./q3setup-demo.sh [--unattended [--accept-licence] [--folder DIR] "
              "[--no-download] [--no-ftp]");
}

TEST_F(Unattended, HelpListsTheOptionsAndTheCodes) {
    const ProgramRun run = Setup({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    for (const char* part : {"--unattended", "--accept-licence", "--folder DIR", "--no-download",
                             "--no-ftp", "--no-http", "0 installed", "130 interrupted"})
        EXPECT_NE(run.out.find(part), std::string::npos) << part;
}

}  // namespace
