// Installs and removals end to end on the headless dialog, with real files: an install taken back
// leaves the game folder as it was (every file, its bytes and its permission bits) and no link;
// a file changed since the install stays; two add-ons that replace one file are removed in
// either order; an install over itself keeps the first backups.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/wizard_harness.h"
#include "ui/controls.h"

using namespace testing_support;
using namespace wizard_test;
namespace fs = std::filesystem;

namespace {

// A file's bytes and its permission bits (none on Windows, where they are not kept).
struct FileState {
    std::string bytes;
    unsigned mode = 0;
    bool operator==(const FileState&) const = default;
};
using Files = std::map<std::string, FileState>;

Files Snapshot(const std::string& folder) {
    Files files;
    if (!fs::exists(folder))
        return files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file())
            continue;
        FileState state{ReadFile(e.path().string()), 0};
#if !defined(_WIN32)
        state.mode = static_cast<unsigned>(e.status().permissions());
#endif
        files[fs::relative(e.path(), folder).generic_string()] = state;
    }
    return files;
}

// The game folder's files without the install records (.q3setup/).
Files GameFiles(const std::string& game) {
    Files files = Snapshot(game);
    std::erase_if(files, [](const auto& f) { return f.first.rfind(".q3setup/", 0) == 0; });
    return files;
}

void PrintTo(const FileState& state, std::ostream* os) {
    *os << state.bytes.size() << " bytes, mode " << std::oct << state.mode << std::dec;
}

// An add-on: its script's sections and the files it stages beside the program.
struct AddOn {
    std::string title;
    std::map<std::string, std::string> staged;  // name as the script lists it -> bytes
    std::vector<std::string> deleted;
    std::string link;  // a files_create line, or none
};

class Uninstall : public ::testing::Test {
  protected:
    ScratchDir dir;
    NoPauses noPauses;
    std::string game = dir / "game/";

    void SetUp() override {
        WriteFile(game + "baseq3/pak0.pk3", "the game's own data");
        WriteFile(game + "baseq3/a.cfg", "the game's a.cfg\n");
        WriteFile(game + "baseq3/old.cfg", "the game's old.cfg\n");
#if !defined(_WIN32)
        fs::permissions(game + "baseq3/a.cfg", fs::perms(0640));
        fs::permissions(game + "baseq3/old.cfg", fs::perms(0600));
#endif
    }

    static AddOn X() {
        return {"Add-on X",
                {{"baseq3\\a.cfg", "X's a.cfg\n"}, {"baseq3\\maps\\x.bsp", Bytes(5000, 7)}},
                {"baseq3\\old.cfg"},
                "http://example.org/x,Add-on X\\Home Page"};
    }
    static AddOn Y() {
        return {"Add-on Y", {{"baseq3\\a.cfg", "Y's a.cfg, longer\n"}}, {}, ""};
    }

    std::map<std::string, std::string> Sections(const AddOn& addon) {
        std::map<std::string, std::string> sections = DefaultSections();
        sections["misc_title"] = addon.title;
        sections["scr2_file"] = "";
        std::string install, deleted;
        for (const auto& [name, bytes] : addon.staged)
            install += (install.empty() ? "" : "\r\n") + name + "," + std::to_string(bytes.size());
        for (const std::string& name : addon.deleted)
            deleted += (deleted.empty() ? "" : "\r\n") + name;
        sections["files_install"] = install;
        sections["files_delete"] = deleted;
        sections["files_create"] = addon.link;
        return sections;
    }

    // Stages the add-on's files and installs it into the game folder; the closing text.
    std::string Install(const AddOn& addon) {
        for (const auto& [name, bytes] : addon.staged) {
            std::string path = name;
            for (char& c : path)
                if (c == '\\')
                    c = '/';
            WriteFile(dir / path, bytes);
        }
        ProgramRun run(dir, Sections(addon));
        EXPECT_TRUE(run.StartOnFirstScreen());
        run.view.Click(ui::IDC_NEXT_BUTTON);
        EXPECT_TRUE(run.WaitFor(
            [](ui::HeadlessView& v) { return v.GetText(ui::IDC_NEXT_BUTTON) == "Finish"; }));
        run.view.SetText(ui::IDC_FOLDER_EDIT, game);
        run.view.Click(ui::IDC_NEXT_BUTTON);
        EXPECT_TRUE(run.WaitOutcome());
        const std::string text = run.Text(ui::IDC_MESSAGE_LABEL);
        run.view.Click(ui::IDC_NEXT_BUTTON);  // Done
        EXPECT_EQ(run.WaitExit(), 0);
        return text;
    }

