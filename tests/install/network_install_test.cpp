// Whole installs whose missing files come from real FTP and HTTP servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdio>

#include "download/download.h"
#include "support/servers.h"
#include "support/wizard_harness.h"
#include "ui/controls.h"

using namespace testing_support;
using namespace wizard_test;
using namespace ui;

namespace {

class NetworkInstall : public ::testing::Test {
  protected:
    ScratchDir dir;
    NoPauses noPauses;
    FtpServer ftp;
    HttpServer http;
    std::map<std::string, std::string> sections = DefaultSections();
    std::string game;

    void SetUp() override {
        sections["scr2_file"] = "";
        sections["files_inetpaths"] = FtpLine() + "\r\n" + HttpLine();
        game = dir / "game/";
        WriteFile(game + "baseq3/pak0.pk3", "pak");
    }
    // The servers' lines, with their ports.
    std::string FtpLine() const { return "ftp://127.0.0.1:" + std::to_string(ftp.Port()) + "/q3/"; }
    std::string HttpLine() const {
        return "http://127.0.0.1:" + std::to_string(http.Port()) + "/q3/";
    }

    // Starts the program and presses Next and Finish with the game folder.
    void StartInstall(ProgramRun& run) {
        ASSERT_TRUE(run.StartOnFirstScreen());
        run.view.Click(IDC_NEXT_BUTTON);
        ASSERT_TRUE(
            run.WaitFor([](HeadlessView& v) { return v.GetText(IDC_NEXT_BUTTON) == "Finish"; }));
        run.view.SetText(IDC_FOLDER_EDIT, game);
        run.view.Click(IDC_NEXT_BUTTON);
    }
    void Install(ProgramRun& run) {
        StartInstall(run);
        ASSERT_TRUE(run.WaitOutcome());
    }
};

TEST_F(NetworkInstall, StagedFtpAndHttpFilesLandWithTheLinks) {
    const std::string staged = Bytes(100, 1), overFtp = Bytes(5000, 2), overHttp = Bytes(3000, 3);
    WriteFile(dir / "baseq3/staged.pk3", staged);
    WriteFile(ftp.Root() + "/q3/baseq3/ftp-file.pk3", overFtp);
    WriteFile(http.Root() + "/q3/baseq3/http-file.pk3", overHttp);
    WriteFile(game + "baseq3/old.cfg", "old");
    sections["files_install"] =
        "baseq3\\staged.pk3,100\r\nbaseq3\\http-file.pk3,3000\r\nbaseq3\\ftp-file.pk3,5000";
    sections["files_delete"] = "baseq3\\old.cfg";
    sections["files_create"] =
        "q3ded.exe +set dedicated 1,Test Add-on\\Start server\r\n"
        "http://example.org/addon,Test Add-on\\Home Page";
    ProgramRun run(dir, sections);
    Install(run);
    ASSERT_EQ(run.Text(IDC_MESSAGE_LABEL), "All done.");

    EXPECT_EQ(ReadFile(game + "baseq3/staged.pk3"), staged);
    EXPECT_EQ(ReadFile(game + "baseq3/ftp-file.pk3"), overFtp);
    EXPECT_EQ(ReadFile(game + "baseq3/http-file.pk3"), overHttp);
    EXPECT_FALSE(Exists(game + "baseq3/old.cfg"));
    for (const char* name :
         {"staged.pk3", "ftp-file.pk3", "http-file.pk3", "~ftp-file.pk3.tmp", "~http-file.pk3.tmp"})
        EXPECT_FALSE(Exists(dir / (std::string("baseq3/") + name))) << name;
    EXPECT_EQ(ReadFile(dir / "menu/Test Add-on/Home Page.url"),
              "[InternetShortcut]\r\nURL=http://example.org/addon\r\n");
#if defined(_WIN32)
    // A shell link (its fields are read back in the tests of files/).
    const std::string link = ReadFile(dir / "menu/Test Add-on/Start server.lnk");
    EXPECT_EQ(link.substr(0, 4), std::string("L\0\0\0", 4));
#else
    const std::string entry = ReadFile(dir / "menu/Test Add-on/Start server.desktop");
    EXPECT_NE(entry.find("q3ded.exe"), std::string::npos);
    EXPECT_NE(entry.find("Path=" + game.substr(0, game.size() - 1)), std::string::npos);
#endif

    // The FTP server was logged into once; the HTTP file was asked for in lower case.
    EXPECT_EQ(ftp.Logins(), 1);
    auto requests = http.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("GET /q3/baseq3/http-file.pk3 HTTP/1.0\r\n", 0), 0u);

    run.view.Click(IDC_NEXT_BUTTON);
    EXPECT_EQ(run.WaitExit(), 0);
}

