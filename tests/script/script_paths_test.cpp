// Scripts whose file names would reach outside the install folder, the current directory or the
// programs folder are refused as a whole.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "script/script.h"
#include "script_test_util.h"
#include "support/test_support.h"

using namespace script_test;
using testing_support::DebugCapture;
using testing_support::ScratchDir;

namespace {

// Loads scripts that each hold one path of interest and checks that the loader either accepts the
// script silently and stores the line, or refuses it with a single debug line naming the section
// and the entry. Which part of a line is checked depends on its section: the name before the first
// comma for files to install, the whole line for files to delete, and the text after the first
// comma for links. The remaining tests settle which sections and lines count and call the path
// check directly.
struct PathCase {
    const char* name;
    const char* section;
    const char* line;
    bool refused;
};

// Test names in listings show the case name instead of the bytes of the case.
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(ScriptPaths, AreRefusedOnlyWhenTheyLeaveTheirFolder) {
    ScratchDir dir;
    DebugCapture capture;
    const PathCase& c = GetParam();
    // The first entry passes in each section the table uses, so a refusal can only come from
    // c.line, and the check has to go on past a good entry to find it.
    const std::string script =
        AllHeaders() + "[" + c.section + "]\nsafe\\name.txt,1\n" + c.line + "\n";
    EXPECT_EQ(LoadScript(script), !c.refused);
    if (c.refused) {
        // Stops the test here if nothing was reported, since the next line indexes the first
        // report.
        ASSERT_EQ(capture.Lines().size(), 1u) << capture.All();
        const std::string report = capture.Lines()[0];
        EXPECT_NE(report.find(c.line), std::string::npos) << report;
        EXPECT_NE(report.find(std::string("[") + c.section + "]"), std::string::npos) << report;
    } else {
        EXPECT_TRUE(capture.Lines().empty()) << capture.All();
        // An accepted line is stored as written: slashes are not converted, and the commas stay in
        // the entry.
        EXPECT_EQ(ValueOf(c.section), std::string("safe\\name.txt,1|") + c.line);
    }
}

// A link name runs from the first comma to the end of the line. "play.exe,a,b\..\..\x" therefore
// has the name "a,b\..\..\x", which contains parent steps and is refused. In "play.exe,My
// Mod,..\x" the first part of the name is "My Mod,..", which is not made of dots alone, so it
// passes. Without a comma, a files_install or files_create line has no name to check and is
// accepted.
const PathCase kPathCases[] = {
    // Required files: the name before the first comma.
    {"InstallParentBackslash", "files_install", "..\\baseq3\\x.pk3,5", true},
    {"InstallParentSlash", "files_install", "maps/../../etc/passwd,5", true},
    {"InstallParentInside", "files_install", "maps\\..\\x.bsp,5", true},
    {"InstallParentAlone", "files_install", "..,5", true},
    {"InstallParentLast", "files_install", "maps/..,5", true},
    {"InstallThreeDots", "files_install", "...\\x.bsp,5", true},
    {"InstallDotsAndSpace", "files_install", "maps\\.. \\x.bsp,5", true},
    {"InstallRootSlash", "files_install", "/etc/passwd,5", true},
    {"InstallRootBackslash", "files_install", "\\Windows\\x.dll,5", true},
    {"InstallUncPath", "files_install", "\\\\server\\share\\x,5", true},
    {"InstallDrive", "files_install", "C:\\Windows\\x.dll,5", true},
    {"InstallDriveRelative", "files_install", "d:x.dll,5", true},
    {"InstallPlainName", "files_install", "x.bsp,5", false},
    {"InstallSubfolders", "files_install", "baseq3/maps\\x.bsp,5", false},
    {"InstallDotsInsideName", "files_install", "maps\\x..bsp,5", false},
    {"InstallDotsStartName", "files_install", "..x\\y.bsp,5", false},
    {"InstallCurrentFolder", "files_install", ".\\maps\\x.bsp,5", false},
    {"InstallColonLater", "files_install", "maps\\C:x,5", false},
    {"InstallParentInSize", "files_install", "x.bsp,..\\5", false},
    {"InstallNoCommaHasNoName", "files_install", "..\\x.bsp", false},
    // Files to delete: the whole line.
    {"DeleteParent", "files_delete", "..\\..\\autoexec.cfg", true},
    {"DeleteParentSlash", "files_delete", "baseq3/../../x", true},
    {"DeleteRoot", "files_delete", "/home/user/.bashrc", true},
    {"DeleteDrive", "files_delete", "C:\\boot.ini", true},
    {"DeletePlain", "files_delete", "baseq3\\old.pk3", false},
    // Links: the link name after the first comma; the target may point anywhere.
    {"LinkNameParent", "files_create", "play.exe,..\\..\\Startup\\evil", true},
    {"LinkNameParentSlash", "files_create", "play.exe,My Mod/../../x", true},
    {"LinkNameRoot", "files_create", "play.exe,/etc/profile.d/x", true},
    {"LinkNameDrive", "files_create", "http://example.test/,C:\\x", true},
    {"LinkNameWithSecondComma", "files_create", "play.exe,a,b\\..\\..\\x", true},
    {"LinkNameCommaBeforeDots", "files_create", "play.exe,My Mod,..\\x", false},
    {"LinkPlain", "files_create", "play.exe -window,My Mod\\Play My Mod", false},
    {"LinkTargetParent", "files_create", "..\\quake3.exe +set fs_game mod,My Mod\\Play", false},
    {"LinkTargetAbsolute", "files_create", "/usr/bin/quake3,My Mod\\Play", false},
    {"LinkWebTarget", "files_create", "http://example.test/../x,My Mod\\Home Page", false},
    {"LinkWithoutComma", "files_create", "..\\..\\x", false},
    // Folders that are only looked at.
    {"LocalPathParent", "files_localpaths", "..\\Games\\Quake3", false},
    {"LocalPathRoot", "files_localpaths", "\\Quake3", false},
};

INSTANTIATE_TEST_SUITE_P(Script, ScriptPaths, ::testing::ValuesIn(kPathCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ScriptPathsCheck, ExistFileMayNameAnyPath) {
    ScratchDir dir;
    DebugCapture capture;
    ASSERT_TRUE(LoadScript(AllHeaders() + "[files_exist]\n..\\baseq3\\pak0.pk3\n"));
    EXPECT_EQ(g_files_exist, "..\\baseq3\\pak0.pk3");
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(ScriptPathsCheck, TheFirstOffendingLineIsNamed) {
    ScratchDir dir;
    DebugCapture capture;
    // Three entries here would be refused: /first, /second and the link name ..\b. One report in
    // all shows that the check ends at the first.
    EXPECT_FALSE(LoadScript(AllHeaders() +
                            "[files_delete]\nok.txt\n/first\n/second\n[files_create]\na,..\\b\n"));
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0],
              "Install script refused: [files_delete] line \"/first\" names a path outside its "
              "folder");
}

TEST(ScriptPathsCheck, AnEarlierRepeatOfTheSectionDoesNotCount) {
    // Only the last appearance of a list section is kept, so only it can be written.
    ScratchDir dir;
    // The entry ..\x has been replaced by the time paths are checked, so the check must run on the
    // stored values after reading, not on each line as it is read.
    EXPECT_TRUE(LoadScript(AllHeaders() + "[files_delete]\n..\\x\n[files_delete]\ny\n"));
    EXPECT_EQ(ValueOf("files_delete"), "y");
}

// A path escapes if it starts with a slash or backslash, if it starts with a letter and a colon,
// or if one of its parts consists of dots and blanks with at least two dots. So ". ." and "a\..."
// escape, while a single dot, an empty part as in "a\\b" and the digit in "1:x" do not. Parent
// steps are not added up: "a/../b" would stay inside its folder and is still refused.
TEST(ScriptPathsCheck, IsEscapingPath) {
    EXPECT_FALSE(G_IsEscapingPath(""));
    EXPECT_FALSE(G_IsEscapingPath("."));
    EXPECT_FALSE(G_IsEscapingPath("a\\.\\b"));
    EXPECT_FALSE(G_IsEscapingPath("a b\\c"));
    EXPECT_FALSE(G_IsEscapingPath("a\\\\b"));
    EXPECT_FALSE(G_IsEscapingPath("1:x"));
    EXPECT_TRUE(G_IsEscapingPath(".."));
    EXPECT_TRUE(G_IsEscapingPath(". ."));
    EXPECT_TRUE(G_IsEscapingPath("a\\..."));
    EXPECT_TRUE(G_IsEscapingPath("a/../b"));
    EXPECT_TRUE(G_IsEscapingPath("/"));
    EXPECT_TRUE(G_IsEscapingPath("\\"));
    EXPECT_TRUE(G_IsEscapingPath("Z:"));
}

}  // namespace
