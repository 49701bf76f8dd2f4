// Checking, copying and removing files, with real files in a scratch folder that is the current
// directory, and both progress lines on the headless view.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>

#include <filesystem>
#include <string>
#include <vector>

#include "common/open_file.h"
#include "common/run_state.h"
#include "files/copy_remove.h"
#include "platform/host.h"
#include "support/recording_view.h"
#include "support/test_support.h"

#ifdef _WIN32
#include <windows.h>  // after the program's headers, whose names its macros would meet
#undef DeleteFile     // the host layer's own
#endif

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::Call;
using testing_support::Exists;
using testing_support::NoPauses;
using testing_support::ProgressScreen;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

constexpr int kItemBar = ui::IDC_ITEM_PROGRESS;
constexpr int kItemLabel = ui::IDC_ITEM_LABEL;
constexpr int kOverallBar = ui::IDC_OVERALL_PROGRESS;

// Every file below the folder, relative to it (so leftovers such as temporaries show).
std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            out.push_back(fs::relative(e.path(), folder).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

#ifdef _WIN32
// The file opened apart from the program's file layer with share mode 0, as another program
// holds it (on Windows a handle excludes every other open, whoever made it).
class ForeignLock {
  public:
    explicit ForeignLock(const std::string& path)
        : m_handle(::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr)) {
        if (m_handle == INVALID_HANDLE_VALUE)
            ADD_FAILURE() << "cannot hold " << path;
    }
    ~ForeignLock() {
        if (m_handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_handle);
    }

  private:
    HANDLE m_handle;
};
#else
// An exclusive lock taken through a separate open of the file, as another program takes it.
class ForeignLock {
  public:
    explicit ForeignLock(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY)) {
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
            ADD_FAILURE() << "cannot lock " << path;
    }
    ~ForeignLock() { ::close(m_fd); }

  private:
    int m_fd;
};
#endif

class LocalFiles : public ::testing::Test {
  protected:
    // The install folder as the folder check leaves it: absolute, with the backslash it appended.
    std::string Game() const { return scratch.Path() + "/game\\"; }

    ScratchDir scratch;
    NoPauses noPauses;
    ProgressScreen screen;
};

// ---- G_CheckRequiredFile -----------------------------------------------------------------

TEST_F(LocalFiles, RequiredFileAtHand) {
    struct Case {
        const char* name;
        const char* inCurrent;  // content in the current directory, or null for none
        const char* inGame;     // content in game\ , or null for none
        int size;
        const char* folder;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"current dir only", "12345", nullptr, 5, "game\\", true},
        {"wrong size here, right in game", "1234", "12345", 5, "game\\", false},
        {"wrong size here, none in game", "1234", nullptr, 5, "game\\", false},
        {"game only", nullptr, "12345", 5, "game\\", true},
        {"game only, forward slash", nullptr, "12345", 5, "game/", true},
        {"game only, folder without separator", nullptr, "12345", 5, "game", true},
        {"game only, wrong size", nullptr, "123456", 5, "game\\", false},
        {"size 0 and an empty file", "", nullptr, 0, "game\\", true},
        {"size 0 and a non-empty file", "x", nullptr, 0, "game\\", false},
        {"nowhere", nullptr, nullptr, 0, "game\\", false},
        {"nowhere, no folder", nullptr, nullptr, 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        if (c.inCurrent)
            WriteFile(dir / "baseq3/x.pk3", c.inCurrent);
        if (c.inGame)
            WriteFile(dir / "game/baseq3/x.pk3", c.inGame);
        EXPECT_EQ(G_CheckRequiredFile("baseq3\\x.pk3", c.size, c.folder), c.expected);
        // Nothing was left open: the file can be removed at once.
        if (c.inCurrent) {
            EXPECT_TRUE(plat::DeleteFile("baseq3\\x.pk3"));
        }
    }
}

TEST_F(LocalFiles, RequiredFileNeverJoinsFolderAndNameDirectly) {
    // With a folder lacking its separator the file is looked for at game\x.pk3, never at gamex.pk3.
    WriteFile(scratch / "gamex.pk3", "12345");
    EXPECT_FALSE(G_CheckRequiredFile("x.pk3", 5, "game"));
    WriteFile(scratch / "game/x.pk3", "12345");
    EXPECT_TRUE(G_CheckRequiredFile("x.pk3", 5, "game"));
}

// ---- G_CopyFile --------------------------------------------------------------------------

