// File helpers: lengths, 4096-byte block moves, path splitting and directory creation, on real
// files in a scratch folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/open_file.h"
#include "files/file_helpers.h"
#include "support/test_support.h"

using testing_support::Bytes;
using testing_support::DebugCapture;
using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace fs = std::filesystem;

namespace {

// Both modes include typeBinary because the tests compare exact byte counts and contents. A text
// mode that translated line ends could change both.
constexpr unsigned kReadBinary = File::modeRead | File::typeBinary;
constexpr unsigned kWriteBinary = File::modeCreate | File::modeWrite | File::typeBinary;

// The error_code overload reports a failed lookup as false instead of throwing, so a missing
// folder fails the expectation and not the whole test by an exception.
bool IsDir(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Every entry below the current directory, as relative paths with '/'.
std::vector<std::string> Tree() {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator("."))
        out.push_back(fs::relative(e.path(), ".").generic_string());
    // Directory iteration has no specified order. Sorted, a folder comes before its own entries
    // ("mods" before "mods/maps"), so the expected lists can be written out literally.
    std::sort(out.begin(), out.end());
    return out;
}

// 10000 bytes are two full blocks of 4096 and a rest of 1808. The fourth call finds the source at
// its end and returns 0, which is how a copy loop knows it is done.
TEST(FileHelpers, BlocksOfATenThousandByteFile) {
    ScratchDir dir;
    const std::string data = Bytes(10000, 7);
    WriteFile("source.bin", data);
    auto source = G_OpenFile("source.bin", kReadBinary);
    auto dest = G_OpenFile("copy.bin", kWriteBinary);
    // ASSERT rather than EXPECT, since both pointers are dereferenced below.
    ASSERT_TRUE(source && dest);
    std::vector<unsigned> counts;
    for (int i = 0; i < 4; ++i)
        counts.push_back(G_GetFileBlock(*source, *dest));
    EXPECT_EQ(counts, (std::vector<unsigned>{4096, 4096, 1808, 0}));
    // Both files are closed before the copy is read back by name, so the comparison sees the
    // finished file.
    source->Close();
    dest->Close();
    EXPECT_EQ(ReadFile("copy.bin"), data);
}

TEST(FileHelpers, LengthOfAFileLeavesItAtTheStart) {
    ScratchDir dir;
    WriteFile("ten.bin", "0123456789");
    auto file = G_OpenFile("ten.bin", kReadBinary);
    ASSERT_NE(file, nullptr);
    char c = 0;
    // Moves the position to 1 first. The length must still be 10, not the 9 bytes left, and the
    // position afterwards 0, not the 1 it had before.
    ASSERT_EQ(file->Read(&c, 1), 1u);
    EXPECT_EQ(G_GetFileLegnth(*file), 10);
    // Seeking by 0 from the current position moves nothing and returns where the file stands.
    EXPECT_EQ(file->Seek(0, File::current), 0u);
    ASSERT_EQ(file->Read(&c, 1), 1u);
    EXPECT_EQ(c, '0');
}

TEST(FileHelpers, LengthOfAnEmptyFileIsZeroAtZero) {
    ScratchDir dir;
    WriteFile("empty.bin", "");
    DebugCapture capture;
    auto file = G_OpenFile("empty.bin", kReadBinary);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(G_GetFileLegnth(*file), 0);
    EXPECT_EQ(file->Seek(0, File::current), 0u);
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(FileHelpers, LengthByName) {
    ScratchDir dir;
    WriteFile("maps/x.bsp", Bytes(5000));
    DebugCapture capture;
    // Either separator reaches the same file.
    EXPECT_EQ(G_GetFileLengthByName("maps\\x.bsp"), 5000);
    EXPECT_EQ(G_GetFileLengthByName("maps/x.bsp"), 5000);
    // A missing file gives 0 without a debug line, so the result alone does not tell it from an
    // empty file.
    EXPECT_EQ(G_GetFileLengthByName("maps/missing.bsp"), 0);
    EXPECT_TRUE(capture.Lines().empty());
    // The file is closed again: it can be opened exclusively.
    EXPECT_NE(G_OpenFile("maps/x.bsp", kReadBinary), nullptr);
}

TEST(FileHelpers, WriteBlock) {
    ScratchDir dir;
    auto file = G_OpenFile("out.bin", kWriteBinary);
    ASSERT_NE(file, nullptr);
    const std::string data = Bytes(6000, 3);
    // 6000 is more than one 4096-byte block: the length passed in decides how much is written. The
    // zero-length write after it succeeds and adds nothing.
    EXPECT_TRUE(G_WriteFileBlock(*file, data.data(), 6000));
    EXPECT_TRUE(G_WriteFileBlock(*file, data.data(), 0));
    file->Close();
    EXPECT_EQ(ReadFile("out.bin"), data);
}

// Each call moves one component, with its separator as written, from the front of rest to the end
// of head. With no separator left in rest it returns false and changes neither string, so the last
// name "c" stays in rest.
TEST(FileHelpers, SplitFirstComponent) {
    std::string head, rest = "a/b\\c";
    ASSERT_TRUE(G_SplitFirstComponent(head, rest));
    EXPECT_EQ(head, "a/");
    EXPECT_EQ(rest, "b\\c");
    ASSERT_TRUE(G_SplitFirstComponent(head, rest));
    EXPECT_EQ(head, "a/b\\");
    EXPECT_EQ(rest, "c");
    EXPECT_FALSE(G_SplitFirstComponent(head, rest));
    EXPECT_EQ(head, "a/b\\");
    EXPECT_EQ(rest, "c");

    // Head is appended to, not replaced, and a component may be empty: from two backslashes just
    // one moves, giving "x\" and leaving "\".
    head = "x";
    rest = "\\\\";
    ASSERT_TRUE(G_SplitFirstComponent(head, rest));
    EXPECT_EQ(head, "x\\");
    EXPECT_EQ(rest, "\\");
}

TEST(FileHelpers, StripPath) {
    // What follows the last separator of either kind is the result, so a path that ends in one
    // gives an empty string and a path without any comes back whole.
    const std::pair<std::string, std::string> cases[] = {
        {"baseq3\\maps\\x.bsp", "x.bsp"}, {"x.bsp", "x.bsp"}, {"maps/", ""},
        {"a/b\\c.txt", "c.txt"},          {"", ""},           {"\\", ""},
        {"/abs/path/file", "file"},       {"maps\\\\x", "x"},
    };
    for (const auto& [path, last] : cases)
        EXPECT_EQ(G_StripPath(path), last) << path;
}

TEST(FileHelpers, CreateDirectoriesSkipsTheRoot) {
    ScratchDir dir;
    G_CreateDirectories("mods\\");
    EXPECT_TRUE(IsDir("mods"));
    EXPECT_EQ(Tree(), (std::vector<std::string>{"mods"}));
}

// The first component is expected to exist and is not made when more follows it. Without "mods"
// the call leaves nothing behind; once the test has made it, the same call succeeds.
TEST(FileHelpers, CreateDirectoriesNeedTheRootToExist) {
    ScratchDir dir;
    G_CreateDirectories("mods\\maps\\");
    EXPECT_TRUE(Tree().empty());
    fs::create_directory("mods");
    G_CreateDirectories("mods\\maps\\");
    EXPECT_TRUE(IsDir("mods/maps"));
    EXPECT_EQ(Tree(), (std::vector<std::string>{"mods", "mods/maps"}));
}

// The last name is made even though no separator ends it, and one call makes all three missing
// levels below "baseq3".
TEST(FileHelpers, CreateDirectoriesRelativeWithoutTrailingSeparator) {
    ScratchDir dir;
    fs::create_directory("baseq3");
    G_CreateDirectories("baseq3\\maps/deep\\er");
    EXPECT_EQ(Tree(), (std::vector<std::string>{"baseq3", "baseq3/maps", "baseq3/maps/deep",
                                                "baseq3/maps/deep/er"}));
}

TEST(FileHelpers, CreateDirectoriesAbsolute) {
    ScratchDir dir;
    // In an absolute path the skipped first component is the root, which exists, so "games" is
    // made here although a leading "mods" in a relative path would not be.
    G_CreateDirectories(dir.Path() + "\\games/quake3\\");
    EXPECT_TRUE(IsDir("games/quake3"));
    G_CreateDirectories(dir.Path() + "/games/quake3/baseq3");  // existing parents are fine
    EXPECT_TRUE(IsDir("games/quake3/baseq3"));
}

// A folder is listed once, at the first question about it; names match in any case of their
// letters, and only temporary files' names are kept.
TEST(FileHelpers, LeftTemporariesAreFoundByOneListingOfTheirFolder) {
    ScratchDir dir;
    for (const char* f : {"maps/~a.bsp.tmp", "maps/~B.BSP.TMP", "maps/c.bsp", "~top.pk3.tmp"})
        WriteFile(f, "x");
    fs::create_directories("maps/~d.tmp");  // a folder of that name is listed too
    LeftTemporaries left;
    // The three false answers differ in reason: c.bsp exists but is no temporary file, ~c.bsp.tmp
    // is not in the listed folder, and "none" does not exist, which counts as empty and not as an
    // error.
    const std::vector<std::pair<std::string, bool>> asked = {
        {"maps\\~a.bsp.tmp", true}, {"maps/~b.bsp.tmp", true},   {"maps\\~A.BSP.TMP", true},
        {"maps\\c.bsp", false},     {"maps\\~c.bsp.tmp", false}, {"maps\\~d.tmp", true},
        {"~top.pk3.tmp", true},     {"none\\~x.tmp", false},
    };
    for (const auto& [path, there] : asked)
        EXPECT_EQ(left.MayBeThere(path), there) << path;
    WriteFile("maps/~late.tmp", "x");  // after the listing: not seen
    EXPECT_FALSE(left.MayBeThere("maps\\~late.tmp"));
    // A new object has no listing yet and reads the folder afresh, so the late file is found. An
    // answer is only as recent as its object's first question about that folder.
    EXPECT_TRUE(LeftTemporaries().MayBeThere("maps\\~late.tmp"));
}

// The copy trusts a folder made just now to be empty: only the call that made the last folder
// says so, whatever separators end the path.
TEST(FileHelpers, CreateDirectoriesSaysWhetherItMadeTheLastFolder) {
    ScratchDir dir;
    // The order of the rows matters, as each works on the folders left by those before. Row three
    // makes both maps and deep, so "mods\maps" then gives false. "missing\x" gives false because
    // its first component does not exist, and gives true once that is made below.
    const std::vector<std::pair<std::string, bool>> calls = {
        {"mods\\", true},      {"mods\\", false},          {"mods\\maps/deep", true},
        {"mods\\maps", false}, {"mods\\maps\\er\\", true}, {"mods\\maps\\er\\\\", false},
        {"missing\\x", false},
    };
    for (const auto& [path, made] : calls)
        EXPECT_EQ(G_CreateDirectories(path), made) << path;
    fs::create_directory("missing");
    EXPECT_TRUE(G_CreateDirectories("missing\\x"));
}

TEST(FileHelpers, CreateDirectoriesOfARootOrNothingMakesNothing) {
    ScratchDir dir;
    G_CreateDirectories("");
    G_CreateDirectories("/");
    G_CreateDirectories("\\");
    // A lone name without a separator makes nothing, whereas "mods\" with one does make its
    // folder.
    G_CreateDirectories("justone");
    EXPECT_TRUE(Tree().empty());
    EXPECT_FALSE(Exists("justone"));
}

}  // namespace
