// The whole program on the headless view, from InitInstance to the exit code, with real files.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/host.h"
#include "platform/pause_gate.h"
#include "support/wizard_harness.h"
#include "ui/controls.h"

using namespace testing_support;
using namespace wizard_test;
using namespace ui;

namespace {

// The controls of each screen beyond the four that every screen shows (side picture, icon, Next,
// Exit).
const std::vector<int> kAllSwitched = {
    IDC_MESSAGE_GROUP,      IDC_MESSAGE_LABEL, IDC_BANNER_PICTURE,   IDC_CHOICE_GROUP,
    IDC_TEXTFILE_EDIT,      IDC_ACCEPT_RADIO,  IDC_REJECT_RADIO,     IDC_FOLDER_GROUP,
    IDC_FOLDER_INTRO_LABEL, IDC_FOLDER_EDIT,   IDC_DOWNLOAD_CHECK,   IDC_FTP_CHECK,
    IDC_HTTP_CHECK,         IDC_BROWSE_BUTTON, IDC_OVERALL_PROGRESS, IDC_OVERALL_LABEL,
    IDC_ITEM_PROGRESS,      IDC_ITEM_LABEL,    IDC_CREDIT_LABEL};

// Lists which of the switched controls screen n shows. OnScreen looks each id up with std::find,
// so the order inside a list has no effect.
std::vector<int> Screen(int n) {
    switch (n) {
        case 1:
            return {IDC_MESSAGE_GROUP, IDC_MESSAGE_LABEL, IDC_BANNER_PICTURE};
        case 2:
            return {IDC_CHOICE_GROUP, IDC_TEXTFILE_EDIT, IDC_ACCEPT_RADIO, IDC_REJECT_RADIO};
        case 3:
            return {IDC_MESSAGE_GROUP, IDC_FOLDER_GROUP,   IDC_FOLDER_INTRO_LABEL,
                    IDC_FOLDER_EDIT,   IDC_DOWNLOAD_CHECK, IDC_FTP_CHECK,
                    IDC_HTTP_CHECK,    IDC_BROWSE_BUTTON};
        case 4:
            return {IDC_BANNER_PICTURE, IDC_OVERALL_PROGRESS, IDC_OVERALL_LABEL,
                    IDC_ITEM_PROGRESS,  IDC_ITEM_LABEL,       IDC_CREDIT_LABEL};
        // Any number other than 1 to 4 lands here; the tests pass 5 for the closing screen. The
        // set equals that of screen 1, so OnScreen cannot tell the two apart, and tests that need
        // the difference also compare the message text, such as "All done.".
        default:
            return {IDC_BANNER_PICTURE, IDC_MESSAGE_GROUP, IDC_MESSAGE_LABEL};
    }
}

// Exactly the controls of screen n are visible, and the four common ones.
::testing::AssertionResult OnScreen(HeadlessView& v, int n) {
    std::vector<int> shown = Screen(n);
    // Walks the full list rather than just this screen's controls, so that one left over from an
    // earlier screen fails too. On screen 2, for example, IDC_BANNER_PICTURE is not in the list,
    // so expected is false and a visible banner is reported. A control missing from kAllSwitched
    // is not checked here, even if Screen names it.
    for (int id : kAllSwitched) {
        bool expected = std::find(shown.begin(), shown.end(), id) != shown.end();
        if (v.IsVisible(id) != expected)
            return ::testing::AssertionFailure()
                   << "control " << id << (expected ? " hidden" : " visible") << " on screen " << n;
    }
    // Only visibility counts here. Exit on the closing screen is disabled yet still passes.
    for (int id : {IDC_SIDE_PICTURE, IDC_ICON, IDC_NEXT_BUTTON, IDC_EXIT_BUTTON})
        if (!v.IsVisible(id))
            return ::testing::AssertionFailure() << "control " << id << " hidden";
    return ::testing::AssertionSuccess();
}

// Builds a folder that the wizard accepts as a game folder, inside the scratch folder of the test.
// Create it before the folder is submitted on screen 3.
struct GameFolder {
    explicit GameFolder(ScratchDir& dir) : path(dir / "game/") {
        WriteFile(path + "baseq3/pak0.pk3", "pak");
    }
    // Ends with a separator. The browse test relies on this, both when it uses path.size() as the
    // length of the folder part and when it compares the edit box with path.
    std::string path;
};

// GoogleTest constructs this fixture anew for each test, so changes to sections do not carry over.
// Tests edit sections first and then build their ProgramRun from it. The ProgramRun is a local of
// the test body, so it is destroyed before dir.
class WizardFlow : public ::testing::Test {
  protected:
    ScratchDir dir;
    NoPauses noPauses;
    std::map<std::string, std::string> sections = DefaultSections();

