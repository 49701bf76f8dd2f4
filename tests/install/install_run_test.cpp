// Install runs end to end on the headless view: what lands on disk, the captions, the progress
// arithmetic, the four outcomes and leaving during the install.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "platform/host.h"
#include "platform/pause_gate.h"
#include "support/wizard_harness.h"
#include "ui/controls.h"

using namespace testing_support;
using namespace wizard_test;
using namespace ui;

namespace {

class InstallRun : public ::testing::Test {
  protected:
    ScratchDir dir;
    std::map<std::string, std::string> sections = DefaultSections();
    std::string game;

    void SetUp() override {
        sections["scr2_file"] = "";
        game = dir / "game/";
        WriteFile(game + "baseq3/pak0.pk3", "pak");
    }

    // Starts the program and presses Next (to screen 3) and Finish with the game folder.
    void Install(ProgramRun& run, const std::string& folder) {
        ASSERT_TRUE(run.StartOnFirstScreen());
        run.view.Click(IDC_NEXT_BUTTON);
        ASSERT_TRUE(
            run.WaitFor([](HeadlessView& v) { return v.GetText(IDC_NEXT_BUTTON) == "Finish"; }));
        run.view.SetText(IDC_FOLDER_EDIT, folder);
        run.view.Click(IDC_NEXT_BUTTON);
    }

    static std::string Outcome(ProgramRun& run) {
        if (!run.WaitOutcome())
            return "<no outcome>";
        return run.Text(IDC_MESSAGE_LABEL);
    }

