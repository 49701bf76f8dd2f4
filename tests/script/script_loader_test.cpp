// The install script reader: reading rules, the sections it requires, the script's name, the
// stored texts and the failures that make the load return false.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/open_file.h"
#include "script/script.h"
#include "script/stored_texts.h"
#include "script_test_util.h"
#include "support/test_support.h"

using namespace script_test;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

constexpr const char* kCredit = "Quake3 add-on installer, free software";
constexpr const char* kSecond =
    "Nobody reads this line; it rides along in every copy of the installer.";

// ---- Reading rules ------------------------------------------------------------------------------

struct ReadCase {
    const char* name;
    std::string before;  // placed before all 22 headers
    std::string after;   // placed after them: its headers repeat the empty sections above
    std::vector<std::pair<std::string, std::string>> expect;  // key, ValueOf(key)
};

// Test names in listings show the case name instead of the bytes of the case.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadingRules : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadingRules, GiveTheValues) {
    ScratchDir dir;
    const ReadCase& c = GetParam();
    // Stops at a failed load, since the values would then say nothing about the reading rule.
    ASSERT_TRUE(LoadScript(c.before + AllHeaders() + c.after));
    for (const auto& [key, value] : c.expect)
        EXPECT_EQ(ValueOf(key), value) << "section " << key;
}