TEST_F(LocalFiles, CopyOf10000BytesDrivesBothLines) {
    const std::string data = Bytes(10000);
    WriteFile(scratch / "maps/x.bsp", data);
    screen.overall.Setup("", 500, 40);
    screen.view.Clear();

    ASSERT_TRUE(G_CopyFile(Game(), "maps\\x.bsp", &screen.item, &screen.overall));

    EXPECT_EQ(ReadFile(scratch / "game/maps/x.bsp"), data);
    EXPECT_EQ(screen.view.Ranges(kItemBar), (std::vector<int>{9, 1}));
    EXPECT_EQ(screen.view.Positions(kItemBar), (std::vector<int>{0, 4, 8, 9, 1}));
    // The third block leaves the overall bar at 42: the view is not told again.
    EXPECT_EQ(screen.view.Positions(kOverallBar), (std::vector<int>{41, 42}));
    EXPECT_EQ(screen.view.Texts(kItemLabel), (std::vector<std::string>{"", "Copying x.bsp"}));
    EXPECT_EQ(screen.overall.GetPos(), 42);
    EXPECT_EQ(screen.view.inner.State(kItemBar).upper, 1);
    EXPECT_EQ(screen.view.inner.State(kItemBar).pos, 1);  // a full bar
    EXPECT_EQ(FilesBelow(scratch / "game"), std::vector<std::string>{"maps/x.bsp"});
    EXPECT_TRUE(Exists(scratch / "maps/x.bsp"));  // the staged copy stays
}

TEST_F(LocalFiles, CopyOfAnEmptySource) {
    WriteFile(scratch / "empty.cfg", "");
    WriteFile(scratch / "game/empty.cfg", "old contents");
    screen.view.Clear();

    ASSERT_TRUE(G_CopyFile(Game(), "empty.cfg", &screen.item, &screen.overall));

    EXPECT_EQ(ReadFile(scratch / "game/empty.cfg"), "");
    EXPECT_EQ(screen.view.Ranges(kItemBar), (std::vector<int>{0, 1}));
    EXPECT_EQ(screen.view.Positions(kItemBar), (std::vector<int>{0, 1}));
    EXPECT_TRUE(screen.view.Positions(kOverallBar).empty());
    EXPECT_EQ(screen.view.inner.State(kItemBar).pos, 1);
    EXPECT_EQ(screen.view.inner.GetText(kItemLabel), "Copying empty.cfg");
}

