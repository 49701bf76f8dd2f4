// Temporary files in flight: the program's end removes those not yet renamed into place or
// deleted, also one still held open, and leaves every other file alone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/open_file.h"
#include "platform/file.h"
#include "platform/host.h"
#include "support/test_support.h"

namespace {

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::ScratchDir;

struct Left {
    const char* name;
    bool exists;
};

// What stays in the folder after the end, for the files the helper and the test below make.
const std::vector<Left> kAfterTheEnd = {
    {"~open.tmp", false},    // still held open by the paused worker
    {"~closed.tmp", false},  // written and closed, not yet renamed
    {"~placed.tmp", false},  // renamed into place...
    {"placed", true},        // ...where it stays
    {"kept.txt", true},      // not a temporary file
};

TEST(InFlight, TheProcessEndRemovesTemporaryFilesAWorkerLeftInFlight) {
    ScratchDir scratch;
    std::string output;
    EXPECT_EQ(testing_support::RunHelper({"exit-in-flight", scratch.Path()}, output), 3);
    ASSERT_EQ(output, "y");
    for (const Left& l : kAfterTheEnd)
        EXPECT_EQ(Exists(scratch / l.name), l.exists) << l.name;
    EXPECT_EQ(ReadFile(scratch / "placed").size(), 100000u);
}

struct ExitCalled {};

TEST(InFlight, ExitRemovesThemBeforeItsHookAndForgetsThem) {
    ScratchDir scratch;
    const unsigned kWrite = File::modeCreate | File::modeWrite | File::typeBinary;
    const auto create = [&](const char* name, unsigned extra) {
        auto file = G_OpenFile((scratch / name).c_str(), kWrite | extra);
        EXPECT_TRUE(file) << name;
        if (file)
            file->WriteString("data");
        return file;
    };
    std::unique_ptr<File> open = create("~open.tmp", File::modeTemporary);
    create("~closed.tmp", File::modeTemporary)->Close();
    create("~placed.tmp", File::modeTemporary)->Close();
    File::Rename(scratch / "~placed.tmp", scratch / "placed");
    std::unique_ptr<File> kept = create("kept.txt", 0);
    // A temporary file deleted by the program is forgotten: a file of that name made later by
    // someone else stays.
    create("~deleted.tmp", File::modeTemporary)->Close();
    ASSERT_TRUE(plat::DeleteFile(scratch / "~deleted.tmp"));
    testing_support::WriteFile(scratch / "~deleted.tmp", "not ours");

    bool hookSawTheRemoval = false;
    plat::SetExitHook([&](int) {
        hookSawTheRemoval = !Exists(scratch / "~closed.tmp");
        throw ExitCalled{};
    });
    EXPECT_THROW(plat::ExitProcess(0), ExitCalled);
    plat::SetExitHook(nullptr);
    EXPECT_TRUE(hookSawTheRemoval);

    // The open one goes with its handle at the latest (on Windows it is only marked for deletion
    // while this process still holds it); writing on and closing it report nothing wrong.
    open->WriteString("more");
    open->Abort();
    open.reset();
    kept->Close();
    for (const Left& l : kAfterTheEnd)
        EXPECT_EQ(Exists(scratch / l.name), l.exists) << l.name;
    EXPECT_EQ(ReadFile(scratch / "~deleted.tmp"), "not ours");

    // Nothing is left in the list: a second end removes nothing that was made since.
    testing_support::WriteFile(scratch / "~closed.tmp", "a later file of the same name");
    plat::SetExitHook([](int) { throw ExitCalled{}; });
    EXPECT_THROW(plat::ExitProcess(0), ExitCalled);
    plat::SetExitHook(nullptr);
    EXPECT_TRUE(Exists(scratch / "~closed.tmp"));
}

}  // namespace
