// The local side of a download: the temporary file, the rename into place, and what happens when
// the disk refuses the data.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#endif

#include <filesystem>
#include <string>

#include "download_world.h"

namespace download_test {
namespace {

using testing_support::Bytes;
using testing_support::DebugCapture;
using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::WriteFile;

Served Http(std::vector<std::pair<std::string, std::string>> files) {
    Served s;
    s.kind = Served::Http;
    s.files = std::move(files);
    return s;
}

class LocalFiles : public ::testing::Test {
  protected:
    testing_support::ScratchDir scratch;
    testing_support::NoPauses noPauses;
};

TEST_F(LocalFiles, TemporaryFileThatCannotBeCreatedIsCodeFive) {
    World w({Http({{"maps/x.bsp", Bytes(3000, 1)}})});
    WriteFile("maps", "a file where the folder should be");
    EXPECT_EQ(w.Download(2, "maps/x.bsp", 3000), 5);
    EXPECT_EQ(w.Captions().back(), "Local file-system failure ...");
    EXPECT_EQ(g_currentServer, 0);  // code 5 leaves the rotation where it was
}

TEST_F(LocalFiles, CompleteDownloadReplacesAFileOfTheSameName) {
    World w({Http({{"a.pk3", Bytes(3000, 1)}})});
    WriteFile("a.pk3", "a stale copy of the wrong size");
    EXPECT_EQ(w.Download(2, "a.pk3", 3000), 0);
    EXPECT_EQ(ReadFile("a.pk3"), Bytes(3000, 1));
    EXPECT_FALSE(Exists("~a.pk3.tmp"));
}

TEST_F(LocalFiles, FailedRenameIsCodeFiveNeverZero) {
    World w({Http({{"a.pk3", Bytes(3000, 1)}})});
    WriteFile("a.pk3/inside", "a folder holds the final name");
    DebugCapture capture;
    EXPECT_EQ(w.Download(2, "a.pk3", 3000), 5);
    EXPECT_EQ(ReadFile("~a.pk3.tmp"), Bytes(3000, 1));
    EXPECT_NE(capture.All().find("Function:\tG_RenameDownload\nObject:\tCFileException"),
              std::string::npos)
        << capture.All();
}

TEST_F(LocalFiles, EveryFolderOfARelativeNameIsCreated) {
    World w({Http({{"baseq3/maps/x.bsp", Bytes(3000, 1)}})});
    EXPECT_EQ(w.Download(2, "baseq3/maps/x.bsp", 3000), 0);
    EXPECT_EQ(ReadFile("baseq3/maps/x.bsp"), Bytes(3000, 1));
}

#if !defined(_WIN32)  // a file size limit through setrlimit
// Files may grow only to a limit while alive, as on a full disk.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit l = m_saved;
        l.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        ::signal(SIGXFSZ, m_handler);
    }

  private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

struct DiskFullCase {
    const char* name;
    uint32_t size;
    const char* report;  // the operation that finds the disk full
};

class DiskFull : public ::testing::TestWithParam<DiskFullCase> {};

TEST_P(DiskFull, DataThatNeverReachedTheDiskIsABrokenDownload) {
    const DiskFullCase c = GetParam();
    testing_support::ScratchDir scratch;
    testing_support::NoPauses noPauses;
    World w({Http({{"a.pk3", Bytes(c.size, 1)}})});
    DebugCapture capture;
    int code;
    {
        FileSizeLimit limit(1000);
        code = w.Download(2, "a.pk3", c.size);
    }
    EXPECT_EQ(code, 6);
    EXPECT_FALSE(Exists("a.pk3"));
    EXPECT_NE(capture.All().find(std::string("Function:\t") + c.report), std::string::npos)
        << capture.All();
}

// Small files wait in the file's buffer until it is closed; large ones fail on a block write.
INSTANTIATE_TEST_SUITE_P(
    Download, DiskFull,
    ::testing::Values(DiskFullCase{"FoundWhenClosing", 3000, "G_CloseTransfer"},
                      DiskFullCase{"FoundWhileWriting", 300000, "G_WriteFileBlock"}),
    [](const ::testing::TestParamInfo<DiskFullCase>& p) { return std::string(p.param.name); });

#endif

}  // namespace
}  // namespace download_test
