// The example add-on installed the way a player installs it: the wizard on the Qt view, walked by
// q3_walk (a program of its own, on the offscreen platform) through every screen, the two files
// the add-on lacks fetched from its FTP and HTTP servers on 127.0.0.1. Into a fake game folder
// on every machine; into a game folder laid out from OpenArena's data where OpenArena is
// installed, after which OpenArena's dedicated server is started on it and must load the
// configuration the add-on brought. The system's own game folder is only ever linked to.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/servers.h"
#include "support/test_support.h"

extern char** environ;

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string kSystemGame = "/usr/share/games/openarena/baseoa";
const std::string kServer = "/usr/lib/ioquake3/ioq3ded";
const std::string kExample = std::string(Q3_SOURCE_DIR) + "/examples/openarena-addon";
const std::string kServerFiles =
    std::string(Q3_SOURCE_DIR) + "/examples/openarena-addon-server/q3setup/baseoa";

struct Finished {
    int status = -1;  // the exit status, -1 when the program did not end by itself in time
    std::string output;
};

// Runs a program in a folder with extra environment variables; its stdout and stderr together.
Finished RunProgram(const std::vector<std::string>& argv, const std::string& folder,
                    const std::vector<std::string>& environment, int timeoutSeconds) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.push_back(*e);
    for (const std::string& e : environment)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::execve(args[0], args.data(), env.data());
        ::_exit(127);
    }
    ::close(out[1]);
    Finished f;
    if (pid < 0) {
        ::close(out[0]);
        return f;
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    char buffer[4096];
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            limit - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        f.output.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!timedOut && WIFEXITED(status))
        f.status = WEXITSTATUS(status);
    return f;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A scratch folder laid out as tools/demo lays it out: addon/ (setup.ini and what ships beside
// it), game/ (the game folder) and the servers' roots.
class ExampleInstall : public ::testing::Test {
  protected:
    ScratchDir dir;
    FtpServer ftp;
    HttpServer http;
    std::string addon = dir / "addon";
    std::string game = dir / "game";

    void SetUp() override {
        fs::copy(kExample, addon, fs::copy_options::recursive);
        // The add-on's two missing files: one on each server, as its texts say.
        fs::create_directories(ftp.Root() + "/q3setup/baseoa");
        fs::create_directories(http.Root() + "/q3setup/baseoa");
        fs::copy_file(kServerFiles + "/q3setup-demo-readme.txt",
                      ftp.Root() + "/q3setup/baseoa/q3setup-demo-readme.txt");
        fs::copy_file(kServerFiles + "/q3setup-demo-motd.txt",
                      http.Root() + "/q3setup/baseoa/q3setup-demo-motd.txt");
        fs::create_directories(game + "/baseoa");
        // An earlier version's file, which the add-on deletes.
        WriteFile(game + "/baseoa/q3setup-demo-old.cfg", "// old\n");
    }

    Finished Walk() {
        return RunProgram(
            {Q3_WALK, "--game", game + "/", "--screens", dir / "screens", "--menu", dir / "menu",
             "--ftp-port", std::to_string(ftp.Port()), "--http-port", std::to_string(http.Port()),
             "--pacing", "0", "--timeout", "120", "./setup"},
            addon, {"QT_QPA_PLATFORM=offscreen"}, 180);
    }

    // What every whole install leaves behind, whatever the game folder holds.
    void ExpectInstalled(const Finished& walk) {
        EXPECT_EQ(walk.status, 0) << walk.output;
        EXPECT_TRUE(Has(walk.output, "exit code: 0\n")) << walk.output;
        EXPECT_TRUE(Has(walk.output, "outcome: The add-on is installed.")) << walk.output;
        for (const char* name : {"zz-q3setup-demo.pk3"})
            EXPECT_EQ(ReadFile(game + "/baseoa/" + name), ReadFile(kExample + "/baseoa/" + name));
        for (const char* name : {"q3setup-demo-readme.txt", "q3setup-demo-motd.txt"})
            EXPECT_EQ(ReadFile(game + "/baseoa/" + name), ReadFile(kServerFiles + "/" + name));
        EXPECT_FALSE(Exists(game + "/baseoa/q3setup-demo-old.cfg"));
        // The staged pk3 and the downloads are gone from the add-on folder.
        EXPECT_FALSE(Exists(addon + "/baseoa/zz-q3setup-demo.pk3"));
        EXPECT_FALSE(Exists(addon + "/baseoa/q3setup-demo-readme.txt"));
        EXPECT_FALSE(Exists(addon + "/baseoa/q3setup-demo-motd.txt"));
        // Each server sent the file it holds.
        EXPECT_EQ(ftp.Count("SENT "), 1);
        ASSERT_EQ(http.Requests().size(), 1u);
        EXPECT_EQ(http.Requests()[0].rfind("GET /q3setup/baseoa/q3setup-demo-motd.txt ", 0), 0u);
        EXPECT_TRUE(Exists(dir / "menu/Q3 Setup demo/Start a demo server.desktop"));
        EXPECT_TRUE(Exists(dir / "menu/Q3 Setup demo/OpenArena web site.url"));
        // One picture per screen, each a PNG.
        for (const char* png : {"screen1-intro.png", "screen2-licence.png", "screen3-folder.png",
                                "screen4-progress.png", "screen5-done.png"}) {
            ASSERT_TRUE(Exists(dir / "screens/" + png)) << png;
            EXPECT_EQ(ReadFile(dir / "screens/" + png).substr(1, 3), "PNG") << png;
        }
    }
};

TEST_F(ExampleInstall, IntoAFakeGameFolderWithItsMarkerFile) {
    WriteFile(game + "/baseoa/pak0.pk3", "stand-in for the game data\n");
    ExpectInstalled(Walk());
}

TEST_F(ExampleInstall, AFolderWithoutTheMarkerFileIsRefusedAndNothingIsInstalled) {
    const Finished walk = Walk();
    EXPECT_EQ(walk.status, 2) << walk.output;
    EXPECT_TRUE(Has(walk.output, "message box: Alert: The path specified is not correct.\n"))
        << walk.output;
    EXPECT_FALSE(Exists(game + "/baseoa/zz-q3setup-demo.pk3"));
    EXPECT_TRUE(Exists(game + "/baseoa/q3setup-demo-old.cfg"));
    EXPECT_TRUE(Exists(addon + "/baseoa/zz-q3setup-demo.pk3"));
    EXPECT_EQ(ftp.Count("SENT "), 0);
    EXPECT_TRUE(http.Requests().empty());
}

TEST_F(ExampleInstall, IntoOpenArenaAndTheDedicatedServerLoadsTheAddonsConfiguration) {
    if (!Exists(kSystemGame + "/pak0.pk3"))
        GTEST_SKIP() << "OpenArena's game data is not installed (Debian package openarena-data)";
    if (!Exists(kServer))
        GTEST_SKIP() << "OpenArena's dedicated server is not installed (openarena-server)";
    int linked = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(kSystemGame)) {
        if (e.path().extension() == ".pk3") {
            fs::create_symlink(e.path(), game + "/baseoa/" + e.path().filename().string());
            ++linked;
        }
    }
    ASSERT_GT(linked, 0);
    ExpectInstalled(Walk());
    EXPECT_FALSE(Exists(kSystemGame + "/zz-q3setup-demo.pk3"));

    // The engine reads the pk3 the wizard installed and runs the configuration inside it.
    fs::create_directories(dir / "home");
    const Finished server = RunProgram({kServer,
                                        "+set",
                                        "com_basegame",
                                        "baseoa",
                                        "+set",
                                        "fs_basepath",
                                        game,
                                        "+set",
                                        "fs_homepath",
                                        dir / "home",
                                        "+set",
                                        "dedicated",
                                        "1",
                                        "+set",
                                        "net_enabled",
                                        "0",
                                        "+exec",
                                        "q3setup-demo.cfg",
                                        "+sv_hostname",
                                        "+quit"},
                                       dir.Path(), {}, 60);
    EXPECT_EQ(server.status, 0) << server.output;
    EXPECT_TRUE(Has(server.output, "zz-q3setup-demo.pk3")) << server.output;
    EXPECT_TRUE(Has(server.output, "q3setup-demo: the add-on's configuration is loaded"))
        << server.output;
    EXPECT_TRUE(Has(server.output, "\"sv_hostname\" is:\"Q3 Setup demo server")) << server.output;
}

}  // namespace
