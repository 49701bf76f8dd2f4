// Checking, copying and removing files, with real files in a scratch folder that is the current
// directory, and both progress lines on the headless view.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/open_file.h"
#include "common/run_state.h"
#include "files/copy_remove.h"
#include "files/install_record.h"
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
    // kernel's copy stops after the first block, and the next piece fails.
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
    EXPECT_EQ(screen.view.Positions(kItemBar), (std::vector<int>{0, 4}));  // never full
}

#endif

// ---- staged files moved into place ---------------------------------------------------------

// A batch of staged copies moves each file it can into place: the staged file itself takes the
// destination's place, and the lines end where a copy ends them. A file with a second name is
// copied, block by block as before, and stays staged; so is every file of a batch that may not
// move. The removal of a moved file under "." shows what a deletion shows.
TEST_F(LocalFiles, StagedFilesMoveWhereTheyCanAndTheLinesEndAsACopyEndsThem) {
    struct Case {
        const char* what;
        CopyBatch::Staged staged;
        bool secondName;
        bool moved;
    };
    const std::vector<Case> cases = {
        {"a batch of staged copies", CopyBatch::Staged::Move, false, true},
        {"a staged file with a second name", CopyBatch::Staged::Move, true, false},
        {"a batch that keeps its sources", CopyBatch::Staged::Copy, false, false},
    };
    const std::string data = Bytes(10000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        G_ResetRunState();
        fs::remove_all(scratch / "game");
        fs::remove_all(scratch / "second");
        WriteFile(scratch / "maps/x.bsp", data);
        WriteFile(scratch / "game/maps/x.bsp", "old");
        if (c.secondName)
            fs::create_hard_link(scratch / "maps/x.bsp", scratch / "second");
        screen.overall.Setup("", 500, 40);
        screen.view.Clear();
        {
            CopyBatch batch(Game(), &screen.item, &screen.overall, nullptr, c.staged);
            ASSERT_TRUE(batch.Copy("maps\\x.bsp"));
            EXPECT_EQ(ReadFile(scratch / "game/maps/x.bsp"), "old");  // nothing in place yet
            EXPECT_EQ(ReadFile(scratch / "maps/x.bsp"), data);
            ASSERT_TRUE(batch.Commit());
        }
        EXPECT_EQ(ReadFile(scratch / "game/maps/x.bsp"), data);
        EXPECT_EQ(FilesBelow(scratch / "game"), std::vector<std::string>{"maps/x.bsp"});
        EXPECT_EQ(Exists(scratch / "maps/x.bsp"), !c.moved);
        EXPECT_EQ(screen.view.Texts(kItemLabel), (std::vector<std::string>{"", "Copying x.bsp"}));
        EXPECT_EQ(screen.view.Ranges(kItemBar), (std::vector<int>{9, 1}));
        EXPECT_EQ(screen.view.Positions(kItemBar),
                  c.moved ? (std::vector<int>{0, 9, 1}) : (std::vector<int>{0, 4, 8, 9, 1}));
        EXPECT_EQ(screen.view.Positions(kOverallBar).back(), 42);
        EXPECT_EQ(screen.overall.GetPos(), 42);
        EXPECT_EQ(screen.view.inner.State(kItemBar).pos, 1);  // a full bar

        // The removal of the staged copy: a moved one counts as removed, once.
        screen.view.Clear();
        EXPECT_TRUE(G_RemoveFile(".", "maps\\x.bsp", &screen.item));
        EXPECT_EQ(screen.view.Texts(kItemLabel), (std::vector<std::string>{"", "Removing x.bsp"}));
        EXPECT_EQ(screen.view.Positions(kItemBar), (std::vector<int>{0, 1}));
        EXPECT_FALSE(Exists(scratch / "maps/x.bsp"));
        EXPECT_FALSE(G_RemoveFile(".", "maps\\x.bsp", &screen.item));
        EXPECT_EQ(ReadFile(scratch / "game/maps/x.bsp"), data);
    }
}

// A script that lists a staged file twice: the second line finds it moved into place already.
TEST_F(LocalFiles, StagedFileListedTwiceIsMovedOnce) {
    G_ResetRunState();
    WriteFile(scratch / "maps/a.bsp", Bytes(3000));
    WriteFile(scratch / "maps/b.bsp", Bytes(5000));
    CopyBatch batch(Game(), &screen.item, &screen.overall, nullptr, CopyBatch::Staged::Move);
    for (const char* name : {"maps/a.bsp", "maps/b.bsp", "maps/a.bsp"})
        ASSERT_TRUE(batch.Copy(name)) << name;
    ASSERT_TRUE(batch.Commit());
    EXPECT_EQ(ReadFile(scratch / "game/maps/a.bsp"), Bytes(3000));
    EXPECT_EQ(ReadFile(scratch / "game/maps/b.bsp"), Bytes(5000));
    EXPECT_EQ(FilesBelow(scratch / "maps"), std::vector<std::string>{});
}

