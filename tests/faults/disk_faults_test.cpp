// Disks and folders that refuse the install: a full disk (a small tmpfs) under the game folder or
// the add-on folder, a read-only game folder, a folder where a file must go, a file another
// program holds. Each ends with a clear outcome, loses no file and leaves no temporary file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>

#include "download/download_world.h"
#include "faults/fault_addon.h"
#include "files/copy_remove.h"
#include "support/recording_view.h"

namespace faults_test {
namespace {

using testing_support::Bytes;
using testing_support::DebugCapture;
using testing_support::Exists;
using testing_support::NoPauses;
using testing_support::ScratchDir;

const std::string kNoSpace = std::strerror(ENOSPC);

const std::string kBadCopy =
    "A file could not be copied into your OpenArena folder. Check that the folder is writable "
    "and has free space, and run the wizard again.";
const std::string kBroken =
    "A download broke off before the file was complete. Nothing in your OpenArena folder was "
    "changed. Please run the wizard again later.";
const std::string kFetchFailed =
    "A required file is missing and could not be fetched. Nothing in your OpenArena folder was "
    "changed. Allow the wizard to fetch missing files, or put them beside the wizard, and run it "
    "again.";
const std::string kInstalled = "Start a server with it:  openarena-server +exec q3setup-demo.cfg";

std::string LastLine(const ProgramRun& run) {
    const auto lines = run.OutLines();
    return lines.empty() ? "" : lines.back();
}

// An exclusive lock on a file taken by this test process: another program to the installer.
class HeldElsewhere {
  public:
    explicit HeldElsewhere(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY)) {
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
            ADD_FAILURE() << "cannot hold " << path;
    }
    ~HeldElsewhere() { ::close(m_fd); }
    HeldElsewhere(const HeldElsewhere&) = delete;
    HeldElsewhere& operator=(const HeldElsewhere&) = delete;

  private:
    int m_fd;
};

// ---- the file operations on a full disk: a clean failure whose report names the error ------

TEST(FullDisk, CopyFailsCleanlyAndTheReportNamesTheError) {
    ScratchDir scratch;
    NoPauses noPauses;
    testing_support::ProgressScreen screen;
    SmallDisk disk(scratch / "game", "size=64k");
    Q3_SKIP_UNLESS_MOUNTED(disk);
    const std::string old = "the good copy of an earlier install";
    WriteFile(scratch / "maps/x.bsp", Bytes(300000));
    WriteFile(scratch / "game/maps/x.bsp", old);

    DebugCapture reports;
    EXPECT_FALSE(
        G_CopyFile(scratch.Path() + "/game\\", "maps\\x.bsp", &screen.item, &screen.overall));
    EXPECT_EQ(ReadFile(scratch / "game/maps/x.bsp"), old);
    EXPECT_EQ(Snapshot(scratch / "game"), (Files{{"maps/x.bsp", old}}));
    const std::string all = reports.All();
    EXPECT_NE(all.find(kNoSpace), std::string::npos) << all;
    EXPECT_NE(all.find("CFileException"), std::string::npos) << all;
    // The disk is as free as before: the next copy that fits goes through.
    WriteFile(scratch / "maps/x.bsp", Bytes(20000));
    EXPECT_TRUE(
        G_CopyFile(scratch.Path() + "/game\\", "maps\\x.bsp", &screen.item, &screen.overall));
    EXPECT_EQ(ReadFile(scratch / "game/maps/x.bsp"), Bytes(20000));
}

TEST(FullDisk, DownloadFailsCleanlyAndTheReportNamesTheError) {
    ScratchDir scratch;
    NoPauses noPauses;
    SmallDisk disk(scratch / "maps", "size=64k");
    Q3_SKIP_UNLESS_MOUNTED(disk);
    download_test::World world({download_test::HttpServing({{"maps/x.bsp", Bytes(300000)}})});
    WriteFile(scratch / "maps/x.bsp", "an older copy");

    DebugCapture reports;
    EXPECT_EQ(world.Download(2, "maps\\x.bsp", 300000), kDownloadBroken);
    EXPECT_EQ(Snapshot(scratch / "maps"), (Files{{"x.bsp", "an older copy"}}));
    const std::string all = reports.All();
    EXPECT_NE(all.find(kNoSpace), std::string::npos) << all;
    EXPECT_NE(all.find("G_WriteFileBlock"), std::string::npos) << all;
}

// ---- the program on folders that refuse it --------------------------------------------------

class RefusingFolder : public ::testing::Test, public FaultAddon {
  protected:
    // Only the small files: the full-disk cases need the shipped files to fit a small disk.
    void SmallFilesOnly() {
        SetSection(
            "files_install",
            {"baseoa\\zz-q3setup-demo.pk3,289", "baseoa\\dl.pk3," + std::to_string(kDownloadSize),
             "baseoa\\q3setup-demo-motd.txt,94", "baseoa\\q3setup-demo-readme.txt,270"});
        shipped.erase("baseoa/big.pk3");
        oldGame.erase("baseoa/big.pk3");
        newGame.erase("baseoa/big.pk3");
    }