// The comment is cut before a line is classified: "[scr2;_file]" becomes "[scr2", which is no
// header and lands as text in the section before. An indented header is data too, though it loses
// its indentation. Text sections keep inner empty lines, so "a", a comment line and "b" give "a",
// an empty line and "b", while lists drop them. A repeated text or list section starts over, but a
// repeated server section adds to what it has. A header with an unknown key is dropped and leaves
// the current section open.
const ReadCase kReadCases[] = {
    {"CommentCutsTheLine", "", "[scr1_intro]\nhello ; world\n", {{"scr1_intro", "hello"}}},
    {"CommentOnlyLineIsAnEmptyTextLine",
     "",
     "[scr1_intro]\na\n; a note\nb\n",
     {{"scr1_intro", "a\n\nb"}}},
    {"CommentOnlyLineIsNoListEntry", "", "[files_delete]\n;x\na\n  ; y\n", {{"files_delete", "a"}}},
    {"InnerBlankLinesStayOuterWhiteSpaceGoes",
     "",
     "[scr1_intro]\n  first  \n\nsecond\n",
     {{"scr1_intro", "first\n\nsecond"}}},
    {"BlankLinesAtStartAndEndGo",
     "",
     "[scr1_intro]\n\n  \t\nword\n\n \n",
     {{"scr1_intro", "word"}}},
    {"IndentedHeaderIsData",
     "",
     "[scr1_intro]\nx\n [scr2_file]\ny\n",
     {{"scr1_intro", "x\n[scr2_file]\ny"}, {"scr2_file", ""}}},
    {"TabIndentedHeaderIsData",
     "",
     "[files_delete]\na\n\t[scr2_file]\n",
     {{"files_delete", "a|[scr2_file]"}}},
    {"UnknownHeaderFeedsTheSectionBefore",
     "",
     "[scr1_intro]\na\n[no_such_section]\nb\n",
     {{"scr1_intro", "a\nb"}}},
    {"UnknownHeaderFeedsAList",
     "",
     "[files_delete]\na\n[Files_Delete]\nb\n",
     {{"files_delete", "a|b"}}},
    {"EmptyBracketsAreAnUnknownHeader", "", "[scr1_intro]\na\n[]\nb\n", {{"scr1_intro", "a\nb"}}},
    {"HeaderWithTrailingText", "", "[scr1_intro] more text\nhello\n", {{"scr1_intro", "hello"}}},
    {"HeaderWithTrailingComment",
     "",
     "[scr1_intro] ; the intro\nhello\n",
     {{"scr1_intro", "hello"}}},
    {"HeaderGluedToText", "", "[scr1_intro]x]y\nhello\n", {{"scr1_intro", "hello"}}},
    {"BracketWithoutCloseIsData",
     "",
     "[scr1_intro]\na\n[scr2_file\nb\n",
     {{"scr1_intro", "a\n[scr2_file\nb"}}},
    {"CommentInsideBracketsMakesData",
     "",
     "[scr1_intro]\na\n[scr2;_file]\n",
     {{"scr1_intro", "a\n[scr2"}, {"scr2_file", ""}}},
    {"RepeatedTextSectionKeepsTheLast",
     "",
     "[scr1_intro]\nold\n[scr2_file]\nf\n[scr1_intro]\nnew\n",
     {{"scr1_intro", "new"}, {"scr2_file", "f"}}},
    {"RepeatedListSectionKeepsTheLast",
     "",
     "[files_delete]\na\nb\n[files_delete]\nc\n",
     {{"files_delete", "c"}}},
    {"RepeatedServerSectionAccumulates",
     "",
     "[files_inetpaths]\nftp://one/a/\n[misc_title]\nT\n[files_inetpaths]\nhttp://two/b/\n",
     {{"files_inetpaths", "ftp:one/a/|http:two/b/"}, {"misc_title", "T"}}},
    {"ListEntriesAreTrimmedAndBlanksDropped",
     "",
     "[files_delete]\n  a b  \n\n   \n\tc\t\n",
     {{"files_delete", "a b|c"}}},
    {"ServerLinesAreTrimmed",
     "",
     "[files_inetpaths]\n   ftp://host/p/  \n\n not a server\n",
     {{"files_inetpaths", "ftp:host/p/"}}},
    {"LastTextLineWithoutLineEnd",
     "",
     "[scr1_intro]\nfirst\nlast",
     {{"scr1_intro", "first\nlast"}}},
    {"LastListLineWithoutLineEnd", "", "[files_delete]\na\nb", {{"files_delete", "a|b"}}},
    {"CrLfLines",
     "",
     "[scr1_intro]\r\none\r\n\r\ntwo\r\n[files_delete]\r\nx\r\n",
     {{"scr1_intro", "one\n\ntwo"}, {"files_delete", "x"}}},
    {"CrLfWholeScript",
     "",
     "[misc_title]\r\nTitle\r\n[files_install]\r\nmaps\\x.bsp,5000\r\n",
     {{"misc_title", "Title"}, {"files_install", "maps\\x.bsp,5000"}}},
    {"MixedWhiteSpaceIsTrimmed",
     "",
     "[misc_title]\n\v\f\t Title \t\f\n",
     {{"misc_title", "Title"}}},
    {"LinesBeforeTheFirstHeaderGoNowhere",
     "stray line\n  more\nftp://host/p/\n",
     "",
     {{"misc_title", ""}, {"scr1_intro", ""}, {"files_delete", ""}, {"files_inetpaths", ""}}},
    {"InstallEntryKeptAsWritten",
     "",
     // (A third field is a SHA-256 pin: anything else there makes the script unusable.)
     "[files_install]\nmaps\\x.bsp,5000,"
     "e0193ff63106358637cad10162bbd1c48a224c04a1070a8973fee7e1b00abf82\nmaps/y.bsp , 7\n",
     {{"files_install",
       "maps\\x.bsp,5000,e0193ff63106358637cad10162bbd1c48a224c04a1070a8973fee7e1b00abf82|maps/"
       "y.bsp , 7"}}},
    {"ByteOrderMarkBeforeTheFirstHeaderIsSkipped",
     "\xEF\xBB\xBF",
     "[misc_title]\r\nTitle\r\n",
     {{"misc_title", "Title"}}},
    {"ByteOrderMarkAfterTheStartIsText",
     "",
     "[scr1_intro]\n\xEF\xBB\xBFhello\n",
     {{"scr1_intro", "\xEF\xBB\xBFhello"}}},
    {"AllSectionsEmpty",
     "",
     "",
     {{"misc_title", ""},
      {"mb_partial", ""},
      {"files_exist", ""},
      {"files_install", ""},
      {"files_delete", ""},
      {"files_localpaths", ""},
      {"files_inetpaths", ""},
      {"files_create", ""}}},
};