    // The captions of the two progress labels, in the order they were set.
    static std::vector<std::string> Captions(ProgramRun& run) {
        std::vector<std::string> out;
        for (const TextRecord& r : run.view.TextLog())
            if (r.id == IDC_ITEM_LABEL || r.id == IDC_OVERALL_LABEL)
                out.push_back((r.id == IDC_ITEM_LABEL ? "item: " : "overall: ") + r.text);
        return out;
    }
};

TEST_F(InstallRun, StagedFileDeleteAndLinksLandAndTheCaptionsFollowTheRun) {
    NoPauses noPauses;
    const std::string data = Bytes(10000);
    WriteFile(dir / "baseq3/zz-addon.pk3", data);
    WriteFile(game + "baseq3/old.cfg", "old");
    sections["files_install"] = "baseq3\\zz-addon.pk3,10000";
    sections["files_delete"] = "baseq3\\old.cfg";
    sections["files_create"] = "http://example.org/addon,Test Add-on\\Home Page";
    ProgramRun run(dir, sections);
    Install(run, game);
    ASSERT_EQ(Outcome(run), "All done.");

    EXPECT_EQ(ReadFile(game + "baseq3/zz-addon.pk3"), data);
    EXPECT_FALSE(Exists(dir / "baseq3/zz-addon.pk3"));  // the staged copy is gone
    EXPECT_FALSE(Exists(game + "baseq3/old.cfg"));
    EXPECT_EQ(ReadFile(dir / "menu/Test Add-on/Home Page.url"),
              "[InternetShortcut]\r\nURL=http://example.org/addon\r\n");

    const std::vector<std::string> expected = {
        "item: Initialising script engine...",
        "overall: Initialising script engine...",
        "overall: Initialising script engine ...",
        "item: Compiling run-time directives ...",
        "overall: Checking for required files ...",
        "overall: Checking for required files...",
        "item: ",
        "item: Checking zz-addon.pk3",
        "overall: Preparing directory...",
        "item: ",
        "item: ",
        "item: Removing old.cfg",
        "overall: Copying files...",
        "item: ",
        "item: Copying zz-addon.pk3",
        "overall: Removing temporary files...",
        "item: ",
        "item: ",
        "item: Removing zz-addon.pk3",
        "overall: Creating start-menu shortcuts...",
        "item: ",
        "item: ",
        "overall: Finished",
    };
    EXPECT_EQ(Captions(run), expected);
    // Both bars are full at the end.
    EXPECT_EQ(run.view.GetPos(IDC_OVERALL_PROGRESS), 1);
    EXPECT_EQ(run.view.GetPos(IDC_ITEM_PROGRESS), 1);

    run.view.Click(IDC_NEXT_BUTTON);
    EXPECT_EQ(run.WaitExit(), 0);
}

TEST_F(InstallRun, EmptyListsStillWalkEveryPhase) {
    NoPauses noPauses;
    ProgramRun run(dir, sections);
    Install(run, game);
    ASSERT_EQ(Outcome(run), "All done.");
    std::vector<std::string> overall;
    for (const std::string& c : Captions(run))
        if (c.rfind("overall: ", 0) == 0)
            overall.push_back(c.substr(9));
    const std::vector<std::string> expected = {"Initialising script engine...",
                                               "Initialising script engine ...",
                                               "Checking for required files ...",
                                               "Preparing directory...",
                                               "Copying files...",
                                               "Removing temporary files...",
                                               "Creating start-menu shortcuts...",
                                               "Finished"};
    EXPECT_EQ(overall, expected);
}

TEST_F(InstallRun, TotalWeighsFilesAtHandOnceAndMissingOnesFiveTimes) {
    NoPauses noPauses;
    WriteFile(dir / "a.pk3", Bytes(8192));
    sections["files_install"] = "a.pk3,8192\r\nb.pk3,4096";
    sections["files_delete"] = "gone.cfg";
    ProgramRun run(dir, sections);
    Install(run, game);
    // b.pk3 is missing and there is no server: the run ends before anything is changed,
    // and the overall bar keeps the range it was given.
    ASSERT_EQ(Outcome(run), "A file could not be fetched.");
    EXPECT_EQ(run.view.State(IDC_OVERALL_PROGRESS).upper, 707);
    EXPECT_TRUE(Exists(dir / "a.pk3"));
    EXPECT_FALSE(Exists(game + "a.pk3"));
    // The last entry is checked first and ends the run: a.pk3 is never checked.
    for (const std::string& c : Captions(run))
        EXPECT_NE(c, "item: Checking a.pk3");
}

TEST_F(InstallRun, EntryWithoutNameIsShownButNeitherCheckedNorFetched) {
    NoPauses noPauses;
    sections["files_install"] = ",0";
    ProgramRun run(dir, sections);
    Install(run, game);
    ASSERT_EQ(Outcome(run), "All done.");
    bool shown = false;
    for (const std::string& c : Captions(run))
        shown = shown || c == "item: Checking ";
    EXPECT_TRUE(shown);
}

// A file the game folder holds with its listed size is not copied again when it is the add-on's
// file: the same bytes as the add-on's own copy, the digest the line pins, or (with no copy in the
// add-on folder) the size alone. A new file of the old one's size is installed, never lost with
// the staged copies.
TEST_F(InstallRun, AFileOfTheListedSizeInTheGameFolderIsKeptOnlyWhenItIsTheAddonsFile) {
    const std::string oldBytes = Bytes(5000, 7);
    const std::string newBytes = Bytes(5000, 8);
    struct Case {
        const char* what;
        const std::string* staged;  // the add-on folder's copy, none when null
        bool pinned;                // the line pins the SHA-256 of the new bytes
        const std::string& expected;
        bool copied;
    };
    const Case cases[] = {
        {"new bytes of the old size", &newBytes, false, newBytes, true},
        {"the same bytes", &oldBytes, false, oldBytes, false},
        {"new bytes, pinned", &newBytes, true, newBytes, true},
        {"no staged copy", nullptr, false, oldBytes, false},
    };
    for (const Case& c : cases) {
        NoPauses noPauses;
        ScratchDir scratch;
        const std::string gameFolder = scratch / "game/";
        WriteFile(gameFolder + "baseq3/pak0.pk3", "pak");
        WriteFile(gameFolder + "baseq3/a.pk3", oldBytes);
        if (c.staged != nullptr)
            WriteFile(scratch / "baseq3/a.pk3", *c.staged);
        std::map<std::string, std::string> s = sections;
        s["files_install"] = "baseq3/a.pk3,5000";
        if (c.pinned)
            s["files_install"] += "," + Sha256Hex(newBytes);
        ProgramRun run(scratch, s);
        Install(run, gameFolder);
        ASSERT_EQ(Outcome(run), "All done.") << c.what;
        EXPECT_TRUE(ReadFile(gameFolder + "baseq3/a.pk3") == c.expected) << c.what;
        EXPECT_FALSE(Exists(scratch / "baseq3/a.pk3")) << c.what;  // the staged copy goes
        const std::vector<std::string> captions = Captions(run);
        EXPECT_EQ(std::count(captions.begin(), captions.end(), "item: Copying a.pk3"),
                  c.copied ? 1 : 0)
            << c.what;
    }
}

TEST_F(InstallRun, BadCopyKeepsWhatCameBeforeAndTheStagedFiles) {
    NoPauses noPauses;
    WriteFile(dir / "a.pk3", Bytes(100));
    WriteFile(dir / "sub/b.pk3", Bytes(200));
    WriteFile(game + "sub", "a file where the folder should be");
    WriteFile(game + "old.cfg", "old");
    sections["files_install"] = "sub/b.pk3,200\r\na.pk3,100";
    sections["files_delete"] = "old.cfg";
    ProgramRun run(dir, sections);
    Install(run, game);
    ASSERT_EQ(Outcome(run), "A file could not be copied.");
    EXPECT_FALSE(Exists(game + "old.cfg"));           // deleted before the copies
    EXPECT_EQ(ReadFile(game + "a.pk3"), Bytes(100));  // moved in before the failing one
    EXPECT_FALSE(Exists(dir / "a.pk3"));
    EXPECT_EQ(ReadFile(dir / "sub/b.pk3"), Bytes(200));  // the failed one stays staged
}

TEST_F(InstallRun, MissingFileWithoutDownloadFailsAtOnce) {
    NoPauses noPauses;
    sections["files_inetpaths"] = "http://127.0.0.1/q3/";
    sections["files_install"] = "missing.pk3,10";
    ProgramRun run(dir, sections);
    ASSERT_TRUE(run.StartOnFirstScreen());
    run.view.Click(IDC_NEXT_BUTTON);
    ASSERT_TRUE(run.WaitFor([](HeadlessView& v) { return v.GetCheck(IDC_DOWNLOAD_CHECK) == 1; }));
    run.view.Click(IDC_DOWNLOAD_CHECK);  // the player forbids fetching
    run.view.SetText(IDC_FOLDER_EDIT, game);
    run.view.Click(IDC_NEXT_BUTTON);
    EXPECT_EQ(Outcome(run), "A file could not be fetched.");
    for (const std::string& c : Captions(run))
        EXPECT_NE(c, "overall: Downloading required files...");
}

// A download killed outright leaves its temporary file in the add-on folder; the next run removes
// it with the staged copies. Files that only look alike stay: another name's, one the script
// lists itself (installed in place, it is an installed file).
TEST_F(InstallRun, AKilledDownloadsTemporaryFileGoesWithTheNextRun) {
    struct Case {
        const char* what;
        bool inPlace;  // the game folder is the add-on folder
    };
    for (const Case c : {Case{"into another folder", false}, Case{"in place", true}}) {
        NoPauses noPauses;
        ScratchDir scratch;
        const std::string gameFolder = c.inPlace ? scratch.Path() + "/" : scratch / "game/";
        WriteFile(gameFolder + "baseq3/pak0.pk3", "pak");
        WriteFile(scratch / "maps/x.bsp", Bytes(300));
        WriteFile(scratch / "maps/~x.bsp.tmp", Bytes(100));  // the killed download's
        WriteFile(scratch / "a.pk3", "a");
        WriteFile(scratch / "~a.pk3.tmp", "");
        WriteFile(scratch / "~b.pk3.tmp", "listed");  // listed itself: an add-on's file
        WriteFile(scratch / "b.pk3", "b");
        WriteFile(scratch / "~other.pk3.tmp", "not a listed name's");
        std::map<std::string, std::string> s = sections;
        s["files_install"] = "maps\\x.bsp,300\r\na.pk3,1\r\n~b.pk3.tmp,6\r\nb.pk3,1";
        ProgramRun run(scratch, s);
        Install(run, gameFolder);
        ASSERT_EQ(Outcome(run), "All done.") << c.what;
        EXPECT_FALSE(Exists(scratch / "maps/~x.bsp.tmp")) << c.what;
        EXPECT_FALSE(Exists(scratch / "~a.pk3.tmp")) << c.what;
        EXPECT_EQ(ReadFile(scratch / "~other.pk3.tmp"), "not a listed name's") << c.what;
        EXPECT_EQ(ReadFile(gameFolder + "~b.pk3.tmp"), "listed") << c.what;
        EXPECT_EQ(ReadFile(gameFolder + "maps/x.bsp"), Bytes(300)) << c.what;
    }
}

TEST_F(InstallRun, InstallFolderThatIsTheCurrentDirectoryKeepsTheInstalledFiles) {
    NoPauses noPauses;
    WriteFile(dir / "baseq3/pak0.pk3", "pak");
    WriteFile(dir / "maps/x.bsp", Bytes(300));
    sections["files_install"] = "maps/x.bsp,300";
    ProgramRun run(dir, sections);
    Install(run, dir.Path() + "/");
    ASSERT_EQ(Outcome(run), "All done.");
    EXPECT_EQ(ReadFile(dir / "maps/x.bsp"), Bytes(300));
}

TEST_F(InstallRun, FolderWithoutSeparatorAndNoMarkerNamesTheRightFiles) {
    NoPauses noPauses;
    sections["files_exist"] = "";
    WriteFile(dir / "maps/x.bsp", Bytes(300));
    sections["files_install"] = "maps/x.bsp,300";
    ProgramRun run(dir, sections);
    Install(run, dir / "game");  // no trailing separator, accepted as typed
    ASSERT_EQ(Outcome(run), "All done.");
    EXPECT_EQ(ReadFile(game + "maps/x.bsp"), Bytes(300));
    EXPECT_FALSE(Exists(dir / "gamemaps/x.bsp"));
}

// Leaving during the install: the worker is held at the pause gate while the question is open.
class ExitDuringInstall : public InstallRun {
  protected:
    void SetUp() override {
        InstallRun::SetUp();
        // Real pauses (shortened) keep the worker busy long enough to be interrupted.
        plat::SetPacing(0.2);
        for (int i = 0; i < 4; ++i)
            WriteFile(dir / ("f" + std::to_string(i) + ".pk3"), Bytes(1000, i));
        sections["files_install"] = "f0.pk3,1000\r\nf1.pk3,1000\r\nf2.pk3,1000\r\nf3.pk3,1000";
    }
    void TearDown() override { plat::SetPacing(1); }