    // Every file of the game folder is its old or its new version whole; none that the install
    // keeps is gone; no temporary file is left anywhere.
    void ExpectNothingLost() {
        const Files now = Snapshot(game);
        for (const auto& [path, bytes] : now) {
            const auto o = oldGame.find(path);
            const auto n = newGame.find(path);
            EXPECT_TRUE((o != oldGame.end() && o->second == bytes) ||
                        (n != newGame.end() && n->second == bytes))
                << path;
        }
        for (const auto& [path, bytes] : oldGame) {
            if (newGame.count(path) != 0) {
                EXPECT_EQ(now.count(path), 1u) << path << " is gone";
            }
        }
        EXPECT_TRUE(Temporaries(game).empty());
        EXPECT_TRUE(Temporaries(addon).empty());
    }
};

TEST_F(RefusingFolder, FullGameFolderFailsTheCopyWithTheCopyText) {
    SmallFilesOnly();
    fs::remove_all(game);
    SmallDisk disk(game, "size=96k");
    Q3_SKIP_UNLESS_MOUNTED(disk);
    Reset();
    // The download staged in the add-on folder fits nowhere in the game folder: the disk holds
    // less than it after the old files.
    const ProgramRun run = Install();
    EXPECT_EQ(run.status, 8) << run.out << run.err;
    EXPECT_EQ(LastLine(run), kBadCopy) << run.out;
    EXPECT_EQ(Snapshot(game).at("baseoa/dl.pk3"), oldGame.at("baseoa/dl.pk3"));
    ExpectNothingLost();
}

TEST_F(RefusingFolder, FullAddonFolderFailsTheDownloadAndChangesNoGameFile) {
    SmallFilesOnly();
    fs::remove_all(addon + "/baseoa");
    SmallDisk disk(addon + "/baseoa", "size=64k");
    Q3_SKIP_UNLESS_MOUNTED(disk);
    Reset();
    const ProgramRun run = Install();
    EXPECT_EQ(run.status, 7) << run.out << run.err;
    EXPECT_EQ(LastLine(run), kBroken) << run.out;
    EXPECT_EQ(Snapshot(game), oldGame);
    for (const auto& [path, bytes] : shipped)
        EXPECT_EQ(ReadFile(addon + "/" + path), bytes) << path;
    ExpectNothingLost();
}

TEST_F(RefusingFolder, ReadOnlyGameFolderFailsTheCopyAndChangesNothing) {
    fs::remove_all(game);
    SmallDisk disk(game, "size=4m");
    Q3_SKIP_UNLESS_MOUNTED(disk);
    Reset();
    ASSERT_TRUE(disk.MakeReadOnly());
    const ProgramRun run = Install();
    EXPECT_EQ(run.status, 8) << run.out << run.err;
    EXPECT_EQ(LastLine(run), kBadCopy) << run.out;
    EXPECT_EQ(Snapshot(game), oldGame);
    ExpectNothingLost();
}

// A folder, or a file held by another program, where the install must put, take or delete a
// file. arrange sets it up and names the paths that must stay as they were.
class Obstacle;
struct InTheWay {
    const char* name;
    std::function<std::vector<std::string>(Obstacle&)> arrange;
    int code;
    const std::string* last;  // the last line of output
};

void PrintTo(const InTheWay& c, std::ostream* os) {
    *os << c.name;
}

class Obstacle : public RefusingFolder, public ::testing::WithParamInterface<InTheWay> {
  public:
    std::string Game(const std::string& path) const { return game + "/" + path; }
    std::string Addon(const std::string& path) const { return addon + "/" + path; }
    void Hold(const std::string& path) { held.push_back(std::make_unique<HeldElsewhere>(path)); }
    // A folder with a file in it, where path must go.
    void FolderAt(const std::string& path) {
        fs::remove(path);
        WriteFile(path + "/inside", "kept");
    }