// A folder the batch makes holds nothing it did not put there, so its files are neither looked
// for nor kept as backups; a folder that was there already is looked into as before, and a file
// the batch put in its own folder is found there when the script lists it again (in any case of
// its letters).
TEST_F(LocalFiles, AFolderTheBatchMakesHoldsOnlyWhatItPutThere) {
    struct Case {
        const char* what;
        std::vector<std::string> before;   // files in the game folder before (content "old")
        std::vector<std::string> listed;   // the staged files, copied in this order
        std::vector<std::string> backups;  // the record's backup name of each copy
    };
    const std::vector<Case> cases = {
        {"a new folder", {}, {"new/a.pk3", "new/b.pk3"}, {"", ""}},
        {"a folder that was there, with the file", {"new/a.pk3"}, {"new/a.pk3"}, {"0"}},
        {"a folder that was there, empty", {"new/"}, {"new/a.pk3"}, {""}},
        {"a new folder's file listed twice", {}, {"new/a.pk3", "new/a.pk3"}, {"", "="}},
#ifdef _WIN32
        // One file on Windows: the second put finds the first and keeps it, as in any folder.
        {"a new folder's file again in capitals", {}, {"new/a.pk3", "new/A.PK3"}, {"", "0"}},
#else
        {"a new folder's file again in capitals", {}, {"new/a.pk3", "new/A.PK3"}, {"", ""}},
#endif
        {"a new folder below one that was there", {"old/x.pk3"}, {"old/new/a.pk3"}, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        G_ResetRunState();
        fs::remove_all(scratch / "game");
        fs::create_directories(scratch / "game");
        const std::string game = scratch / "game";
        for (const std::string& f : c.before) {
            fs::create_directories(fs::path(game + "/" + f).parent_path());
            if (f.back() != '/')
                WriteFile(game + "/" + f, "old");
        }
        InstallRecord record;
        ASSERT_TRUE(record.Begin(Game(), "folders", "setup.ini"));
        {
            CopyBatch batch(Game(), &screen.item, &screen.overall, &record,
                            CopyBatch::Staged::Move);
            for (const std::string& name : c.listed) {
                WriteFile(scratch / name, "new " + name);
                ASSERT_TRUE(batch.Copy(name)) << name;
                ASSERT_TRUE(batch.Commit()) << name;
            }
        }
        const std::optional<RecordData> data = InstallRecord::Read(record.Folder());
        ASSERT_TRUE(data.has_value());
        std::vector<std::string> backups;
        for (const RecordEntry& e : data->entries)
            if (e.kind == RecordEntry::Kind::Put)
                backups.push_back(e.backup);
        EXPECT_EQ(backups, c.backups);
        EXPECT_EQ(ReadFile(game + "/" + c.listed.back()), "new " + c.listed.back());
        if (c.before == c.listed) {
            EXPECT_EQ(ReadFile(plat::NativePath(record.Folder()) + "/backups/0"), "old");
        }
    }
}

// A folder of the add-on's own moves into the game folder whole, in one rename, when it holds
// exactly listed files and the game folder has no folder of its name; the record notes each file
// as new, and each copy then shows its file as a move shows it. Anything that the folder would
// take along unlisted, or any file that a copy would not move, keeps the folder where it is and
// leaves its files to the copies, which end the same way.
TEST_F(LocalFiles, AFolderOfListedFilesMovesWhole) {
    struct Case {
        const char* what;
        std::vector<std::string> extra;  // besides the listed one/a.pk3 and two/deep/b.pk3
        bool heldOpen;                   // two/deep/b.pk3 held open by another program
        std::vector<std::string> whole;  // the listed files whose folders moved whole
        std::vector<std::string> stays;  // the files that the add-on folder still holds after
        std::vector<int64_t> sizes = {5000, 9000};  // as listed
    };
    const std::vector<Case> cases = {
        {"folders of listed files only", {}, false, {"one/a.pk3", "two/deep/b.pk3"}, {}},
        {"the game folder has the folder", {"game/two/deep/"}, false, {"one/a.pk3"}, {}},
        {"an unlisted file beside them",
         {"two/deep/readme.txt"},
         false,
         {"one/a.pk3"},
         {"two/deep/readme.txt"}},
        {"a left temporary file",
         {"two/deep/~b.pk3.tmp"},
         false,
         {"one/a.pk3"},
         {"two/deep/~b.pk3.tmp"}},
        {"a folder among them", {"two/deep/sub/"}, false, {"one/a.pk3"}, {}},
        {"a file of a second name",
         {"second-name"},
         false,
         {"one/a.pk3"},
         {"second-name", "two/deep/b.pk3"}},
        {"a file held open", {}, true, {"one/a.pk3"}, {"two/deep/b.pk3"}},
        // More to read for the record than a batch holds: read file by file, with progress.
        {"a folder of much to read",
         {},
         false,
         {"one/a.pk3"},
         {},
         {5000, CopyBatch::kMostBytes + 1}},
    };
    const std::vector<std::string> names = {"one\\a.pk3", "two\\deep\\b.pk3"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        G_ResetRunState();
        for (const char* f : {"game", "one", "two", "second-name"})
            fs::remove_all(scratch / f);
        fs::create_directories(scratch / "game");
        WriteFile(scratch / "one/a.pk3", Bytes(5000, 1));
        WriteFile(scratch / "two/deep/b.pk3", Bytes(9000, 2));
        for (const std::string& e : c.extra) {
            if (e == "second-name")
                fs::create_hard_link(scratch / "two/deep/b.pk3", scratch / e);
            else if (e.back() == '/')
                fs::create_directories(scratch / e);
            else
                WriteFile(scratch / e, "x");
        }
        std::optional<ForeignLock> held;
        if (c.heldOpen)
            held.emplace(scratch / "two/deep/b.pk3");
        InstallRecord record;
        ASSERT_TRUE(record.Begin(Game(), "whole folders", "setup.ini"));
        screen.overall.Setup("", 100000, 0);
        screen.view.Clear();
        bool copied = true;
        {
            CopyBatch batch(Game(), &screen.item, &screen.overall, &record,
                            CopyBatch::Staged::Move);
            const std::vector<bool> moved = batch.MoveWholeFolders({names, c.sizes, {"", ""}});
            std::vector<std::string> whole;
            for (size_t i = 0; i < names.size(); ++i)
                if (moved[i]) {
                    whole.push_back(names[i]);
                    std::replace(whole.back().begin(), whole.back().end(), '\\', '/');
                }
            EXPECT_EQ(whole, c.whole);
            for (size_t i = names.size(); i-- > 0;)  // from the last, as the worker walks
                copied = batch.Copy(names[i]) && copied;
            copied = batch.Commit() && copied;
        }
        held.reset();
        EXPECT_EQ(copied, !c.heldOpen);  // a held file fails its copy, as before
        EXPECT_EQ(ReadFile(scratch / "game/one/a.pk3"), Bytes(5000, 1));
        if (!c.heldOpen) {
            EXPECT_EQ(ReadFile(scratch / "game/two/deep/b.pk3"), Bytes(9000, 2));
        }
        std::vector<std::string> stays = FilesBelow(scratch.Path());
        stays.erase(std::remove_if(stays.begin(), stays.end(),
                                   [](const std::string& f) { return f.rfind("game/", 0) == 0; }),
                    stays.end());
        EXPECT_EQ(stays, c.stays);
        // Every file was shown as a copy shows it, those of the moved folders too.
        EXPECT_EQ(screen.view.Texts(kItemLabel).back(), "Copying a.pk3");
        EXPECT_EQ(screen.view.inner.State(kItemBar).pos, 1);
        // Each new file is noted once, with its digest and no backup: nothing stood in its place.
        const std::optional<RecordData> data = InstallRecord::Read(record.Folder());
        ASSERT_TRUE(data.has_value());
        std::vector<std::string> put;
        for (const RecordEntry& e : data->entries)
            if (e.kind == RecordEntry::Kind::Put && e.backup.empty()) {
                put.push_back(e.path);
                std::string path = e.path;
                std::replace(path.begin(), path.end(), '\\', '/');
                EXPECT_EQ(e.digest,
                          testing_support::Sha256Hex(ReadFile(scratch / ("game/" + path))))
                    << path;
            }
        EXPECT_EQ(put.size(), c.heldOpen ? 1u : 2u);
    }
}

// The add-on folder on a RAM disk (the tmpfs at /dev/shm; Z:\\dev\\shm under wine), the game
// folder on the disk: however the host finds out (the volumes differ, or the rename is refused),
// the staged file is copied, whole, and stays for its removal.
TEST_F(LocalFiles, StagedFileOnAnotherFileSystemIsCopied) {
#ifdef _WIN32
    const std::string shm = "Z:\\dev\\shm";
#else
    const std::string shm = "/dev/shm";
#endif
    if (!fs::is_directory(shm))
        GTEST_SKIP() << "no RAM disk at " << shm << " to stage the add-on on";
    const std::string addon = shm + "/q3test-move-" + std::to_string(std::random_device{}());
    const std::string data = Bytes(200000, 5);
    WriteFile(addon + "/maps/x.bsp", data);
    WriteFile(scratch / "game/maps/x.bsp", "old");
    const fs::path previous = fs::current_path();
    fs::current_path(addon);
    G_ResetRunState();
    bool committed = false;
    {
        CopyBatch batch(Game(), &screen.item, &screen.overall, nullptr, CopyBatch::Staged::Move);
        committed = batch.Copy("maps\\x.bsp") && batch.Commit();
    }
    EXPECT_TRUE(committed);
    EXPECT_EQ(ReadFile(addon + "/maps/x.bsp"), data);  // copied, not moved
    EXPECT_TRUE(G_RemoveFile(".", "maps\\x.bsp", &screen.item));
    fs::current_path(previous);
    EXPECT_EQ(ReadFile(scratch / "game/maps/x.bsp"), data);
    EXPECT_EQ(FilesBelow(scratch / "game"), std::vector<std::string>{"maps/x.bsp"});
    EXPECT_FALSE(Exists(addon + "/maps/x.bsp"));
    std::error_code ec;
    fs::remove_all(addon, ec);
}

#ifndef _WIN32
// Folders on two file systems: a tmpfs mounted in the scratch folder (root only) holds the game
// folder or the add-on's files. A rename cannot cross, so the file is copied (in the kernel),
// flushed and renamed as before, and the staged file stays for the removal; a read-only tmpfs
// keeps its staged file however the folders lie.
TEST_F(LocalFiles, AcrossFileSystemsStagedFilesAreCopied) {
    const std::string mounted = scratch / "tmpfs";
    fs::create_directories(mounted);
    if (::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=16m") != 0)
        GTEST_SKIP() << "a tmpfs cannot be mounted here (" << std::strerror(errno)
                     << "): the test of two file systems needs root with the right to mount";
    struct Unmount {
        std::string folder;
        ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
    } unmount{mounted};

    struct Case {
        const char* what;
        std::string name;  // the staged file, relative to the current directory
        std::string game;  // the install folder
        bool readOnly;     // the tmpfs made read-only once the staged file is there
    };
    const std::vector<Case> cases = {
        {"disk to tmpfs", "maps/x.bsp", mounted + "/game\\", false},
        {"tmpfs to disk", "tmpfs/maps/x.bsp", Game(), false},
        {"read-only tmpfs to disk", "tmpfs/maps/x.bsp", Game(), true},
    };
    const std::string data = Bytes(300000, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        G_ResetRunState();
        fs::remove_all(scratch / "game");
        fs::remove_all(mounted + "/game");
        WriteFile(scratch / c.name, data);
        const std::string placed = c.game.substr(0, c.game.size() - 1) + "/" + c.name;
        WriteFile(placed, "old");
        if (c.readOnly) {
            ASSERT_EQ(::mount("tmpfs", mounted.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr),
                      0);
        }
        screen.overall.Setup("", 500, 0);
        screen.view.Clear();
        {
            CopyBatch batch(c.game, &screen.item, &screen.overall, nullptr,
                            CopyBatch::Staged::Move);
            ASSERT_TRUE(batch.Copy(c.name));
            ASSERT_TRUE(batch.Commit());
        }
        EXPECT_EQ(ReadFile(placed), data);
        EXPECT_EQ(ReadFile(scratch / c.name), data);  // copied: the staged file stays
        // The copy shown as it went, up to its last byte (the batch's commit sets the bar anew
        // after it).
        const std::vector<int> shown = screen.view.Positions(kItemBar);
        const auto last = std::find(shown.begin(), shown.end(), 300000 / 1024);
        ASSERT_NE(last, shown.end());
        EXPECT_TRUE(std::is_sorted(shown.begin(), last + 1));
        EXPECT_GT(last - shown.begin(), 0);
        EXPECT_EQ(screen.overall.GetPos(), 300000 / 4096);
        EXPECT_FALSE(G_RemoveFile(".", "no-such-file", &screen.item));
        if (c.readOnly) {
            ASSERT_EQ(::mount("tmpfs", mounted.c_str(), "tmpfs", MS_REMOUNT, nullptr), 0);
        }
        fs::remove(scratch / c.name);
        fs::remove(placed);
    }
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