    // Removes the add-on from the game folder through the wizard; the closing text.
    std::string Remove(const AddOn& addon) {
        ProgramRun run(dir, Sections(addon));
        run.StartUninstall(game);
        EXPECT_TRUE(run.WaitFor(
            [](ui::HeadlessView& v) { return v.GetText(ui::IDC_NEXT_BUTTON) == "Next  ->"; }));
        EXPECT_NE(run.Text(ui::IDC_MESSAGE_LABEL).find("This removes " + addon.title),
                  std::string::npos);
        run.view.Click(ui::IDC_NEXT_BUTTON);
        EXPECT_TRUE(run.WaitOutcome());
        const std::string text = run.Text(ui::IDC_MESSAGE_LABEL);
        run.view.Click(ui::IDC_NEXT_BUTTON);  // Done
        EXPECT_EQ(run.WaitExit(), 0);
        return text;
    }

    std::string Record(const AddOn& addon) {
        std::string name;
        for (char c : addon.title)
            name += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return game + ".q3setup/" + name;
    }
};

TEST_F(Uninstall, TakesBackAWholeInstallFileForFileAndLeavesNoLink) {
    const Files before = Snapshot(game);
    EXPECT_EQ(Install(X()), "All done.");
    EXPECT_EQ(ReadFile(game + "baseq3/a.cfg"), "X's a.cfg\n");
    EXPECT_FALSE(Exists(game + "baseq3/old.cfg"));
    EXPECT_TRUE(Exists(dir / "menu/Add-on X/Home Page.url"));
    EXPECT_TRUE(Exists(Record(X()) + "/record.txt"));
#if !defined(_WIN32)
    // Beside the add-on's links, the entry that removes it: the record's copy of the program,
    // run in a terminal.
    std::string remover;
    for (const auto& e : fs::directory_iterator(dir / "menu/Add-on X"))
        if (e.path().filename().string().rfind("q3setup.add-on-x.", 0) == 0)
            remover = ReadFile(e.path().string());
    EXPECT_NE(remover.find("Name=Remove Add-on X\n"), std::string::npos) << remover;
    EXPECT_NE(remover.find("/.q3setup/add-on-x/"), std::string::npos) << remover;
    EXPECT_NE(remover.find(" --uninstall\n"), std::string::npos) << remover;
    EXPECT_NE(remover.find("Terminal=true\n"), std::string::npos) << remover;
#endif

    const std::string text = Remove(X());
    EXPECT_NE(text.find("Add-on X is removed from"), std::string::npos) << text;
    EXPECT_NE(text.find("Files and links removed: 2. Files of the game put back: 2."),
              std::string::npos)
        << text;
    EXPECT_EQ(Snapshot(game), before);
    EXPECT_FALSE(Exists(game + ".q3setup"));
    EXPECT_FALSE(Exists(game + "baseq3/maps"));  // the folder the install made
    EXPECT_EQ(Snapshot(dir / "menu"), Files{});
    EXPECT_FALSE(Exists(dir / "menu/Add-on X"));
}

