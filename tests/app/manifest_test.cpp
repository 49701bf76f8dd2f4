// setup-manifest, the authors' command: the files_install lines of a folder, sorted, with
// backslashes, sizes and SHA-256 digests; and a script made of them installs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program.h"
#include "support/test_support.h"

namespace {

using testing_support::Bytes;
using testing_support::RunProgram;
using testing_support::ScratchDir;
using testing_support::WriteFile;

// SHA-256 of Bytes(5000, 1), Bytes(5000, 2), Bytes(3000, 3) and of no bytes (Python's hashlib).
const char kD1[] = "e0193ff63106358637cad10162bbd1c48a224c04a1070a8973fee7e1b00abf82";
const char kD2[] = "c25a95dca2d8db0ce50469321b5599a8b5284e309b82921f2721a6be851d7873";
const char kD3[] = "59af46bd8224ae0dea64df99c770180684dce3cffa4e621a68226308b6626cdc";
const char kEmpty[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// gtest builds a new fixture object for each test, so SetUp writes the four files afresh each
// time.
class Manifest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(dir / "addon/baseq3/maps/b.bsp", Bytes(5000, 2));
        WriteFile(dir / "addon/baseq3/a.pk3", Bytes(5000, 1));
        WriteFile(dir / "addon/Z.cfg", Bytes(3000, 3));
        WriteFile(dir / "addon/baseq3/empty.txt", "");
    }
    testing_support::ProgramRun Run(std::vector<std::string> args) {
        // The program's own path goes first, so the tests list only the arguments after it. The
        // relative name "addon" works because the program runs in the scratch folder.
        args.insert(args.begin(), Q3_MANIFEST);
        return RunProgram({args, dir.Path(), {}, {}, false, 60, nullptr});
    }
    ScratchDir dir;
};

TEST_F(Manifest, EveryFileSortedWithBackslashesSizesAndDigests) {
    const auto run = Run({"addon"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Z.cfg comes first because the order is by byte value, with capitals before small letters;
    // ignoring case would put it last. The empty file is still listed, with size 0.
    EXPECT_EQ(run.OutLines(), (std::vector<std::string>{
                                  std::string("Z.cfg,3000,") + kD3,
                                  std::string("baseq3\\a.pk3,5000,") + kD1,
                                  std::string("baseq3\\empty.txt,0,") + kEmpty,
                                  std::string("baseq3\\maps\\b.bsp,5000,") + kD2,
                              }));
}

TEST_F(Manifest, OnlyTheNamedParts) {
    // The folder is absolute with a trailing slash and the parts are not in sorted order. The
    // lines still come out sorted, with paths relative to the folder rather than to the part.
    const auto run = Run({dir / "addon/", "baseq3/maps", "Z.cfg"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.OutLines(), (std::vector<std::string>{
                                  std::string("Z.cfg,3000,") + kD3,
                                  std::string("baseq3\\maps\\b.bsp,5000,") + kD2,
                              }));
}

TEST_F(Manifest, WrongUsage) {
    // The three cases are no folder at all, a folder that does not exist, and a good folder with a
    // missing part. The last must not print a partial list either.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"nowhere"}, {"addon", "absent"}}) {
        const auto run = Run(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.empty());
        EXPECT_NE(run.err.find("usage: setup-manifest FOLDER [PART ...]"), std::string::npos);
    }
}

}  // namespace