TEST_F(NetworkInstall, BrokenDownloadEndsBeforeAnythingChanges) {
    WriteFile(http.Root() + "/q3/x.pk3", Bytes(5000));
    http.Route("/q3/x.pk3", "short 2");
    WriteFile(game + "old.cfg", "old");
    sections["files_inetpaths"] = HttpLine();
    sections["files_install"] = "x.pk3,5000";
    sections["files_delete"] = "old.cfg";
    ProgramRun run(dir, sections);
    Install(run);
    EXPECT_EQ(run.Text(IDC_MESSAGE_LABEL), "The download broke off.");
    EXPECT_FALSE(Exists(dir / "~x.pk3.tmp"));  // the partial download is not kept
    EXPECT_FALSE(Exists(dir / "x.pk3"));
    EXPECT_FALSE(Exists(game + "x.pk3"));
    EXPECT_TRUE(Exists(game + "old.cfg"));
}

TEST_F(NetworkInstall, StaleTemporaryFilesOfAnEarlierRunAreNeverInstalled) {
    // Temporary files of the right size but the wrong bytes, left by a run that was killed,
    // beside the script and in the game folder.
    struct Case {
        bool served;
        const char* outcome;
    };
    const std::vector<Case> cases = {
        {false, "A file could not be fetched."},
        {true, "All done."},  // after the first: the file is not yet anywhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        const std::string stale = Bytes(5000, 9);
        WriteFile(dir / "~x.pk3.tmp", stale);
        WriteFile(game + "~x.pk3.tmp", stale);
        if (c.served)
            WriteFile(http.Root() + "/q3/x.pk3", Bytes(5000, 1));
        sections["files_inetpaths"] = HttpLine();
        sections["files_install"] = "x.pk3,5000";
        ProgramRun run(dir, sections);
        Install(run);
        EXPECT_EQ(run.Text(IDC_MESSAGE_LABEL), c.outcome);
        if (c.served)
            EXPECT_EQ(ReadFile(game + "x.pk3"), Bytes(5000, 1));
        else
            EXPECT_FALSE(Exists(game + "x.pk3"));
        EXPECT_FALSE(Exists(dir / "x.pk3"));
        EXPECT_FALSE(Exists(game + "~x.pk3.tmp") && ReadFile(game + "~x.pk3.tmp") != stale);
        run.view.Click(IDC_NEXT_BUTTON);
        EXPECT_EQ(run.WaitExit(), 0);
    }
}

TEST_F(NetworkInstall, YesInTheMiddleOfADownloadLeavesNoTemporaryFile) {
    // The server sends 1024 bytes every 5 ms, so the download is still running when Exit is
    // pressed; the question holds the worker at the gate with its temporary file open.
    WriteFile(http.Root() + "/q3/x.pk3", Bytes(200000));
    http.Route("/q3/x.pk3", "slow 5");
    sections["files_inetpaths"] = HttpLine();
    sections["files_install"] = "x.pk3,200000";
    std::atomic<bool> midDownload{false};
    {
        ProgramRun run(dir, sections);
        run.AnswerExitQuestion(
            id::Yes, [&](bool held) { midDownload = held && Exists(dir / "~x.pk3.tmp"); });
        StartInstall(run);
        ASSERT_TRUE(run.WaitFor([](HeadlessView& v) {
            return v.GetText(IDC_ITEM_LABEL).rfind("Downloading x.pk3 - ", 0) == 0;
        }));
        run.view.Click(IDC_EXIT_BUTTON);
        EXPECT_EQ(run.WaitExit(), 0);
    }
    EXPECT_TRUE(midDownload);
    EXPECT_FALSE(Exists(dir / "~x.pk3.tmp"));
    EXPECT_FALSE(Exists(dir / "x.pk3"));
    EXPECT_FALSE(Exists(game + "x.pk3"));
}

TEST_F(NetworkInstall, FileNoServerHasFailsTheRun) {
    sections["files_install"] = "nowhere.pk3,10";
    ProgramRun run(dir, sections);
    Install(run);
    EXPECT_EQ(run.Text(IDC_MESSAGE_LABEL), "A file could not be fetched.");
    EXPECT_FALSE(Exists(game + "nowhere.pk3"));
}