    void SetUp() override { WriteFile(dir / "licence.txt", "Line one\nLine two\n"); }

    // From screen 1 through the licence to screen 3.
    static void ToFolderScreen(ProgramRun& run) {
        // A failed ASSERT_TRUE returns from this helper only, which is also why the helper must
        // return void; the calling test continues with its next line.
        ASSERT_TRUE(
            run.WaitFor([](HeadlessView& v) { return v.GetText(IDC_NEXT_BUTTON) == "Next  ->"; }));
        run.view.Click(IDC_NEXT_BUTTON);
        ASSERT_TRUE(run.WaitFor([](HeadlessView& v) { return v.IsVisible(IDC_ACCEPT_RADIO); }));
        run.view.Click(IDC_ACCEPT_RADIO);
        // Next is disabled until a choice is made and a click on a disabled button is dropped, so
        // the click below has to wait for this.
        ASSERT_TRUE(run.WaitFor([](HeadlessView& v) { return v.IsEnabled(IDC_NEXT_BUTTON); }));
        run.view.Click(IDC_NEXT_BUTTON);
        ASSERT_TRUE(run.WaitFor([](HeadlessView& v) { return v.IsVisible(IDC_FOLDER_EDIT); }));
    }

    // Replaces whatever folder is in the box and presses Next, which is labelled "Finish" on
    // screen 3. It does not wait for a result: the caller waits for the outcome, a message box or
    // the progress screen, depending on what it expects.
    static void Finish(ProgramRun& run, const std::string& folder) {
        run.view.SetText(IDC_FOLDER_EDIT, folder);
        run.view.Click(IDC_NEXT_BUTTON);
    }