// The case name becomes part of the test's name, so it must be unique within the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Script, ReadingRules, ::testing::ValuesIn(kReadCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Builds the script from the table itself, so a row added later is covered as well. Each section
// but the servers gets its own key as its value, which exposes a value stored in the wrong row.
TEST(ScriptLoader, FillsEverySectionFromAFullScript) {
    ScratchDir dir;
    std::string script;
    for (int i = 0; SectionTable[i].pszKey != nullptr; ++i) {
        std::string key = SectionTable[i].pszKey;
        script += "[" + key + "]\n";
        if (key == "files_inetpaths")
            script += "ftp://user:pw@host/q3/\nhttp://web/dl/\n";
        else
            script += "value of " + key + "\n";
    }
    ASSERT_TRUE(LoadScript(script));
    for (int i = 0; SectionTable[i].pszKey != nullptr; ++i) {
        std::string key = SectionTable[i].pszKey;
        if (key == "files_inetpaths")
            EXPECT_EQ(ValueOf(key), "ftp:host/q3/|http:web/dl/");
        else
            EXPECT_EQ(ValueOf(key), "value of " + key);
    }
    EXPECT_TRUE(g_files_inetpaths.HasFtpServer());
    EXPECT_TRUE(g_files_inetpaths.HasHttpServer());
}

// Servers add up over repeated sections of one script, so they would also grow from load to load
// if the loader did not clear them first.
TEST(ScriptLoader, ALoadStartsFromEmptyValues) {
    ScratchDir dir;
    ASSERT_TRUE(LoadScript(AllHeaders() + "[scr1_intro]\nfirst\n[files_inetpaths]\nftp://a/b/\n"));
    // Proves that the first load stored a server; otherwise the zero count at the end would show
    // nothing.
    ASSERT_EQ(g_files_inetpaths.GetCount(), 1);
    ASSERT_TRUE(LoadScript(AllHeaders()));
    EXPECT_EQ(g_scr1_intro, "");
    EXPECT_EQ(g_files_inetpaths.GetCount(), 0);
}

// ---- Sections required --------------------------------------------------------------------------

TEST(ScriptLoader, TheTableHasTheTwentyTwoKeysInOrder) {
    // Other tests count on these row numbers: scr1_intro is row 1, mb_partial row 15 and
    // files_create row 21.
    const char* keys[] = {"misc_title",      "scr1_intro",    "scr2_file",    "scr2_accept",
                          "scr2_reject",     "scr3_intro",    "scr3_check",   "scr3_check_ftp",
                          "scr3_check_http", "scr5_dlbroke",  "scr5_dlfail",  "scr5_finished",
                          "scr5_badcopy",    "mb_nofile",     "mb_reject",    "mb_partial",
                          "files_exist",     "files_install", "files_delete", "files_localpaths",
                          "files_inetpaths", "files_create"};
    for (int i = 0; i < kSectionCount; ++i) {
        ASSERT_NE(SectionTable[i].pszKey, nullptr);
        EXPECT_STREQ(SectionTable[i].pszKey, keys[i]);
        // Exactly one of the three targets must be set. ValueOf takes the servers when text and
        // list are both null, so a row with no target would make it follow a null pointer.
        int targets = (SectionTable[i].pText != nullptr) + (SectionTable[i].pList != nullptr) +
                      (SectionTable[i].pServers != nullptr);
        EXPECT_EQ(targets, 1) << keys[i];
    }
    // The null key ends the table. AllHeaders, Row and the loops in these tests run until they
    // meet it, so it must come right after the last section.
    EXPECT_EQ(SectionTable[kSectionCount].pszKey, nullptr);
}

TEST(ScriptLoader, EverySectionMissingInTurnFails) {
    ScratchDir dir;
    ASSERT_TRUE(LoadScript(AllHeaders()));
    for (int skip = 0; skip < kSectionCount; ++skip) {
        // The unknown header at the end marks no row as seen, so it cannot stand in for the
        // missing one.
        EXPECT_FALSE(LoadScript(AllHeaders(skip) + "[no_such_section]\n"))
            << "without " << SectionTable[skip].pszKey;
        // The row skipped now was seen in the load before, so its false flag shows that each load
        // clears the flags first. The other rows stay marked even though the load failed.
        for (int i = 0; i < kSectionCount; ++i)
            EXPECT_EQ(SectionTable[i].bSeen, i != skip) << SectionTable[i].pszKey;
    }
}