    // Presses Exit once the worker has started, and answers the question with answer after
    // checking that the worker stands still at the gate.
    void ExitWith(ProgramRun& run, int answer, std::atomic<bool>& heldStill) {
        run.AnswerExitQuestion(answer, [&heldStill](bool held) { heldStill = held; });
        ASSERT_TRUE(run.WaitFor([](HeadlessView& v) {
            return v.GetText(IDC_OVERALL_LABEL) == "Initialising script engine ...";
        }));
        run.view.Click(IDC_EXIT_BUTTON);
    }
};

TEST_F(ExitDuringInstall, CancelLetsTheInstallGoOnToTheEnd) {
    std::atomic<bool> heldStill{false};
    ProgramRun run(dir, sections);
    Install(run, game);
    ExitWith(run, id::Cancel, heldStill);
    ASSERT_EQ(Outcome(run), "All done.");
    EXPECT_TRUE(heldStill);
    auto boxes = run.view.Messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Stop the installation?");
    EXPECT_EQ(boxes[0].type, mb::YesNoCancel | mb::IconExclamation | mb::DefButton3);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Exists(game + "f" + std::to_string(i) + ".pk3"));
}

TEST_F(ExitDuringInstall, YesEndsWithCodeZeroAndLeavesWhatWasWritten) {
    std::atomic<bool> heldStill{false};
    std::atomic<bool> outcomeShownAtExit{true};
    std::atomic<bool> stagedAtExit{false};
    ProgramRun run(dir, sections);
    run.OnExit([&](int) {
        outcomeShownAtExit = run.view.GetText(IDC_NEXT_BUTTON) == "Done";
        stagedAtExit = Exists(dir / "f0.pk3");
    });
    Install(run, game);
    ExitWith(run, id::Yes, heldStill);
    EXPECT_EQ(run.WaitExit(), 0);
    EXPECT_TRUE(heldStill);
    EXPECT_FALSE(outcomeShownAtExit);
    EXPECT_TRUE(stagedAtExit);  // nothing is cleaned up
}

