// The smallest view of the wizard (print_view.h) runs whole programs through the wizard's view
// contract alone: an installation, a refused folder, and a run that fails with its reason.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/wizard_harness.h"
#include "ui/print_view.h"

using namespace testing_support;
using namespace wizard_test;

namespace {

// A final newline adds no empty entry, so back() is the last line printed.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Compares whole lines, so a longer line that merely contains the text does not match.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// dir is declared first because game is built from it; it is also destroyed last, after the other
// members.
class PrintViewRun : public ::testing::Test {
  protected:
    ScratchDir dir;
    NoPauses noPauses;
    std::map<std::string, std::string> sections = DefaultSections();
    std::string game = dir / "game/";
    std::ostringstream out;

    void SetUp() override {
        // Without a licence file the program goes from the introduction straight to the folder
        // screen, as the first test expects.
        sections["scr2_file"] = "";
        // This is the file that files_exist names, so game is accepted as the folder.
        WriteFile(game + "baseq3/pak0.pk3", "pak");
    }

    // Runs the program on the print view with the folder given; its exit code.
    std::optional<int> Run(const std::string& folder) {
        ProgramRun run(dir, sections);
        PrintView view(out, folder);
        run.Start(view);
        // A run that does not end in time gives nullopt, which fails the comparison with 0.
        return run.WaitExit();
    }
};

TEST_F(PrintViewRun, InstallsAndEndsWithDone) {
    // The source lies in the current directory under the path the script lists, and its 5000 bytes
    // match the size given there.
    WriteFile(dir / "baseq3/zz-addon.pk3", Bytes(5000));
    sections["files_install"] = "baseq3\\zz-addon.pk3,5000";
    EXPECT_EQ(Run(game), 0);
    const std::vector<std::string> lines = Lines(out.str());
    // Stops the test before begin() + 3 could pass the end.
    ASSERT_GE(lines.size(), 4u) << out.str();
    EXPECT_EQ(
        std::vector<std::string>(lines.begin(), lines.begin() + 3),
        (std::vector<std::string>{"Title: Test Add-on Setup",
                                  "Introduction: Welcome to the test add-on.", "Folder: " + game}));
    EXPECT_TRUE(Has(lines, "Overall: Copying files...")) << out.str();
    EXPECT_TRUE(Has(lines, "Item: Copying zz-addon.pk3")) << out.str();
    EXPECT_EQ(lines.back(), "Outcome: All done.");
    EXPECT_EQ(ReadFile(game + "baseq3/zz-addon.pk3"), Bytes(5000));
}

// The folder is never created. The view answers the refusal with OnExit, and since the code is 0
// here too, the last line is what tells the cases apart.
TEST_F(PrintViewRun, ARefusedFolderIsNoticedAndTheViewLeaves) {
    EXPECT_EQ(Run(dir / "nowhere/"), 0);
    const std::vector<std::string> lines = Lines(out.str());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Alert: The path specified is not correct.");
    EXPECT_FALSE(Has(lines, "Outcome: All done."));
}

TEST_F(PrintViewRun, AFailedRunGivesItsReasonBeforeItsText) {
    sections["files_install"] = "baseq3\\zz-addon.pk3,5000";  // not at hand, no server
    // A failed download still exits with 0; the failure shows only in the printed lines.
    EXPECT_EQ(Run(game), 0);
    const std::vector<std::string> lines = Lines(out.str());
    ASSERT_GE(lines.size(), 2u) << out.str();
    EXPECT_EQ(lines.back(), "Outcome: A file could not be fetched.");
    // rfind with position 0 tests for a prefix, leaving the rest of the reason open. The reason
    // must come directly before the outcome.
    EXPECT_EQ(lines[lines.size() - 2].rfind("Reason: Missing: baseq3", 0), 0u) << out.str();
}

}  // namespace