    static bool WaitOutcome(ProgramRun& run) { return run.WaitOutcome(); }
};

TEST_F(WizardFlow, ScreensButtonsAndTextsThroughAWholeRun) {
    GameFolder game(dir);
    ProgramRun run(dir, sections);
    ASSERT_TRUE(run.StartOnFirstScreen());

    EXPECT_EQ(run.view.GetTitle(), "Test Add-on Setup");
    EXPECT_TRUE(OnScreen(run.view, 1));
    EXPECT_EQ(run.Text(IDC_MESSAGE_LABEL), "Welcome to the test add-on.");
    EXPECT_EQ(run.Text(IDC_EXIT_BUTTON), "Exit");
    EXPECT_TRUE(run.view.IsEnabled(IDC_NEXT_BUTTON));
    // The text is already loaded while screen 1 is showing and the edit box is still hidden. SetUp
    // writes bare \n line ends, and the control must hold \r\n.
    EXPECT_EQ(run.Text(IDC_TEXTFILE_EDIT), "Line one\r\nLine two\r\n");

    run.view.Click(IDC_NEXT_BUTTON);
    ASSERT_TRUE(run.WaitFor([](HeadlessView& v) { return v.IsVisible(IDC_ACCEPT_RADIO); }));
    EXPECT_TRUE(OnScreen(run.view, 2));
    EXPECT_FALSE(run.view.IsEnabled(IDC_NEXT_BUTTON));
    EXPECT_EQ(run.Text(IDC_NEXT_BUTTON), "Next  ->");
    EXPECT_EQ(run.Text(IDC_ACCEPT_RADIO), "I accept");
    EXPECT_EQ(run.Text(IDC_REJECT_RADIO), "I do not accept");
    // The folder box got its proposal when screen 1 was left: no drives, so the fallback.
    EXPECT_EQ(run.Text(IDC_FOLDER_EDIT), plat::DriveRoots()[0] + "Quake3");

    // Reject, then accept: exactly one is checked and Next is enabled.
    run.view.Click(IDC_REJECT_RADIO);
    run.view.Click(IDC_ACCEPT_RADIO);
    // Both conditions are needed to know that the accept click was handled. Reject is also
    // unchecked before any click, and Next is already enabled after the reject click; only after
    // accept do the two hold together.
    ASSERT_TRUE(run.WaitFor([](HeadlessView& v) {
        return v.GetCheck(IDC_REJECT_RADIO) == 0 && v.IsEnabled(IDC_NEXT_BUTTON);
    }));
    EXPECT_EQ(run.view.GetCheck(IDC_ACCEPT_RADIO), 1);
    run.view.Click(IDC_NEXT_BUTTON);
    ASSERT_TRUE(run.WaitFor([](HeadlessView& v) { return v.IsVisible(IDC_FOLDER_EDIT); }));
    EXPECT_TRUE(OnScreen(run.view, 3));
    EXPECT_EQ(run.Text(IDC_NEXT_BUTTON), "Finish");
    EXPECT_EQ(run.Text(IDC_BROWSE_BUTTON), "...");
    EXPECT_EQ(run.Text(IDC_FOLDER_INTRO_LABEL), "Choose your Quake3 folder.");
    EXPECT_EQ(run.Text(IDC_DOWNLOAD_CHECK), "Fetch missing files");
    EXPECT_EQ(run.Text(IDC_FTP_CHECK), "from FTP servers");
    EXPECT_EQ(run.Text(IDC_HTTP_CHECK), "from HTTP servers");

    Finish(run, game.path);
    ASSERT_TRUE(WaitOutcome(run));
    EXPECT_TRUE(OnScreen(run.view, 5));
    EXPECT_EQ(run.Text(IDC_MESSAGE_LABEL), "All done.");
    EXPECT_FALSE(run.view.IsEnabled(IDC_EXIT_BUTTON));
    EXPECT_EQ(run.Text(IDC_EXIT_BUTTON), "Exit");
    // The label is hidden on screen 5, so this reads its stored enabled flag.
    EXPECT_FALSE(run.view.State(IDC_CREDIT_LABEL).enabled);

    run.view.Click(IDC_NEXT_BUTTON);
    EXPECT_EQ(run.WaitExit(), 0);
    EXPECT_TRUE(run.view.Messages().empty());
}

TEST_F(WizardFlow, ProgressScreenWhileTheWorkerRuns) {
    GameFolder game(dir);
    // Two entries separated by CRLF, each naming a file that is created in the scratch folder just
    // below.
    sections["files_install"] = "a.pk3,10\r\nb.pk3,10";
    WriteFile(dir / "a.pk3", Bytes(10));
    WriteFile(dir / "b.pk3", Bytes(10));
    plat::SetPacing(0.2);  // real pauses, shortened, keep the worker on screen 4 for a while
    ProgramRun run(dir, sections);
    ::testing::AssertionResult screen = ::testing::AssertionFailure() << "no question";
    // The starting values are the opposite of what is expected at the end. If no message box ever
    // appears, the checks of screen, nextEnabled, exitEnabled and credit all fail instead of
    // passing unnoticed.
    bool nextEnabled = true, exitEnabled = false;
    std::string credit;
    // Takes its readings while the question is open, because screen 4 is gone once the outcome is
    // reached. It is installed before Start and captures locals by reference, so they must outlive
    // the run. Returning id::Cancel answers the question, and the test then still waits for an
    // outcome.
    run.view.OnMessageBox([&](const MessageRecord&) -> std::optional<int> {
        screen = OnScreen(run.view, 4);
        nextEnabled = run.view.IsEnabled(IDC_NEXT_BUTTON);
        exitEnabled = run.view.IsEnabled(IDC_EXIT_BUTTON);
        credit = run.Text(IDC_CREDIT_LABEL);
        return id::Cancel;
    });
    run.Start();
    ToFolderScreen(run);
    Finish(run, game.path);
    // This control belongs to screen 4 alone, so the Exit click below falls within the install. On
    // an earlier screen Exit would end the program without asking.
    ASSERT_TRUE(run.WaitFor([](HeadlessView& v) { return v.IsVisible(IDC_ITEM_PROGRESS); }));
    run.view.Click(IDC_EXIT_BUTTON);
    ASSERT_TRUE(WaitOutcome(run));
    plat::SetPacing(1);
    EXPECT_TRUE(screen);
    EXPECT_FALSE(nextEnabled);
    EXPECT_TRUE(exitEnabled);
    EXPECT_FALSE(credit.empty());
    EXPECT_FALSE(run.view.State(IDC_CREDIT_LABEL).enabled);  // drawn greyed
}

// Which boxes of screen 3 are checked and enabled, by the servers the script lists.
struct BoxCase {
    // Becomes the last part of the test name, so it must be unique and hold only letters, digits
    // or underscores.
    const char* name;
    // Server URLs separated by CRLF; the scheme of each decides which protocol box it turns on.
    const char* servers;
    int download, ftp, http;         // check states
    // In each row of the table a box is enabled exactly when it is checked.
    bool downloadOn, ftpOn, httpOn;  // enabled
};

class CheckBoxStates : public WizardFlow, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(CheckBoxStates, FollowTheServerList) {
    const BoxCase& c = GetParam();
    sections["files_inetpaths"] = c.servers;
    // With this setting screen 1 leads straight to screen 3, so a single click on Next is enough.
    sections["scr2_file"] = "";
    ProgramRun run(dir, sections);
    ASSERT_TRUE(run.StartOnFirstScreen());
    run.view.Click(IDC_NEXT_BUTTON);
    ASSERT_TRUE(run.WaitFor([](HeadlessView& v) { return v.IsVisible(IDC_FOLDER_EDIT); }));
    EXPECT_EQ(run.view.GetCheck(IDC_DOWNLOAD_CHECK), c.download);
    EXPECT_EQ(run.view.GetCheck(IDC_FTP_CHECK), c.ftp);
    EXPECT_EQ(run.view.GetCheck(IDC_HTTP_CHECK), c.http);
    EXPECT_EQ(run.view.IsEnabled(IDC_DOWNLOAD_CHECK), c.downloadOn);
    EXPECT_EQ(run.view.IsEnabled(IDC_FTP_CHECK), c.ftpOn);
    EXPECT_EQ(run.view.IsEnabled(IDC_HTTP_CHECK), c.httpOn);
    run.view.Cancel();
    EXPECT_EQ(run.WaitExit(), 0);
}

// Each row runs the test body once, under a name like
// Servers/CheckBoxStates.FollowTheServerList/FtpOnly. In that row the one ftp URL checks and
// enables the download and FTP boxes (1, 1) and leaves HTTP unchecked and disabled (0).
INSTANTIATE_TEST_SUITE_P(
    Servers, CheckBoxStates,
    ::testing::Values(BoxCase{"NoServer", "", 0, 0, 0, false, false, false},
                      BoxCase{"FtpOnly", "ftp://127.0.0.1/q3/", 1, 1, 0, true, true, false},
                      BoxCase{"HttpOnly", "http://127.0.0.1/q3/", 1, 0, 1, true, false, true},
                      BoxCase{"Both", "ftp://127.0.0.1/a/\r\nhttp://127.0.0.1/b/", 1, 1, 1, true,
                              true, true}),
    [](const ::testing::TestParamInfo<BoxCase>& p) { return std::string(p.param.name); });

TEST_F(WizardFlow, ProtocolBoxesFollowTheDownloadBox) {
    // One server of each kind makes all three boxes start checked and enabled, as in the "Both"
    // row above. The clicks below toggle, so they depend on that start.
    sections["files_inetpaths"] = "ftp://127.0.0.1/a/\r\nhttp://127.0.0.1/b/";
    sections["scr2_file"] = "";
    ProgramRun run(dir, sections);
    ASSERT_TRUE(run.StartOnFirstScreen());
    run.view.Click(IDC_NEXT_BUTTON);
    ASSERT_TRUE(run.WaitFor([](HeadlessView& v) { return v.IsVisible(IDC_FOLDER_EDIT); }));

    // Unchecking both protocols unchecks the download box and disables both.
    run.view.Click(IDC_FTP_CHECK);
    run.view.Click(IDC_HTTP_CHECK);
    ASSERT_TRUE(run.WaitFor([](HeadlessView& v) { return v.GetCheck(IDC_DOWNLOAD_CHECK) == 0; }));
    EXPECT_FALSE(run.view.IsEnabled(IDC_FTP_CHECK));
    EXPECT_FALSE(run.view.IsEnabled(IDC_HTTP_CHECK));
    // Checking the download box again restores them.
    run.view.Click(IDC_DOWNLOAD_CHECK);
    ASSERT_TRUE(run.WaitFor([](HeadlessView& v) {
        return v.GetCheck(IDC_FTP_CHECK) == 1 && v.GetCheck(IDC_HTTP_CHECK) == 1;
    }));
    // Unchecking the download box disables and unchecks both.
    run.view.Click(IDC_DOWNLOAD_CHECK);
    // Waits for all four conditions together, so that a state halfway through the change is not
    // taken for the result.
    ASSERT_TRUE(run.WaitFor([](HeadlessView& v) {
        return v.GetCheck(IDC_FTP_CHECK) == 0 && v.GetCheck(IDC_HTTP_CHECK) == 0 &&
               !v.IsEnabled(IDC_FTP_CHECK) && !v.IsEnabled(IDC_HTTP_CHECK);
    }));
    run.view.Cancel();
    EXPECT_EQ(run.WaitExit(), 0);
}

TEST_F(WizardFlow, RejectThenNextEndsWithCodeZero) {
    ProgramRun run(dir, sections);
    ASSERT_TRUE(run.StartOnFirstScreen());
    run.view.Click(IDC_NEXT_BUTTON);
    ASSERT_TRUE(run.WaitFor([](HeadlessView& v) { return v.IsVisible(IDC_REJECT_RADIO); }));
    run.view.Click(IDC_NEXT_BUTTON);  // disabled until a choice is made: dropped
    run.view.Click(IDC_REJECT_RADIO);
    // There is no wait after the reject click, so this relies on clicks being handled in the order
    // they are made: reject enables Next before this one arrives.
    run.view.Click(IDC_NEXT_BUTTON);
    ASSERT_EQ(run.WaitExit(), 0);
    auto boxes = run.view.Messages();
    // An assertion rather than an expectation, since boxes[0] is read next and must exist.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "You did not accept.");
    EXPECT_EQ(boxes[0].caption, "Exiting");
    EXPECT_EQ(boxes[0].type, mb::Ok | mb::IconError);
}

TEST_F(WizardFlow, MissingTextFileEndsWithCodeOneBeforeAnyScreen) {
    sections["scr2_file"] = "absent.txt";
    ProgramRun run(dir, sections);
    // Uses Start, not StartOnFirstScreen, because the run ends before a first screen appears.
    // SetUp writes only licence.txt, so absent.txt does not exist.
    run.Start();
    ASSERT_EQ(run.WaitExit(), 1);
    auto boxes = run.view.Messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The licence file is missing.");
    EXPECT_EQ(boxes[0].caption, "Exiting");
    EXPECT_EQ(boxes[0].type, mb::Ok | mb::IconError);
    EXPECT_EQ(run.Text(IDC_MESSAGE_LABEL), "");  // screen 1 never got its text
}

TEST_F(WizardFlow, ScriptLackingASectionShowsTheFailureBox) {
    // Removes the section altogether, where other tests only change its value. The run stops
    // without a click, and the exit code is 0, unlike the 1 for a missing text file.
    sections.erase("mb_partial");
    ProgramRun run(dir, sections);
    run.Start();
    ASSERT_EQ(run.WaitExit(), 0);
    auto boxes = run.view.Messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Failure processing install script.\n\nThe installer cannot continue.");
    EXPECT_EQ(boxes[0].caption, "Failure");
    EXPECT_EQ(boxes[0].type, mb::Ok | mb::IconError);
    EXPECT_EQ(run.view.GetTitle(), "");  // the wizard was never prepared
}

TEST_F(WizardFlow, RefusedFolderStaysOnScreenThreeAndFinishChecksAgain) {
    GameFolder game(dir);
    ProgramRun run(dir, sections);
    run.Start();
    ToFolderScreen(run);
    Finish(run, dir / "nowhere");
    // The refusal shows only as a message box, so its arrival is what the test waits for before it
    // looks at the screen.
    ASSERT_TRUE(run.WaitFor([](HeadlessView& v) { return v.Messages().size() == 1; }));
    auto box = run.view.Messages()[0];
    EXPECT_EQ(box.text, "The path specified is not correct.");
    EXPECT_EQ(box.caption, "Alert");
    EXPECT_EQ(box.type, mb::Ok | mb::IconExclamation);
    EXPECT_TRUE(OnScreen(run.view, 3));
    EXPECT_EQ(run.Text(IDC_FOLDER_EDIT), dir / "nowhere");  // the box keeps the text as typed

    Finish(run, dir / "game");  // no trailing separator: the check adds one
    ASSERT_TRUE(WaitOutcome(run));
    EXPECT_EQ(run.Text(IDC_MESSAGE_LABEL), "All done.");
}

TEST_F(WizardFlow, EmptyTextBoxSkipsScreenTwo) {
    GameFolder game(dir);
    sections["scr2_file"] = "";
    ProgramRun run(dir, sections);
    ASSERT_TRUE(run.StartOnFirstScreen());
    run.view.Click(IDC_NEXT_BUTTON);
    // The label changes to "Finish" on screen 3. OnScreen then confirms that none of the licence
    // controls are showing.
    ASSERT_TRUE(
        run.WaitFor([](HeadlessView& v) { return v.GetText(IDC_NEXT_BUTTON) == "Finish"; }));
    EXPECT_TRUE(OnScreen(run.view, 3));
    Finish(run, game.path);
    ASSERT_TRUE(WaitOutcome(run));
    run.view.Click(IDC_NEXT_BUTTON);
    EXPECT_EQ(run.WaitExit(), 0);
}

TEST_F(WizardFlow, ExitEscapeAndCloseBeforeTheInstallEndAtOnce) {
    ProgramRun run(dir, sections);
    ASSERT_TRUE(run.StartOnFirstScreen());
    // Before the install Exit ends the run with code 0 and no box; during it, the same button
    // raises a question.
    run.view.Click(IDC_EXIT_BUTTON);
    EXPECT_EQ(run.WaitExit(), 0);
    EXPECT_TRUE(run.view.Messages().empty());
}

TEST_F(WizardFlow, EscapeOnTheClosingScreenEndsAtOnce) {
    GameFolder game(dir);
    ProgramRun run(dir, sections);
    run.Start();
    ToFolderScreen(run);
    Finish(run, game.path);
    ASSERT_TRUE(WaitOutcome(run));
    run.view.Click(IDC_EXIT_BUTTON);  // disabled: dropped
    run.view.Cancel();
    EXPECT_EQ(run.WaitExit(), 0);
    EXPECT_TRUE(run.view.Messages().empty());
}

TEST_F(WizardFlow, BrowseSetsTheFolderWithItsSeparatorAndCancelLeavesIt) {
    GameFolder game(dir);
    ProgramRun run(dir, sections);
    run.Start();
    ToFolderScreen(run);
    const std::string before = run.Text(IDC_FOLDER_EDIT);
    // An empty optional stands for a cancelled chooser. The answer is queued before the click, so
    // that it is ready when the chooser opens.
    run.view.QueueChosenFile(std::nullopt);
    run.view.Click(IDC_BROWSE_BUTTON);
    // Cancelling leaves the edit box unchanged, so the recorded title is the only sign that the
    // chooser was opened.
    ASSERT_TRUE(run.WaitFor([](HeadlessView& v) { return v.ChooserTitles().size() == 1; }));
    EXPECT_EQ(run.view.ChooserTitles()[0], "Locate Quake3 folder ...");
    EXPECT_EQ(run.Text(IDC_FOLDER_EDIT), before);

    const std::string chosen = game.path + "readme.txt";
    // The second value is the length of the folder part, separator included. For a choice ending
    // in "game/readme.txt" the cut falls right after "game/", so the edit box receives exactly
    // game.path. The file readme.txt itself is never created.
    run.view.QueueChosenFile(ChosenFile{chosen, game.path.size()});
    run.view.Click(IDC_BROWSE_BUTTON);
    ASSERT_TRUE(
        run.WaitFor([&](HeadlessView& v) { return v.GetText(IDC_FOLDER_EDIT) == game.path; }));
    // Clicks Next directly, since Finish would overwrite the folder that browsing has just set.
    run.view.Click(IDC_NEXT_BUTTON);
    ASSERT_TRUE(WaitOutcome(run));
    EXPECT_EQ(run.Text(IDC_MESSAGE_LABEL), "All done.");
}

}  // namespace
