// What the file layer does to put a copied or downloaded file on the disk before it takes its
// place, and that a replaced file keeps its permission bits.
//
// This program is linked with fsync, syncfs, close, rename, renameat2, copy_file_range and sendfile
// wrapped
// (-Wl,--wrap): the wrappers record every call on a file of the scratch folder, in order, and can
// make one fail as a failing disk would, while the call itself still happens.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/open_file.h"
#include "common/run_state.h"
#include "download/download_world.h"
#include "files/copy_remove.h"
#include "files/install_record.h"
#include "files/shortcuts.h"
#include "platform/file.h"
#include "platform/host.h"
#include "support/recording_view.h"
#include "support/test_support.h"

extern "C" {
int __real_fsync(int fd);
int __real_syncfs(int fd);
int __real_close(int fd);
int __real_rename(const char* from, const char* to);
int __real_renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
ssize_t __real_copy_file_range(int in, loff_t* inOffset, int out, loff_t* outOffset, size_t count,
                               unsigned flags);
ssize_t __real_sendfile(int out, int in, off_t* offset, size_t count);
}

namespace {

using testing_support::Bytes;
using testing_support::Exists;
using testing_support::NoPauses;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

// What the wrappers see: calls on paths below root, in order, with the faults to inject.
struct Observed {
    std::string root;  // empty: record nothing
    std::vector<std::string> calls;
    std::set<std::string> failFsync;     // paths whose fsync or syncfs reports EIO
    std::set<std::string> failClose;     // paths whose close reports EIO (after closing)
    std::set<std::string> refuseRename;  // paths whose rename is refused with EXDEV (not made)
};
Observed g_seen;

std::string PathOf(int fd) {
    char buf[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

// The path relative to the scratch folder, or empty when it lies elsewhere.
std::string Relative(const std::string& path) {
    const std::string& root = g_seen.root;
    if (root.empty() || path.compare(0, root.size(), root) != 0)
        return {};
    return path.size() == root.size() ? "." : path.substr(root.size() + 1);
}

// Records a call on a file below the scratch folder, makes it, and reports EIO instead when the
// file is among the faults. With sized, the record gives the file's size at the call, which shows
// that the data had reached the descriptor by then.
int Watch(const char* call, int fd, int (*real)(int), const std::set<std::string>& faults,
          bool sized) {
    const std::string path = Relative(PathOf(fd));
    if (path.empty())
        return real(fd);
    struct stat st {};
    ::fstat(fd, &st);
    g_seen.calls.push_back(std::string(call) + " " + path +
                           (sized && !S_ISDIR(st.st_mode) ? " " + std::to_string(st.st_size) : ""));
    const int r = real(fd);
    if (faults.count(path) != 0) {
        errno = EIO;
        return -1;
    }
    return r;
}

}  // namespace

extern "C" int __wrap_fsync(int fd) {
    return Watch("fsync", fd, __real_fsync, g_seen.failFsync, true);
}

extern "C" int __wrap_syncfs(int fd) {
    return Watch("syncfs", fd, __real_syncfs, g_seen.failFsync, false);
}

extern "C" int __wrap_close(int fd) {
    return Watch("close", fd, __real_close, g_seen.failClose, false);
}

// A name relative to the current directory, made absolute.
std::string Absolute(const char* path) {
    if (path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + path : path;
}

extern "C" int __wrap_rename(const char* from, const char* to) {
    const std::string a = Relative(Absolute(from)), b = Relative(Absolute(to));
    if (!a.empty())
        g_seen.calls.push_back("rename " + a + " " + b);
    if (g_seen.refuseRename.count(a) != 0) {
        errno = EXDEV;  // as between two file systems
        return -1;
    }
    return __real_rename(from, to);
}

// A folder's move (relative to the current directory, as the program names it).
extern "C" int __wrap_renameat2(int fromDir, const char* from, int toDir, const char* to,
                                unsigned flags) {
    const std::string a = Relative(Absolute(from)), b = Relative(Absolute(to));
    if (!a.empty())
        g_seen.calls.push_back("renameat2 " + a + " " + b);
    return __real_renameat2(fromDir, from, toDir, to, flags);
}

// The kernel's copies: the call and the file written.
extern "C" ssize_t __wrap_copy_file_range(int in, loff_t* inOffset, int out, loff_t* outOffset,
                                          size_t count, unsigned flags) {
    const std::string path = Relative(PathOf(out));
    if (!path.empty())
        g_seen.calls.push_back("copy_file_range " + path);
    return __real_copy_file_range(in, inOffset, out, outOffset, count, flags);
}

extern "C" ssize_t __wrap_sendfile(int out, int in, off_t* offset, size_t count) {
    const std::string path = Relative(PathOf(out));
    if (!path.empty())
        g_seen.calls.push_back("sendfile " + path);
    return __real_sendfile(out, in, offset, count);
}

namespace {

class Durability : public ::testing::Test {
  protected:
    void SetUp() override {
        char real[PATH_MAX];
        ASSERT_NE(::realpath(scratch.Path().c_str(), real), nullptr);
        g_seen = Observed{};
        g_seen.root = real;
    }
    void TearDown() override { g_seen = Observed{}; }

    // The calls recorded so far that name one of the given paths.
    static std::vector<std::string> CallsOn(const std::vector<std::string>& paths) {
        std::vector<std::string> out;
        for (const std::string& c : g_seen.calls) {
            const std::string subject = c.substr(c.find(' ') + 1);
            for (const std::string& p : paths)
                if (subject.compare(0, p.size(), p) == 0 &&
                    (subject.size() == p.size() || subject[p.size()] == ' ')) {
                    out.push_back(c);
                    break;
                }
        }
        return out;
    }

    std::string Game() const { return scratch.Path() + "/game\\"; }

    ScratchDir scratch;
    NoPauses noPauses;
    testing_support::ProgressScreen screen;
};

TEST_F(Durability, CopyReachesTheDiskBeforeItsRenameAndTheFolderAfterIt) {
    WriteFile(scratch / "maps/x.bsp", Bytes(10000));
    WriteFile(scratch / "game/maps/x.bsp", "old");
    ASSERT_TRUE(G_CopyFile(Game(), "maps\\x.bsp", &screen.item, &screen.overall));
    EXPECT_EQ(ReadFile(scratch / "game/maps/x.bsp"), Bytes(10000));

    // The temporary file is written (by the kernel) and closed, flushed whole, renamed, and then
    // its folder is flushed.
    const std::vector<std::string> expected = {
        "copy_file_range game/maps/~x.bsp.tmp",
        "close game/maps/~x.bsp.tmp",
        "fsync game/maps/~x.bsp.tmp 10000",
        "close game/maps/~x.bsp.tmp",
        "rename game/maps/~x.bsp.tmp game/maps/x.bsp",
        "fsync game/maps",
        "close game/maps",
    };
    EXPECT_EQ(CallsOn({"game/maps/~x.bsp.tmp", "game/maps"}), expected);
    // A file only read, or only probed before it is replaced, is never flushed.
    for (const std::string& c : CallsOn({"maps/x.bsp", "game/maps/x.bsp"}))
        EXPECT_NE(c.rfind("fsync", 0), 0u) << c;
}

// Many copies wait on the disk together: all are written, then one flush of the file system puts
// them on the disk, then each is renamed, then each folder is flushed once.
TEST_F(Durability, BatchOfCopiesReachesTheDiskOnceBeforeAnyRename) {
    const std::vector<std::string> names = {"maps/a.bsp", "maps/b.bsp", "textures/c.jpg"};
    for (const std::string& n : names)
        WriteFile(scratch / n, Bytes(3000 + n.size()));
    WriteFile(scratch / "game/maps/b.bsp", "old");
    {
        CopyBatch batch(Game(), &screen.item, &screen.overall);
        for (const std::string& n : names)
            ASSERT_TRUE(batch.Copy(n));
        EXPECT_FALSE(batch.Full());
        // Nothing is in place before the commit.
        EXPECT_FALSE(Exists(scratch / "game/maps/a.bsp"));
        EXPECT_EQ(ReadFile(scratch / "game/maps/b.bsp"), "old");
        ASSERT_TRUE(batch.Commit());
    }
    for (const std::string& n : names)
        EXPECT_EQ(ReadFile(scratch / ("game/" + n)), Bytes(3000 + n.size()));

    std::vector<std::string> flushes, renames;
    size_t firstRename = g_seen.calls.size(), lastFlushOfData = 0;
    for (size_t i = 0; i < g_seen.calls.size(); ++i) {
        const std::string& c = g_seen.calls[i];
        if (c.rfind("rename", 0) == 0) {
            renames.push_back(c);
            firstRename = std::min(firstRename, i);
        } else if (c.rfind("fsync", 0) == 0 || c.rfind("syncfs", 0) == 0) {
            flushes.push_back(c);
            if (c.find(".tmp") != std::string::npos)
                lastFlushOfData = i;
        }
    }
    EXPECT_EQ(flushes, (std::vector<std::string>{"syncfs game/maps/~a.bsp.tmp", "fsync game/maps",
                                                 "fsync game/textures"}));
    EXPECT_EQ(renames.size(), 3u);
    EXPECT_LT(lastFlushOfData, firstRename);
    EXPECT_EQ(g_seen.calls.back(), "close game/textures");
}

// A script may list a file twice: the second copy commits the first before it writes the
// temporary file again, and both end in place.
TEST_F(Durability, FileListedTwiceInOneBatch) {
    WriteFile(scratch / "maps/a.bsp", Bytes(3000));
    WriteFile(scratch / "maps/b.bsp", Bytes(4000));
    CopyBatch batch(Game(), &screen.item, &screen.overall);
    for (const char* name : {"maps/a.bsp", "maps/b.bsp", "maps/a.bsp"})
        ASSERT_TRUE(batch.Copy(name)) << name;
    EXPECT_EQ(ReadFile(scratch / "game/maps/b.bsp"), Bytes(4000));  // committed with the first
    ASSERT_TRUE(batch.Commit());
    EXPECT_EQ(ReadFile(scratch / "game/maps/a.bsp"), Bytes(3000));
    EXPECT_FALSE(Exists(scratch / "game/maps/~a.bsp.tmp"));
}

// A batch whose flush fails puts nothing in place and leaves no temporary file; a batch that ends
// without a commit deletes its copies.
TEST_F(Durability, BatchThatCannotReachTheDiskReplacesNothing) {
    WriteFile(scratch / "maps/a.bsp", Bytes(3000));
    WriteFile(scratch / "maps/b.bsp", Bytes(4000));
    WriteFile(scratch / "game/maps/a.bsp", "old");
    g_seen.failFsync.insert("game/maps/~a.bsp.tmp");
    {
        CopyBatch batch(Game(), &screen.item, &screen.overall);
        ASSERT_TRUE(batch.Copy("maps/a.bsp"));
        ASSERT_TRUE(batch.Copy("maps/b.bsp"));
        EXPECT_FALSE(batch.Commit());
    }
    EXPECT_EQ(ReadFile(scratch / "game/maps/a.bsp"), "old");
    EXPECT_FALSE(Exists(scratch / "game/maps/b.bsp"));
    for (const std::string& call : g_seen.calls)
        EXPECT_NE(call.rfind("rename", 0), 0u) << call;

    g_seen.failFsync.clear();
    {
        CopyBatch batch(Game(), &screen.item, &screen.overall);
        ASSERT_TRUE(batch.Copy("maps/a.bsp"));
    }
    EXPECT_EQ(ReadFile(scratch / "game/maps/a.bsp"), "old");
    EXPECT_FALSE(Exists(scratch / "game/maps/~a.bsp.tmp"));
    EXPECT_FALSE(Exists(scratch / "game/maps/~b.bsp.tmp"));
}

TEST_F(Durability, DownloadedFileReachesTheDiskBeforeItsRename) {
    // The download's own steps: its temporary file opened for reading and writing, closed, and
    // renamed with File::Rename.
    WriteFile(scratch / "maps/x.bsp", "stale");
    {
        std::unique_ptr<File> temp =
            G_OpenFile((scratch / "maps/~x.bsp.tmp").c_str(),
                       File::modeCreate | File::modeReadWrite | File::typeBinary);
        ASSERT_TRUE(temp);
        const std::string data = Bytes(5000);
        temp->Write(data.data(), static_cast<unsigned>(data.size()));
        temp->Close();
    }
    File::Rename(scratch / "maps/~x.bsp.tmp", scratch / "maps/x.bsp");
    const std::vector<std::string> expected = {
        "fsync maps/~x.bsp.tmp 5000",
        "close maps/~x.bsp.tmp",
        "rename maps/~x.bsp.tmp maps/x.bsp",
        "fsync maps",
        "close maps",
    };
    EXPECT_EQ(CallsOn({"maps/~x.bsp.tmp", "maps"}), expected);
    EXPECT_EQ(ReadFile(scratch / "maps/x.bsp"), Bytes(5000));
}

// A real download's flushes: a file staged in the add-on folder and pinned by its digest does not
// wait for the disk (the copy step puts it there before it takes a game file's place, and a later
// run checks the digest again); an unpinned one, or one that lands in the game folder itself,
// reaches the disk before it takes its name, and its folder after.
TEST_F(Durability, ADownloadWaitsForTheDiskUnlessItIsAPinnedStagedFile) {
    const std::string data = Bytes(5000);
    WriteFile(scratch / "pin", data);
    const std::string digest = G_RecordDigest(scratch / "pin");
    ASSERT_EQ(digest.size(), 64u);
    struct Case {
        const char* what;
        bool pinned;
        bool staged;
    } const cases[] = {
        {"pinned, staged for the install", true, true},
        {"pinned, in the game folder", true, false},
        {"unpinned, staged for the install", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        download_test::World w({download_test::HttpServing({{"maps/x.bsp", data}})});
        G_RunState().download.staged = c.staged;
        g_seen.calls.clear();
        ASSERT_EQ(w.Download(2, "maps\\x.bsp", data.size(), c.pinned ? digest : ""), kDownloadOk);
        EXPECT_EQ(ReadFile(scratch / "maps/x.bsp"), data);
        const std::vector<std::string> calls = CallsOn({"maps/~x.bsp.tmp", "maps"});
        const bool waited =
            std::find(calls.begin(), calls.end(), "fsync maps/~x.bsp.tmp 5000") != calls.end();
        const bool folderFlushed =
            std::find(calls.begin(), calls.end(), "fsync maps") != calls.end();
        EXPECT_EQ(waited, !(c.pinned && c.staged));
        EXPECT_EQ(folderFlushed, !(c.pinned && c.staged));
        std::filesystem::remove(scratch / "maps/x.bsp");
    }
}

TEST_F(Durability, UrlLinkReachesTheDiskBeforeItTakesTheOldOnesPlace) {
    // An earlier link of the name stays whole until the new one, whole on the disk, replaces it:
    // a program cut off in the middle leaves the old link or the new one.
    WriteFile(scratch / "menu/Home.url", "the link made before");
    const std::string link = scratch / "menu/Home.url";
    ASSERT_TRUE(G_CreateUrlLink(link.c_str(), "http://www.example.org/"));
    const std::string bytes = "[InternetShortcut]\r\nURL=http://www.example.org/\r\n";
    EXPECT_EQ(ReadFile(link), bytes);
    const std::vector<std::string> expected = {
        "fsync menu/~Home.url.tmp " + std::to_string(bytes.size()),
        "close menu/~Home.url.tmp",
        "rename menu/~Home.url.tmp menu/Home.url",
        "fsync menu",
        "close menu",
    };
    EXPECT_EQ(CallsOn({"menu/~Home.url.tmp", "menu"}), expected);
    for (const std::string& c : CallsOn({"menu/Home.url"}))
        EXPECT_NE(c.rfind("fsync", 0), 0u) << c;  // the old link is never written in place

    // A link that cannot be written out leaves the old one and no temporary file.
    g_seen.failFsync.insert("menu/~Home.url.tmp");
    EXPECT_FALSE(G_CreateUrlLink(link.c_str(), "http://www.example.com/"));
    EXPECT_EQ(ReadFile(link), bytes);
    EXPECT_FALSE(Exists(scratch / "menu/~Home.url.tmp"));
}

TEST_F(Durability, FailedFlushOrCloseIsAFailedCopy) {
    struct Case {
        const char* name;
        std::set<std::string> Observed::*fault;
    };
    const std::vector<Case> cases = {
        {"the flush to the disk fails", &Observed::failFsync},
        {"the close fails", &Observed::failClose},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(scratch / "maps/x.bsp", Bytes(10000));
        WriteFile(scratch / "game/maps/x.bsp", "old");
        g_seen.calls.clear();
        g_seen.failFsync.clear();
        g_seen.failClose.clear();
        (g_seen.*c.fault).insert("game/maps/~x.bsp.tmp");

        EXPECT_FALSE(G_CopyFile(Game(), "maps\\x.bsp", &screen.item, &screen.overall));
        EXPECT_EQ(ReadFile(scratch / "game/maps/x.bsp"), "old");
        EXPECT_FALSE(Exists(scratch / "game/maps/~x.bsp.tmp"));
        for (const std::string& call : g_seen.calls)
            EXPECT_NE(call.rfind("rename", 0), 0u) << call;

        // The download's temporary file closes the same way: the failure is thrown.
        std::unique_ptr<File> temp =
            G_OpenFile((scratch / "game/maps/~x.bsp.tmp").c_str(),
                       File::modeCreate | File::modeReadWrite | File::typeBinary);
        ASSERT_TRUE(temp);
        temp->Write("data", 4);
        EXPECT_THROW(temp->Close(), FileException);
        temp.reset();
        ASSERT_TRUE(plat::DeleteFile(scratch / "game/maps/~x.bsp.tmp"));
    }
}

TEST_F(Durability, ReplacedFileKeepsItsPermissionBits) {
    struct Case {
        mode_t before;
        mode_t after;
    };
    const std::vector<Case> cases = {
        {0755, 0755}, {0700, 0700},  {0640, 0640},
        {0604, 0604}, {04755, 0755},  // a set-user-id bit is never handed on to new contents
    };
    const mode_t previousMask = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before));
        // The copy into the game folder.
        WriteFile(scratch / "tools/run.sh", Bytes(3000));
        WriteFile(scratch / "game/tools/run.sh", "old");
        ASSERT_EQ(::chmod((scratch / "game/tools/run.sh").c_str(), c.before), 0);
        ASSERT_TRUE(G_CopyFile(Game(), "tools/run.sh", &screen.item, &screen.overall));
        struct stat st {};
        ASSERT_EQ(::stat((scratch / "game/tools/run.sh").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after);
        EXPECT_EQ(ReadFile(scratch / "game/tools/run.sh"), Bytes(3000));

        // The download's rename over a file of the current directory.
        WriteFile(scratch / "tools/~run.sh.tmp", "new");
        ASSERT_EQ(::chmod((scratch / "tools/run.sh").c_str(), c.before), 0);
        File::Rename(scratch / "tools/~run.sh.tmp", scratch / "tools/run.sh");
        ASSERT_EQ(::stat((scratch / "tools/run.sh").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after);
        EXPECT_EQ(ReadFile(scratch / "tools/run.sh"), "new");
    }
    // A file that replaces nothing gets the usual bits.
    WriteFile(scratch / "fresh.txt", "x");
    ASSERT_TRUE(G_CopyFile(Game(), "fresh.txt", &screen.item, &screen.overall));
    struct stat st {};
    ASSERT_EQ(::stat((scratch / "game/fresh.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ::umask(previousMask);
}

// A staged file moved into place: it reaches the disk where it is, is renamed over the old file,
// and then the folder that now holds it is flushed. It is neither copied nor written.
TEST_F(Durability, MoveReachesTheDiskBeforeItsRenameAndTheFolderAfterIt) {
    G_ResetRunState();
    WriteFile(scratch / "maps/x.bsp", Bytes(10000));
    WriteFile(scratch / "game/maps/x.bsp", "old");
    {
        CopyBatch batch(Game(), &screen.item, &screen.overall, nullptr, CopyBatch::Staged::Move);
        ASSERT_TRUE(batch.Copy("maps\\x.bsp"));
        ASSERT_TRUE(batch.Commit());
    }
    EXPECT_EQ(ReadFile(scratch / "game/maps/x.bsp"), Bytes(10000));
    EXPECT_FALSE(Exists(scratch / "maps/x.bsp"));
    const std::vector<std::string> expected = {
        "close maps/x.bsp",  // opened to be measured, as a copy opens it
        "fsync maps/x.bsp 10000", "close maps/x.bsp", "rename maps/x.bsp game/maps/x.bsp",
        "fsync game/maps",        "close game/maps",
    };
    EXPECT_EQ(CallsOn({"maps/x.bsp", "game/maps/~x.bsp.tmp", "game/maps"}), expected);
}

// A batch of moves and a copy (a staged file with a second name is copied, in the kernel): one
// flush of the file system puts them all on the disk before the first rename, then each folder
// is flushed once.
TEST_F(Durability, BatchOfMovesAndCopiesReachesTheDiskOnceBeforeAnyRename) {
    G_ResetRunState();
    const std::vector<std::string> names = {"maps/a.bsp", "maps/b.bsp", "textures/c.jpg"};
    for (const std::string& n : names)
        WriteFile(scratch / n, Bytes(3000 + n.size()));
    ASSERT_EQ(::link((scratch / "maps/b.bsp").c_str(), (scratch / "b-second").c_str()), 0);
    WriteFile(scratch / "game/maps/b.bsp", "old");
    {
        CopyBatch batch(Game(), &screen.item, &screen.overall, nullptr, CopyBatch::Staged::Move);
        for (const std::string& n : names)
            ASSERT_TRUE(batch.Copy(n));
        EXPECT_EQ(ReadFile(scratch / "game/maps/b.bsp"), "old");
        EXPECT_FALSE(Exists(scratch / "game/maps/a.bsp"));
        ASSERT_TRUE(batch.Commit());
    }
    for (const std::string& n : names)
        EXPECT_EQ(ReadFile(scratch / ("game/" + n)), Bytes(3000 + n.size()));
    EXPECT_FALSE(Exists(scratch / "maps/a.bsp"));
    EXPECT_FALSE(Exists(scratch / "textures/c.jpg"));
    EXPECT_TRUE(Exists(scratch / "maps/b.bsp"));  // copied: it stays for the removal

    std::vector<std::string> flushes, placing;
    for (const std::string& c : g_seen.calls) {
        if (c.rfind("fsync", 0) == 0 || c.rfind("syncfs", 0) == 0)
            flushes.push_back(c);
        if (c.rfind("rename", 0) == 0 || c.rfind("copy_file_range", 0) == 0 ||
            c.rfind("sendfile", 0) == 0 || c.rfind("syncfs", 0) == 0)
            placing.push_back(c);
    }
    EXPECT_EQ(flushes, (std::vector<std::string>{"syncfs maps/a.bsp", "fsync game/maps",
                                                 "fsync game/textures"}));
    EXPECT_EQ(placing, (std::vector<std::string>{
                           "copy_file_range game/maps/~b.bsp.tmp",
                           "syncfs maps/a.bsp",
                           "rename maps/a.bsp game/maps/a.bsp",
                           "rename game/maps/~b.bsp.tmp game/maps/b.bsp",
                           "rename textures/c.jpg game/textures/c.jpg",
                       }));
}

// A staged file that cannot be put on the disk is not moved: the batch puts nothing in place and
// the add-on's files stay as they were.
TEST_F(Durability, MoveThatCannotReachTheDiskMovesNothing) {
    G_ResetRunState();
    WriteFile(scratch / "maps/a.bsp", Bytes(3000));
    WriteFile(scratch / "maps/b.bsp", Bytes(4000));
    WriteFile(scratch / "game/maps/a.bsp", "old");
    g_seen.failFsync.insert("maps/a.bsp");
    {
        CopyBatch batch(Game(), &screen.item, &screen.overall, nullptr, CopyBatch::Staged::Move);
        ASSERT_TRUE(batch.Copy("maps/a.bsp"));
        ASSERT_TRUE(batch.Copy("maps/b.bsp"));
        EXPECT_FALSE(batch.Commit());
    }
    EXPECT_EQ(ReadFile(scratch / "game/maps/a.bsp"), "old");
    EXPECT_FALSE(Exists(scratch / "game/maps/b.bsp"));
    EXPECT_EQ(ReadFile(scratch / "maps/a.bsp"), Bytes(3000));
    EXPECT_EQ(ReadFile(scratch / "maps/b.bsp"), Bytes(4000));
    for (const std::string& call : g_seen.calls)
        EXPECT_NE(call.rfind("rename", 0), 0u) << call;
}

// The install of the staged folder new/ (two files of 3000 bytes) into an empty game folder, as
// the worker copies: its folder moved whole where it can, then each file, then the batch
// committed. Which files moved whole, and whether the commit held.
std::pair<std::vector<bool>, bool> InstallTheStagedFolder(const ScratchDir& scratch,
                                                          testing_support::ProgressScreen& screen,
                                                          const std::vector<std::string>& names) {
    G_ResetRunState();
    for (const std::string& n : names)
        WriteFile(scratch / n, Bytes(3000));
    std::filesystem::create_directories(scratch / "game");
    CopyBatch batch(scratch.Path() + "/game\\", &screen.item, &screen.overall, nullptr,
                    CopyBatch::Staged::Move);
    const std::vector<bool> whole = batch.MoveWholeFolders({names, {3000, 3000}, {"", ""}});
    bool copied = true;
    for (const std::string& n : names)
        copied = batch.Copy(n) && copied;
    return {whole, batch.Commit() && copied};
}

// A folder of listed files that moves whole: its files reach the disk together before the
// folder's one rename, and the folder it moved into reaches the disk with the next Commit.
TEST_F(Durability, AFolderMovedWholeReachesTheDiskBeforeItsRenameAndItsNewPlaceAfterIt) {
    const std::vector<std::string> names = {"new/a.bsp", "new/b.bsp"};
    const auto [whole, committed] = InstallTheStagedFolder(scratch, screen, names);
    EXPECT_EQ(whole, (std::vector<bool>{true, true}));
    EXPECT_TRUE(committed);
    for (const std::string& n : names)
        EXPECT_EQ(ReadFile(scratch / ("game/" + n)), Bytes(3000));
    EXPECT_FALSE(Exists(scratch / "new"));
    std::vector<std::string> placing;
    for (const std::string& c : g_seen.calls)
        if (c.rfind("close", 0) != 0)
            placing.push_back(c);
    EXPECT_EQ(placing, (std::vector<std::string>{"syncfs new/a.bsp", "renameat2 new game/new",
                                                 "fsync game"}));
}

// Files of a folder that cannot reach the disk keep the folder where it is; the copies one by one
// then fail as they would have, and the game folder gets nothing.
TEST_F(Durability, AFolderThatCannotReachTheDiskStays) {
    const std::vector<std::string> names = {"new/a.bsp", "new/b.bsp"};
    g_seen.failFsync.insert("new/a.bsp");
    const auto [whole, committed] = InstallTheStagedFolder(scratch, screen, names);
    EXPECT_EQ(whole, (std::vector<bool>{false, false}));
    EXPECT_FALSE(committed);
    for (const std::string& n : names)
        EXPECT_EQ(ReadFile(scratch / n), Bytes(3000));
    EXPECT_FALSE(Exists(scratch / "game/new/a.bsp"));
    for (const std::string& call : g_seen.calls)
        EXPECT_NE(call.rfind("rename", 0), 0u) << call;
}

// A moved file takes the bits of the file it replaces, or a new file's, whatever its own were.
TEST_F(Durability, MovedFileTakesTheBitsACopyWouldHave) {
    struct Case {
        mode_t staged;
        int replaced;  // the old file's bits, -1 for none
        mode_t after;
    };
    const std::vector<Case> cases = {
        {0600, 0755, 0755}, {0644, 04755, 0755}, {0755, 0640, 0640},
        {0600, -1, 0644},   {0755, -1, 0644},    {0444, -1, 0644},
    };
    const mode_t previousMask = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.staged) + " over " + std::to_string(c.replaced));
        G_ResetRunState();
        std::filesystem::remove_all(scratch / "game");
        WriteFile(scratch / "tools/run.sh", Bytes(3000));
        ASSERT_EQ(::chmod((scratch / "tools/run.sh").c_str(), c.staged), 0);
        if (c.replaced >= 0) {
            WriteFile(scratch / "game/tools/run.sh", "old");
            ASSERT_EQ(
                ::chmod((scratch / "game/tools/run.sh").c_str(), static_cast<mode_t>(c.replaced)),
                0);
        }
        {
            CopyBatch batch(Game(), &screen.item, &screen.overall, nullptr,
                            CopyBatch::Staged::Move);
            ASSERT_TRUE(batch.Copy("tools/run.sh"));
            ASSERT_TRUE(batch.Commit());
        }
        EXPECT_FALSE(Exists(scratch / "tools/run.sh"));
        struct stat st {};
        ASSERT_EQ(::stat((scratch / "game/tools/run.sh").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after);
    }
    ::umask(previousMask);
}

// A move the host refuses when it is made (another file system after all) becomes a copy: the
// file is copied beside its place, flushed, and renamed there; the staged file stays and its
// removal deletes it.
TEST_F(Durability, MoveRefusedAtItsRenameIsCopiedInstead) {
    G_ResetRunState();
    WriteFile(scratch / "maps/x.bsp", Bytes(10000));
    WriteFile(scratch / "game/maps/x.bsp", "old");
    g_seen.refuseRename.insert("maps/x.bsp");
    {
        CopyBatch batch(Game(), &screen.item, &screen.overall, nullptr, CopyBatch::Staged::Move);
        ASSERT_TRUE(batch.Copy("maps\\x.bsp"));
        ASSERT_TRUE(batch.Commit());
    }
    EXPECT_EQ(ReadFile(scratch / "game/maps/x.bsp"), Bytes(10000));
    EXPECT_EQ(ReadFile(scratch / "maps/x.bsp"), Bytes(10000));
    EXPECT_FALSE(Exists(scratch / "game/maps/~x.bsp.tmp"));
    const std::vector<std::string> expected = {
        "rename maps/x.bsp game/maps/x.bsp",  // refused
        "copy_file_range game/maps/~x.bsp.tmp",
        "close maps/x.bsp",  // the staged file, read
        "fsync game/maps/~x.bsp.tmp 10000",
        "close game/maps/~x.bsp.tmp",
        "rename game/maps/~x.bsp.tmp game/maps/x.bsp",
        "fsync game/maps",
        "close game/maps",
    };
    std::vector<std::string> placing;
    bool refused = false;
    for (const std::string& c : CallsOn({"maps/x.bsp", "game/maps/~x.bsp.tmp", "game/maps"})) {
        refused = refused || c.rfind("rename", 0) == 0;
        if (refused)
            placing.push_back(c);
    }
    EXPECT_EQ(placing, expected);
    EXPECT_TRUE(G_RemoveFile(".", "maps\\x.bsp", &screen.item));
    EXPECT_FALSE(Exists(scratch / "maps/x.bsp"));
}

}  // namespace