  protected:
    std::vector<std::unique_ptr<HeldElsewhere>> held;
};

TEST_P(Obstacle, EndsClearlyAndLosesNothing) {
    const InTheWay& c = GetParam();
    const std::vector<std::string> stay = c.arrange(*this);
    std::map<std::string, std::string> before;
    for (const std::string& path : stay)
        before[path] = fs::is_directory(path) ? "(folder)" : ReadFile(path);

    const ProgramRun run = Install();
    EXPECT_EQ(run.status, c.code) << run.out << run.err;
    EXPECT_EQ(LastLine(run), *c.last) << run.out;
    for (const std::string& path : stay) {
        EXPECT_EQ(fs::is_directory(path) ? "(folder)" : ReadFile(path), before[path]) << path;
        if (fs::is_directory(path)) {
            EXPECT_EQ(ReadFile(path + "/inside"), "kept");
        }
    }
    held.clear();
    // A folder in the game folder is no version of the file; what it holds is kept.
    for (const std::string& path : stay) {
        if (!fs::is_directory(path) || path.compare(0, game.size(), game) != 0)
            continue;
        const std::string below = path.substr(game.size() + 1);
        for (Files* files : {&oldGame, &newGame}) {
            files->erase(below);
            (*files)[below + "/inside"] = "kept";
        }
    }
    ExpectNothingLost();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Obstacle,
    ::testing::Values(InTheWay{"FolderWhereTheCopyGoes",
                               [](Obstacle& f) {
                                   f.FolderAt(f.Game("baseoa/big.pk3"));
                                   return std::vector<std::string>{f.Game("baseoa/big.pk3")};
                               },
                               8, &kBadCopy},
                      InTheWay{"FolderWhereTheDownloadGoes",
                               [](Obstacle& f) {
                                   f.FolderAt(f.Addon("baseoa/dl.pk3"));
                                   return std::vector<std::string>{f.Addon("baseoa/dl.pk3")};
                               },
                               6, &kFetchFailed},
                      InTheWay{"FolderWhereAFileIsDeleted",
                               [](Obstacle& f) {
                                   f.FolderAt(f.Game("baseoa/q3setup-demo-old.cfg"));
                                   return std::vector<std::string>{
                                       f.Game("baseoa/q3setup-demo-old.cfg")};
                               },
                               0, &kInstalled},
                      InTheWay{"HeldFileTheCopyReplaces",
                               [](Obstacle& f) {
                                   f.Hold(f.Game("baseoa/big.pk3"));
                                   return std::vector<std::string>{f.Game("baseoa/big.pk3")};
                               },
                               8, &kBadCopy},
                      InTheWay{"HeldFileToDelete",
                               [](Obstacle& f) {
                                   f.Hold(f.Game("baseoa/q3setup-demo-old.cfg"));
                                   return std::vector<std::string>{
                                       f.Game("baseoa/q3setup-demo-old.cfg")};
                               },
                               0, &kInstalled},
                      InTheWay{"HeldShippedFile",
                               [](Obstacle& f) {
                                   f.Hold(f.Addon("baseoa/big.pk3"));
                                   return std::vector<std::string>{f.Addon("baseoa/big.pk3"),
                                                                   f.Game("baseoa/big.pk3")};
                               },
                               6, &kFetchFailed}),
    [](const ::testing::TestParamInfo<InTheWay>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace faults_test