// What the user changed since the install is theirs: it stays, named in the closing text; the
// game's own version of a replaced file stays in the record for them. Everything else goes back.
TEST_F(Uninstall, AFileChangedSinceTheInstallStays) {
    struct Case {
        const char* name;
        std::string changed;  // below the game folder
        bool replaced;        // the add-on replaced a file of the game there
    };
    const Case cases[] = {
        {"TheAddOnsOwnFile", "baseq3/maps/x.bsp", false},
        {"AFileItReplaced", "baseq3/a.cfg", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Files before = Snapshot(game);
        Install(X());
        WriteFile(game + c.changed, "the user's own edit\n");
        const std::string text = Remove(X());
        EXPECT_NE(text.find("are left as they are"), std::string::npos) << text;
        EXPECT_NE(text.find(fs::path(c.changed).make_preferred().string()), std::string::npos)
            << text;
        EXPECT_EQ(ReadFile(game + c.changed), "the user's own edit\n");
        Files expected = before;
        expected[c.changed] = {"the user's own edit\n", Snapshot(game)[c.changed].mode};
        EXPECT_EQ(GameFiles(game), expected);
        const Files kept = Snapshot(Record(X()));
        bool backupKept = false;
        for (const auto& [path, state] : kept)
            backupKept = backupKept || (path.rfind("backups/", 0) == 0 &&
                                        state.bytes == before.at("baseq3/a.cfg").bytes);
        EXPECT_EQ(backupKept, c.replaced);
        // The next case starts from the game as it was.
        fs::remove_all(game + ".q3setup");
        fs::remove_all(game + "baseq3/maps");
        WriteFile(game + "baseq3/a.cfg", before.at("baseq3/a.cfg").bytes);
#if !defined(_WIN32)
        fs::permissions(game + "baseq3/a.cfg", fs::perms(before.at("baseq3/a.cfg").mode));
#endif
    }
}

// Y replaces the file X put there; whichever is removed first, the game ends as it began.
TEST_F(Uninstall, TwoAddOnsOnOneFileAreRemovedInEitherOrder) {
    const Files before = Snapshot(game);
    for (bool xFirst : {true, false}) {
        SCOPED_TRACE(xFirst ? "X removed first" : "Y removed first");
        Install(X());
        Install(Y());
        EXPECT_EQ(ReadFile(game + "baseq3/a.cfg"), "Y's a.cfg, longer\n");
        Remove(xFirst ? X() : Y());
        EXPECT_EQ(ReadFile(game + "baseq3/a.cfg"), xFirst ? "Y's a.cfg, longer\n" : "X's a.cfg\n");
        Remove(xFirst ? Y() : X());
        EXPECT_EQ(Snapshot(game), before);
        EXPECT_FALSE(Exists(game + ".q3setup"));
    }
}

// The state before the first install is the one to return to.
TEST_F(Uninstall, AnInstallOverItselfKeepsTheFirstBackups) {
    const Files before = Snapshot(game);
    Install(X());
    AddOn again = X();
    again.staged["baseq3\\a.cfg"] = "X's a.cfg, version 2\n";
    Install(again);
    EXPECT_EQ(ReadFile(game + "baseq3/a.cfg"), "X's a.cfg, version 2\n");
    Remove(again);
    EXPECT_EQ(Snapshot(game), before);
}

TEST_F(Uninstall, NothingToRemoveIsSaidAndChangesNothing) {
    const Files before = Snapshot(game);
    ProgramRun run(dir, Sections(X()));
    run.view.QueueAnswer(ui::id::Ok);
    run.StartUninstall(game);
    EXPECT_EQ(run.WaitExit(), 0);
    const auto boxes = run.view.Messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Alert");
    EXPECT_EQ(boxes[0].text.rfind("No installation of Add-on X was found in ", 0), 0u)
        << boxes[0].text;
    EXPECT_EQ(Snapshot(game), before);
}

// A removal killed while it deleted its record: the game is back, the record folder was renamed
// and partly deleted. The next removal has nothing to remove and takes what is left of it away;
// the folder of records goes with it.
TEST_F(Uninstall, WhatARemovalCutOffWhileDeletingItsRecordLeftGoesWithTheNext) {
    const Files before = Snapshot(game);
    Install(X());
    Remove(X());
    ASSERT_EQ(Snapshot(game), before);
    // What the removal's last step leaves when it is cut off: the record renamed, its journal
    // already deleted, a backup not yet.
    WriteFile(game + ".q3setup/~add-on-x.removed/backups/1", "the game's old.cfg\n");
    ProgramRun run(dir, Sections(X()));
    run.view.QueueAnswer(ui::id::Ok);
    run.StartUninstall(game);
    EXPECT_EQ(run.WaitExit(), 0);
    ASSERT_EQ(run.view.Messages().size(), 1u);
    EXPECT_EQ(run.view.Messages()[0].text.rfind("No installation of Add-on X", 0), 0u);
    EXPECT_FALSE(fs::exists(game + ".q3setup"));
    EXPECT_EQ(Snapshot(game), before);
}

}  // namespace