TEST_F(ExitDuringInstall, YesInTheMiddleOfACopyLeavesNoTemporaryFile) {
    const int size = 64 << 20;  // long enough a copy to be caught in the middle
    WriteFile(dir / "big.pk3", Bytes(size));
    // A staged file with a second name is copied, not moved into place.
    std::filesystem::create_hard_link(dir / "big.pk3", dir / "big.pk3.second");
    sections["files_install"] = "big.pk3," + std::to_string(size);
    std::atomic<bool> midCopy{false};
    {
        ProgramRun run(dir, sections);
        run.AnswerExitQuestion(id::Yes, [&](bool held) {
            // The worker stands still inside the copy: its temporary file is there, the
            // destination not yet.
            midCopy = held && Exists(game + "~big.pk3.tmp") && !Exists(game + "big.pk3");
        });
        Install(run, game);
        ASSERT_TRUE(run.WaitFor(
            [](HeadlessView& v) { return v.GetText(IDC_ITEM_LABEL) == "Copying big.pk3"; }));
        run.view.Click(IDC_EXIT_BUTTON);
        EXPECT_EQ(run.WaitExit(), 0);
    }
    // The run is over and its worker let go: nothing of the cut-off copy is in the game folder.
    EXPECT_TRUE(midCopy);
    EXPECT_FALSE(Exists(game + "~big.pk3.tmp"));
    EXPECT_FALSE(Exists(game + "big.pk3"));
    EXPECT_EQ(ReadFile(dir / "big.pk3").size(),
              static_cast<size_t>(size));  // the staged copy stays
}

TEST_F(ExitDuringInstall, NoAnswersLikeYes) {
    std::atomic<bool> heldStill{false};
    ProgramRun run(dir, sections);
    Install(run, game);
    ExitWith(run, id::No, heldStill);
    EXPECT_EQ(run.WaitExit(), 0);
    EXPECT_TRUE(heldStill);
}

}  // namespace