// The SHA-256 pin of a files_install line: a file at hand with the size but another digest
// counts as missing and is fetched; one with the digest is left alone.
TEST_F(NetworkInstall, DigestPinsOfFilesAtHand) {
    // SHA-256 of Bytes(5000, 1) and Bytes(5000, 2) (Python's hashlib).
    const std::string digest1 = "e0193ff63106358637cad10162bbd1c48a224c04a1070a8973fee7e1b00abf82";
    const std::string digest2 = "c25a95dca2d8db0ce50469321b5599a8b5284e309b82921f2721a6be851d7873";
    std::string upper1 = digest1;
    for (char& c : upper1)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        const char* name;
        std::string digest;
        bool staged;      // Bytes(5000, 2) beside the script
        bool installed;   // Bytes(5000, 2) in the game folder
        size_t requests;  // of the HTTP server, which has Bytes(5000, 1)
        unsigned result;  // the seed of what the game folder holds at the end
    };
    const std::vector<Case> cases = {
        {"StagedMatch", digest2, true, false, 0, 2},
        {"StagedMismatch", digest1, true, false, 1, 1},
        {"InstalledMatch", digest2, false, true, 0, 2},
        {"InstalledMismatch", digest1, false, true, 1, 1},
        {"UpperCaseHex", upper1, false, true, 1, 1},
    };
    WriteFile(http.Root() + "/q3/x.pk3", Bytes(5000, 1));
    sections["files_inetpaths"] = HttpLine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((dir / "x.pk3").c_str());
        std::remove((game + "x.pk3").c_str());
        if (c.staged)
            WriteFile(dir / "x.pk3", Bytes(5000, 2));
        if (c.installed)
            WriteFile(game + "x.pk3", Bytes(5000, 2));
        const size_t before = http.Requests().size();
        sections["files_install"] = "x.pk3,5000," + c.digest;
        ProgramRun run(dir, sections);
        Install(run);
        EXPECT_EQ(run.Text(IDC_MESSAGE_LABEL), "All done.");
        EXPECT_EQ(http.Requests().size() - before, c.requests);
        EXPECT_EQ(ReadFile(game + "x.pk3"), Bytes(5000, c.result));
        run.view.Click(IDC_NEXT_BUTTON);
        EXPECT_EQ(run.WaitExit(), 0);
    }
}

// A malformed pin makes the script unusable: the start-up's failure box, never a silent skip.
TEST_F(NetworkInstall, MalformedDigestIsTheFailureBox) {
    sections["files_install"] = "x.pk3,5000,not-a-digest";
    DebugCapture capture;
    ProgramRun run(dir, sections);
    run.Start();
    ASSERT_EQ(run.WaitExit(), 0);
    auto boxes = run.view.Messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Failure processing install script.\n\nThe installer cannot continue.");
    EXPECT_NE(capture.All().find("line \"x.pk3,5000,not-a-digest\""), std::string::npos)
        << capture.All();
}

// The example add-on with its files pinned, its two missing files fetched from an https server
// on a free port (a certificate of the run's own authority, which the system trusts for the run).
TEST_F(NetworkInstall, TheExampleAddonOverHttpsWithDigests) {
    if (TestCertificates().empty())
        GTEST_SKIP() << "no test authority: run through tools/test or tools/test-windows";
    const std::string example = std::string(Q3_SOURCE_DIR) + "/examples/";
    const std::string pk3 = ReadFile(example + "openarena-addon/baseoa/zz-q3setup-demo.pk3");
    const std::string motd =
        ReadFile(example + "openarena-addon-server/q3setup/baseoa/q3setup-demo-motd.txt");
    const std::string readme =
        ReadFile(example + "openarena-addon-server/q3setup/baseoa/q3setup-demo-readme.txt");
    HttpServer https("127.0.0.1", 0, "good");
    WriteFile(dir / "baseoa/zz-q3setup-demo.pk3", pk3);
    WriteFile(https.Root() + "/q3setup/baseoa/q3setup-demo-motd.txt", motd);
    WriteFile(https.Root() + "/q3setup/baseoa/q3setup-demo-readme.txt", readme);
    // The lines setup-manifest prints for the example's files.
    sections["files_install"] =
        "baseoa\\zz-q3setup-demo.pk3,289,"
        "7e8a5847f26e2d682401463475bbd84c91a338df46dafb341dfb2c04127a9b77\r\n"
        "baseoa\\q3setup-demo-motd.txt,94,"
        "298f785892172b3860b73835a6dd27f09a3e032a8090f734cc3efe18bd4a1927\r\n"
        "baseoa\\q3setup-demo-readme.txt,270,"
        "12a1c3d720c0134ed2832b513e16d25986141626d9d74baa000d0e283099ae5d";
    sections["files_inetpaths"] = "https://127.0.0.1:" + std::to_string(https.Port()) + "/q3setup/";
    ProgramRun run(dir, sections);
    Install(run);
    EXPECT_EQ(run.Text(IDC_MESSAGE_LABEL), "All done.");
    EXPECT_EQ(ReadFile(game + "baseoa/zz-q3setup-demo.pk3"), pk3);
    EXPECT_EQ(ReadFile(game + "baseoa/q3setup-demo-motd.txt"), motd);
    EXPECT_EQ(ReadFile(game + "baseoa/q3setup-demo-readme.txt"), readme);
    EXPECT_EQ(https.Requests().size(), 2u);
    run.view.Click(IDC_NEXT_BUTTON);
    EXPECT_EQ(run.WaitExit(), 0);
}

}  // namespace
