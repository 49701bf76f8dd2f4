// The example add-on installed the way a player installs it: the wizard on the Qt view, walked by
// q3_walk (a program of its own, on the offscreen platform) through every screen, the two files
// the add-on lacks fetched from its FTP and HTTP servers on 127.0.0.1. Into a fake game folder
// on every machine; into a game folder laid out from OpenArena's data where OpenArena is
// installed, after which OpenArena's dedicated server is started on it and must load the
// configuration the add-on brought. The system's own game folder is only ever linked to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/example_addon.h"
#include "support/program.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string kSystemGame = "/usr/share/games/openarena/baseoa";
const std::string kServer = "/usr/lib/ioquake3/ioq3ded";
const std::string& kExample = ExampleAddon::ExampleFolder();
const std::string& kServerFiles = ExampleAddon::ServerFilesFolder();

struct Finished {
    int status = -1;  // the exit status, -1 when the program did not end by itself in time
    std::string output;
};

// Runs a program in a folder with extra environment variables; its stdout and stderr together.
Finished RunProgram(const std::vector<std::string>& argv, const std::string& folder,
                    const std::vector<std::string>& environment, int timeoutSeconds) {
    const ProgramRun run =
        testing_support::RunProgram({argv, folder, environment, {}, true, timeoutSeconds, nullptr});
    return {run.status, run.out};
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The example add-on in a scratch folder, as tools/demo lays it out, with its two servers.
class ExampleInstall : public ::testing::Test, public ExampleAddon {
  protected:
    Finished Walk() {
        return RunProgram({Q3_WALK, "--game", game + "/", "--screens", dir / "screens", "--menu",
                           dir / "menu", "--pacing", "0", "--timeout", "120", "./setup"},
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

// Links OpenArena's pk3 files into the game folder; the number linked, -1 (the test skips)
// where OpenArena is missing.
int LayOutOpenArena(const std::string& game) {
    if (!Exists(kSystemGame + "/pak0.pk3") || !Exists(kServer))
        return -1;
    int linked = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(kSystemGame)) {
        if (e.path().extension() == ".pk3") {
            fs::create_symlink(e.path(), game + "/baseoa/" + e.path().filename().string());
            ++linked;
        }
    }
    return linked;
}

// The engine reads the pk3 the installer put into the game folder and runs the configuration
// inside it.
void ExpectTheEngineLoadsTheAddon(const ScratchDir& dir, const std::string& game) {
    EXPECT_FALSE(Exists(kSystemGame + "/zz-q3setup-demo.pk3"));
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

TEST_F(ExampleInstall, IntoOpenArenaAndTheDedicatedServerLoadsTheAddonsConfiguration) {
    const int linked = LayOutOpenArena(game);
    if (linked < 0)
        GTEST_SKIP() << "OpenArena is not installed (Debian packages openarena-data and "
                        "openarena-server)";
    ASSERT_GT(linked, 0);
    ExpectInstalled(Walk());
    ExpectTheEngineLoadsTheAddon(dir, game);
}

// The same add-on installed by the Linux program run unattended (its test build, for the local
// servers' ports), then loaded by the engine.
TEST_F(ExampleInstall, UnattendedIntoOpenArenaAndTheDedicatedServerLoadsIt) {
    const int linked = LayOutOpenArena(game);
    if (linked < 0)
        GTEST_SKIP() << "OpenArena is not installed (Debian packages openarena-data and "
                        "openarena-server)";
    ASSERT_GT(linked, 0);
    fs::create_symlink(Q3_SETUP_TEST, addon + "/setup");
    const Finished run = RunProgram({"./setup", "--pacing", "0", "--menu", dir / "menu",
                                     "--unattended", "--accept-licence", "--folder", game + "/"},
                                    addon, {}, 180);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "\nThe add-on is installed.\n")) << run.output;
    EXPECT_EQ(ReadFile(game + "/baseoa/zz-q3setup-demo.pk3"),
              ReadFile(kExample + "/baseoa/zz-q3setup-demo.pk3"));
    ExpectTheEngineLoadsTheAddon(dir, game);
}

}  // namespace