TEST(ScriptLoader, CheckSectionsStopsAtTheFirstUnseenRowAndTrimsOnlyOnSuccess) {
    ScratchDir dir;
    ASSERT_TRUE(LoadScript(AllHeaders()));
    // G_CheckSections works on the globals and flags as they stand, so the test can set them by
    // hand without another load.
    g_scr1_intro = "\n  text \n\n";
    // The last row is the unseen one on purpose: if values were trimmed row by row during the
    // check, scr1_intro in row 1 would already have lost its blank lines when the check failed.
    SectionTable[kSectionCount - 1].bSeen = false;
    EXPECT_FALSE(G_CheckSections());
    EXPECT_EQ(g_scr1_intro, "\n  text \n\n");
    SectionTable[kSectionCount - 1].bSeen = true;
    EXPECT_TRUE(G_CheckSections());
    EXPECT_EQ(g_scr1_intro, "text");
}

struct BadHeader {
    const char* name;
    const char* header;
};

void PrintTo(const BadHeader& c, std::ostream* os) {
    *os << c.name;
}

class MisspelledHeader : public ::testing::TestWithParam<BadHeader> {};

TEST_P(MisspelledHeader, FailsTheLoad) {
    ScratchDir dir;
    // AllHeaders leaves this row out and the misspelled header takes its place. The assertion
    // below stops the test if the table is reordered and the number no longer fits.
    const int intro = 1;
    ASSERT_STREQ(SectionTable[intro].pszKey, "scr1_intro");
    // The misspelled header follows files_create, so whatever is read as data ends up there. None
    // of it has a comma and thus no link name that could be refused, which leaves the missing
    // section as the reason for the failure.
    EXPECT_FALSE(LoadScript(AllHeaders(intro) + GetParam().header + "\nhello\n"));
    // Ties the failure to this row, as a refused line would also make the load return false.
    EXPECT_FALSE(SectionTable[intro].bSeen);
}

// A key must match byte for byte and the bracket must be the first character of the line. The
// cases with wrong capitals or blanks inside the brackets are headers with an unknown key; the
// indented and unclosed ones are data; the commented one is cut to nothing.
const BadHeader kBadHeaders[] = {
    {"UpperCase", "[SCR1_INTRO]"},       {"MixedCase", "[Scr1_intro]"},
    {"SpaceBefore", "[ scr1_intro]"},    {"SpaceAfter", "[scr1_intro ]"},
    {"SpaceInside", "[scr1 _intro]"},    {"IndentedBySpace", " [scr1_intro]"},
    {"IndentedByTab", "\t[scr1_intro]"}, {"NoClosingBracket", "[scr1_intro"},
    {"CommentedOut", ";[scr1_intro]"},
};