TEST_F(LocalFiles, CopyCreatesMissingFoldersAndReplacesAnOldFile) {
    struct Case {
        const char* folder;
        const char* name;
        const char* destination;
    };
    const std::vector<Case> cases = {
        {"deep\\game\\", "baseq3\\maps\\a.bsp", "deep/game/baseq3/maps/a.bsp"},
        {"deep2/game", "baseq3/maps/a.bsp", "deep2/game/baseq3/maps/a.bsp"},  // one separator added
        {"flat\\", "a.bsp", "flat/a.bsp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        const std::string data = Bytes(5000, 3);
        WriteFile(plat::NativePath(scratch / c.name), data);
        ASSERT_TRUE(G_CopyFile(std::string(scratch.Path()) + "/" + c.folder, c.name, &screen.item,
                               &screen.overall));
        EXPECT_EQ(ReadFile(scratch / c.destination), data);

        // Again over the copy just made, with other contents: replaced whole, nothing left over.
        const std::string newer = Bytes(7000, 4);
        WriteFile(plat::NativePath(scratch / c.name), newer);
        ASSERT_TRUE(G_CopyFile(std::string(scratch.Path()) + "/" + c.folder, c.name, &screen.item,
                               &screen.overall));
        EXPECT_EQ(ReadFile(scratch / c.destination), newer);
        const fs::path destFolder = fs::path(scratch / c.destination).parent_path();
        for (const auto& e : fs::directory_iterator(destFolder))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
    EXPECT_FALSE(Exists(scratch / "deep2/gamebaseq3"));
}

TEST_F(LocalFiles, CopyToADestinationThatCannotBeCreated) {
    const std::string data = Bytes(10000);
    WriteFile(scratch / "maps/x.bsp", data);
    WriteFile(scratch / "game/maps", "a file where the folder should be");
    WriteFile(scratch / "game2/maps/x.bsp/inside", "the destination is a folder");
    struct Case {
        const char* folder;
        const char* left;  // what stays of the destination's place
    };
    for (const Case& c :
         {Case{"/game\\", "game/maps"}, Case{"/game2\\", "game2/maps/x.bsp/inside"}}) {
        SCOPED_TRACE(c.folder);
        screen.overall.Setup("", 500, 40);
        screen.view.Clear();
        const std::vector<std::string> before = FilesBelow(scratch.Path());

        EXPECT_FALSE(
            G_CopyFile(scratch.Path() + c.folder, "maps\\x.bsp", &screen.item, &screen.overall));

        // The item line was set up and captioned before the destination was tried; no block
        // moved, and the overall line is untouched.
        EXPECT_EQ(screen.view.Ranges(kItemBar), std::vector<int>{9});
        EXPECT_EQ(screen.view.Positions(kItemBar), std::vector<int>{0});
        EXPECT_TRUE(screen.view.Positions(kOverallBar).empty());
        EXPECT_EQ(screen.view.inner.GetText(kItemLabel), "Copying x.bsp");
        EXPECT_EQ(FilesBelow(scratch.Path()), before);
        EXPECT_TRUE(Exists(scratch / c.left));
        // The source was let go.
        EXPECT_NE(G_OpenFile("maps/x.bsp", File::modeRead), nullptr);
    }
}

TEST_F(LocalFiles, CopyFromASourceHeldOpenElsewhere) {
    WriteFile(scratch / "maps/x.bsp", Bytes(10000));
    screen.item.SetText("before");
    screen.view.Clear();
    {
        std::unique_ptr<File> held = G_OpenFile("maps/x.bsp", File::modeRead | File::typeBinary);
        ASSERT_NE(held, nullptr);
        EXPECT_FALSE(G_CopyFile(Game(), "maps\\x.bsp", &screen.item, &screen.overall));
    }
    {
        // Another program's lock counts as well.
        ForeignLock lock(scratch / "maps/x.bsp");
        EXPECT_FALSE(G_CopyFile(Game(), "maps\\x.bsp", &screen.item, &screen.overall));
    }
    EXPECT_TRUE(screen.view.calls.empty());  // a source that cannot be opened shows nothing
    EXPECT_FALSE(Exists(scratch / "game/maps/x.bsp"));
    EXPECT_TRUE(FilesBelow(scratch / "game").empty());  // the folders were made, nothing else

    EXPECT_FALSE(G_CopyFile(Game(), "maps\\missing.bsp", &screen.item, &screen.overall));
    EXPECT_TRUE(screen.view.calls.empty());
}

TEST_F(LocalFiles, CopyOverADestinationHeldOpenElsewhereFailsAndKeepsIt) {
    WriteFile(scratch / "maps/x.bsp", Bytes(10000));
    WriteFile(scratch / "game/maps/x.bsp", "old");
    {
        ForeignLock lock(scratch / "game/maps/x.bsp");
        EXPECT_FALSE(G_CopyFile(Game(), "maps\\x.bsp", &screen.item, &screen.overall));
    }
    EXPECT_EQ(ReadFile(scratch / "game/maps/x.bsp"), "old");
    EXPECT_EQ(FilesBelow(scratch / "game"), std::vector<std::string>{"maps/x.bsp"});
}

TEST_F(LocalFiles, CopyIntoTheCurrentDirectoryItselfFails) {
    const std::string data = Bytes(10000);
    WriteFile(scratch / "x.bsp", data);
    EXPECT_FALSE(G_CopyFile(".\\", "x.bsp", &screen.item, &screen.overall));
    EXPECT_EQ(ReadFile(scratch / "x.bsp"), data);
    EXPECT_EQ(FilesBelow(scratch.Path()), std::vector<std::string>{"x.bsp"});
}

#ifndef _WIN32
TEST_F(LocalFiles, CopyCutShortLeavesTheOldDestinationIntact) {
    const std::string old = "the good copy of an earlier install";
    WriteFile(scratch / "maps/x.bsp", Bytes(600000));
    WriteFile(scratch / "game/maps/x.bsp", old);
    screen.overall.Setup("", 500, 40);
    screen.view.Clear();

    // After the first block the source shrinks to what the copy has read of it (its first piece,
    // 256 KiB): the reads then find its end before the length measured at the start. In the middle
    // of the copy the destination still holds the old file, so a copy cut off there by the end of
    // the process loses nothing either.
    bool checked = false;
    screen.view.onCall = [&](const Call& call) {
        if (call.kind != Call::Pos || call.id != kItemBar || call.value != 4)
            return;
        EXPECT_EQ(ReadFile(scratch / "game/maps/x.bsp"), old);
        EXPECT_EQ(FilesBelow(scratch / "game"),
                  (std::vector<std::string>{"maps/x.bsp", "maps/~x.bsp.tmp"}));
        ASSERT_EQ(::truncate((scratch / "maps/x.bsp").c_str(), kCopyPieceSize), 0);
        checked = true;
    };

    EXPECT_FALSE(G_CopyFile(Game(), "maps\\x.bsp", &screen.item, &screen.overall));

    EXPECT_TRUE(checked);
    EXPECT_EQ(ReadFile(scratch / "game/maps/x.bsp"), old);
    EXPECT_EQ(FilesBelow(scratch / "game"), std::vector<std::string>{"maps/x.bsp"});
    // The lines stay where the copy left them: 64 blocks of 4096 bytes arrived, shown as often as
    // a person could see them (not once a block), rising to the last.
    const std::vector<int> item = screen.view.Positions(kItemBar);
    ASSERT_GE(item.size(), 2u);
    EXPECT_LT(item.size(), 65u);
    EXPECT_TRUE(std::is_sorted(item.begin(), item.end()));
    EXPECT_EQ(item.back(), 256);
    EXPECT_EQ(screen.view.Positions(kOverallBar).back(), 104);
    EXPECT_EQ(screen.view.inner.State(kItemBar).upper, 585);
    EXPECT_EQ(screen.overall.GetPos(), 104);
}

TEST_F(LocalFiles, CopyThatCannotBeWrittenOutLeavesTheOldDestinationIntact) {
    const std::string old = "the good copy of an earlier install";
    WriteFile(scratch / "maps/x.bsp", Bytes(10000));
    WriteFile(scratch / "game/maps/x.bsp", old);
    screen.view.Clear();

    // The file system refuses anything past 4096 bytes of a file, as a full disk would: the
    // blocks all reach the file layer, and writing them out fails when the copy closes it.
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool copied = G_CopyFile(Game(), "maps\\x.bsp", &screen.item, &screen.overall);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(copied);
    EXPECT_EQ(ReadFile(scratch / "game/maps/x.bsp"), old);
    EXPECT_EQ(FilesBelow(scratch / "game"), std::vector<std::string>{"maps/x.bsp"});
    EXPECT_EQ(screen.view.Positions(kItemBar), (std::vector<int>{0, 4, 8, 9}));  // never full
}

#endif

// ---- G_RemoveFile ------------------------------------------------------------------------

TEST_F(LocalFiles, RemoveAFile) {
    struct Case {
        const char* folder;
        const char* name;
        const char* path;
    };
    for (const Case& c : {Case{"game\\", "baseq3\\old.pk3", "game/baseq3/old.pk3"},
                          Case{"game", "baseq3/old.pk3", "game/baseq3/old.pk3"},
                          Case{".", "baseq3\\old.pk3", "baseq3/old.pk3"}}) {
        SCOPED_TRACE(c.path);
        WriteFile(scratch / c.path, "old");
        screen.view.Clear();
        EXPECT_TRUE(G_RemoveFile(c.folder, c.name, &screen.item));
        EXPECT_FALSE(Exists(scratch / c.path));
        EXPECT_EQ(screen.view.Texts(kItemLabel),
                  (std::vector<std::string>{"", "Removing old.pk3"}));
        EXPECT_EQ(screen.view.Ranges(kItemBar), std::vector<int>{1});
        EXPECT_EQ(screen.view.Positions(kItemBar), (std::vector<int>{0, 1}));
    }
}

TEST_F(LocalFiles, RemoveAMissingFileKeepsTheCaptionAndPositionZero) {
    screen.item.Setup("", 1, 1);
    screen.view.Clear();
    EXPECT_FALSE(G_RemoveFile("game\\", "baseq3\\gone.pk3", &screen.item));
    EXPECT_EQ(screen.view.inner.GetText(kItemLabel), "Removing gone.pk3");
    EXPECT_EQ(screen.view.inner.State(kItemBar).pos, 0);
    EXPECT_EQ(screen.view.Positions(kItemBar), std::vector<int>{0});
    EXPECT_EQ(screen.item.GetPos(), 0);
}

TEST_F(LocalFiles, RemoveAFileInUseFails) {
    WriteFile(scratch / "game/held.pk3", "held");
    {
        ForeignLock lock(scratch / "game/held.pk3");
        EXPECT_FALSE(G_RemoveFile("game\\", "held.pk3", &screen.item));
    }
    EXPECT_EQ(ReadFile(scratch / "game/held.pk3"), "held");
    EXPECT_EQ(screen.view.inner.State(kItemBar).pos, 0);
    EXPECT_TRUE(G_RemoveFile("game\\", "held.pk3", &screen.item));
}

}  // namespace