INSTANTIATE_TEST_SUITE_P(Script, MisspelledHeader, ::testing::ValuesIn(kBadHeaders),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- The small operations ---------------------------------------------------------------------

TEST(ScriptLoader, StripCommentHeaderAndFind) {
    struct Case {
        std::string line, stripped;
        bool header;
        // Row in SectionTable, or -1 for an unknown key; compared only when the line is a header.
        int index;
    };
    // Stripping keeps the blank before the semicolon, so "abc ; def" gives "abc " and trimming is
    // left to a later step. The key ends at the first closing bracket: "[files_create] tail" finds
    // row 21 and "[mb_partial]]" row 15. Empty brackets count as a header, but match no row.
    const Case cases[] = {
        {"abc ; def", "abc ", false, -1},
        {";all", "", false, -1},
        {"a;b;c", "a", false, -1},
        {"[misc_title]", "[misc_title]", true, 0},
        {"[files_create] tail", "[files_create] tail", true, 21},
        {"[files_create;]", "[files_create", false, -1},
        {"[]", "[]", true, -1},
        {"[", "[", false, -1},
        {"]", "]", false, -1},
        {"x[misc_title]", "x[misc_title]", false, -1},
        {"[misc_title", "[misc_title", false, -1},
        {"[MISC_TITLE]", "[MISC_TITLE]", true, -1},
        {"[mb_partial]]", "[mb_partial]]", true, 15},
    };
    for (const Case& c : cases) {
        // G_StripComment changes its argument, so it works on a copy. The header test must get the
        // stripped line: "[files_create;]" still has its closing bracket before stripping and none
        // after it.
        std::string line = c.line;
        G_StripComment(line);
        EXPECT_EQ(line, c.stripped) << c.line;
        EXPECT_EQ(G_IsSectionHeader(line), c.header) << c.line;
        if (c.header) {
            EXPECT_EQ(G_FindSection(line), c.index) << c.line;
        }
    }
}

// ---- Failures ---------------------------------------------------------------------------------

TEST(ScriptLoader, MissingScriptFailsSilently) {
    ScratchDir dir;
    testing_support::DebugCapture capture;
    SetArgs({"setup"});
    EXPECT_FALSE(G_LoadInstallScript());
    // Opening the same name directly gives null, which confirms that the file is absent. Neither
    // attempt may leave a debug line.
    EXPECT_EQ(G_OpenFile("setup.ini", File::modeRead), nullptr);
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(ScriptLoader, ScriptHeldByAnotherOpenFails) {
    ScratchDir dir;
    WriteFile("setup.ini", AllHeaders());
    SetArgs({"setup"});
    {
        // The handle has to live through the load attempt. The end of the block releases it, so
        // the open handle is the only difference between the load that fails and the one after it
        // that succeeds.
        auto held = G_OpenFile("setup.ini", File::modeRead);
        ASSERT_NE(held, nullptr);
        EXPECT_FALSE(G_LoadInstallScript());
    }
    EXPECT_TRUE(G_LoadInstallScript());
}

#if !defined(_WIN32)  // POSIX processes, pipes and /proc
TEST(ScriptLoader, ReadErrorFailsTheLoad) {
    ScratchDir dir;
    // Reading /proc/self/mem from offset 0 fails with an input/output error.
    ASSERT_EQ(::symlink("/proc/self/mem", "setup.ini"), 0);
    testing_support::DebugCapture capture;
    SetArgs({"setup"});
    EXPECT_FALSE(G_LoadInstallScript());
    // Unlike a missing script, a failed read is reported. Only the line naming the function is
    // looked for, so the rest of the report may vary.
    EXPECT_NE(capture.All().find("Function:\tG_LoadInstallScript"), std::string::npos)
        << capture.All();
}

#endif

// ---- Stored texts -------------------------------------------------------------------------------

TEST(ScriptLoader, StoredTextsAreRestoredOnceAndTheFirstIsTheCreditLine) {
    ScratchDir dir;
    ASSERT_TRUE(LoadScript(AllHeaders()));
    EXPECT_EQ(g_creditLine, kCredit);
    EXPECT_STREQ(G_StoredText(0), kCredit);
    EXPECT_STREQ(G_StoredText(1), kSecond);
    // There are two stored texts; the first index past them gives null and not an empty string.
    EXPECT_EQ(G_StoredText(2), nullptr);
    // A second load must not shift the bytes again.
    g_creditLine.clear();
    // The credit line was emptied just before, so a match afterwards shows that this load set it
    // again.
    ASSERT_TRUE(LoadScript(AllHeaders()));
    EXPECT_EQ(g_creditLine, kCredit);
    EXPECT_STREQ(G_StoredText(1), kSecond);
}

TEST(ScriptLoader, FailedLoadStillRestoresTheTexts) {
    ScratchDir dir;
    // Only one of the 22 required headers is present, so the load fails, yet the credit line must
    // hold its text.
    EXPECT_FALSE(LoadScript("[misc_title]\n"));
    EXPECT_EQ(g_creditLine, kCredit);
}

// ---- Script name --------------------------------------------------------------------------------

struct NameCase {
    const char* name;
    // The program's name comes first. Quotes inside an element are part of the text and stand for
    // a command line that quotes the program.
    std::vector<std::string> argv;
    std::string script;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ScriptName, FollowsTheCommandLine) {
    SetArgs(GetParam().argv);
    // Only the name is worked out and no file is opened, so the paths in the table need not exist.
    EXPECT_EQ(G_GetScriptName(), GetParam().script) << plat::GetCommandLine();
}

// A quoted program path keeps only its file name, so the script is read from the current
// directory; an unquoted one keeps its folder. Everything from the first ".exe" on, in capitals or
// not, is replaced by ".ini": C:\my.exe.dir\setup.exe gives C:\my.ini. A name without ".exe" gets
// ".ini" added.
const NameCase kNameCases[] = {
    {"QuotedPathKeepsTheFileName", {"\"C:\\Games\\Add-on\\setup.exe\"", "-x"}, "setup.ini"},
    {"QuotedSlashPathKeepsTheFileName", {"\"/opt/games/setup.exe\"", "-x"}, "setup.ini"},
    {"QuotedWithoutClosingQuote", {"\"C:\\Games\\setup.exe", "-x"}, "setup.ini"},
    {"UnquotedKeepsTheFolder", {"C:\\Games\\setup.exe"}, "C:\\Games\\setup.ini"},
    {"UnquotedDropsTheArguments", {"setup.exe", "/s"}, "setup.ini"},
    {"ExeFirstMatchCuts", {"C:\\my.exe.dir\\setup.exe"}, "C:\\my.ini"},
    {"NoExtension", {"./setup"}, "./setup.ini"},
    {"NoExtensionWithArguments", {"/opt/q3/setup", "--verbose", "x"}, "/opt/q3/setup.ini"},
    {"NoExtensionQuotedArgument", {"./setup", "\"a b\""}, "./setup.ini"},
    {"CapitalExeIsReplaced", {"C:\\Games\\SETUP.EXE", "/s"}, "C:\\Games\\SETUP.ini"},
    {"CapitalExeQuotedKeepsTheFileName", {"\"C:\\Games\\SETUP.EXE\"", "/s"}, "SETUP.ini"},
    {"BareName", {"setup"}, "setup.ini"},
#if !defined(_WIN32)
    // On Linux the arguments arrive apart from the program's name and never name the script.
    {"ArgumentWithExeIsNoProgramName", {"./setup", "x.exe"}, "./setup.ini"},
    {"QuotedArgumentIsNoProgramName", {"bin/setup", "\"C:\\x\\other.exe\""}, "bin/setup.ini"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Script, ScriptName, ::testing::ValuesIn(kNameCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ScriptLoader, QuotedPathElsewhereReadsTheScriptInTheCurrentDirectory) {
    ScratchDir dir;
    WriteFile("setup.ini", AllHeaders() + "[misc_title]\nHere\n");
    // Both scripts are complete and would load, so the title alone tells which of them was read.
    WriteFile("elsewhere/setup.ini", AllHeaders() + "[misc_title]\nThere\n");
    SetArgs({"\"" + dir.Path() + "\\elsewhere\\setup.exe\"", "-x"});
    ASSERT_TRUE(G_LoadInstallScript());
    EXPECT_EQ(g_misc_title, "Here");
}

#if defined(_WIN32)
// A real process, whose command line comes from GetCommandLineA: quoted, the program's file name;
// unquoted, its whole path; arguments never count.
TEST(ScriptLoader, NameFromTheSystemsCommandLine) {
    const std::string program = testing_support::HelperProgram();
    // Keeps the last separator. Without one, npos + 1 wraps to 0 and the folder is empty, which
    // still gives the right expected name.
    const std::string folder = program.substr(0, program.find_last_of("\\/") + 1);
    EXPECT_EQ(testing_support::RunForOutput(program, "\"" + program + "\" script-name -x"),
              "q3_helper.ini");
    // The unquoted form needs a path without spaces to stand for itself.
    if (program.find(' ') == std::string::npos) {
        EXPECT_EQ(testing_support::RunForOutput(program, program + " script-name"),
                  folder + "q3_helper.ini");
    }
}
#endif

TEST(ScriptLoader, ProgramWithoutExtensionReadsTheScriptBesideIt) {
    ScratchDir dir;
    WriteFile("setup.ini", AllHeaders() + "[misc_title]\nHere\n");
    WriteFile("bin/setup.ini", AllHeaders() + "[misc_title]\nBeside\n");
    SetArgs({"bin/setup"});
    ASSERT_TRUE(G_LoadInstallScript());
    EXPECT_EQ(g_misc_title, "Beside");
}

}  // namespace
