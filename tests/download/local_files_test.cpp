// The local side of a download: the temporary file, the rename into place, and what happens when
// the disk refuses the data.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "download_world.h"

#if defined(_WIN32)
#include <windows.h>  // after the program's headers, whose names its macros would meet
#endif

namespace download_test {
namespace {

using testing_support::Bytes;
using testing_support::DebugCapture;
using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::WriteFile;

class LocalFiles : public ::testing::Test {
  protected:
    testing_support::ScratchDir scratch;
    testing_support::NoPauses noPauses;
};

TEST_F(LocalFiles, CompleteDownloadReplacesAFileOfTheSameName) {
    World w({HttpServing({{"a.pk3", Bytes(3000, 1)}})});
    WriteFile("a.pk3", "a stale copy of the wrong size");
    EXPECT_EQ(w.Download(2, "a.pk3", 3000), 0);
    EXPECT_EQ(ReadFile("a.pk3"), Bytes(3000, 1));
    EXPECT_FALSE(Exists("~a.pk3.tmp"));
}

TEST_F(LocalFiles, EveryFolderOfARelativeNameIsCreated) {
    World w({HttpServing({{"baseq3/maps/x.bsp", Bytes(3000, 1)}})});
    EXPECT_EQ(w.Download(2, "baseq3/maps/x.bsp", 3000), 0);
    EXPECT_EQ(ReadFile("baseq3/maps/x.bsp"), Bytes(3000, 1));
}

#if defined(_WIN32)
TEST_F(LocalFiles, AFileAnotherProgramHoldsIsNotReplaced) {
    // Another program holds the file with share mode 0: the whole download cannot take its
    // name, is deleted, and the held file stays as it was.
    World w({HttpServing({{"a.pk3", Bytes(3000, 1)}})});
    WriteFile("a.pk3", "held by another program");
    HANDLE held = ::CreateFileA("a.pk3", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(w.Download(2, "a.pk3", 3000), kDownloadLocalFailure);
    ::CloseHandle(held);
    EXPECT_EQ(ReadFile("a.pk3"), "held by another program");
    EXPECT_FALSE(Exists("~a.pk3.tmp"));
}
#endif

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
#endif

// A fault of the add-on folder during a download: the result code, no temporary file left
// behind, nothing installed, and a report that names the failing operation and the cause.
struct LocalFault {
    const char* name;
    const char* file;  // the required file
    uint32_t size;
    void (*prepare)();
    bool diskFull;  // files may grow to 1000 bytes only while the download runs
    int code;
    const char* report;  // "Function:\t...\nObject:\tCFileException\nErrCode:\t<cause>"
};

class DownloadLocalFault : public ::testing::TestWithParam<LocalFault> {};

TEST_P(DownloadLocalFault, LeavesNoTemporaryFileAndReportsTheCause) {
    const LocalFault c = GetParam();
    testing_support::ScratchDir scratch;
    testing_support::NoPauses noPauses;
    World w({HttpServing({{c.file, Bytes(c.size, 1)}})});
    c.prepare();
    DebugCapture capture;
    int code = -1;
    if (c.diskFull) {
#if !defined(_WIN32)
        FileSizeLimit limit(1000);
        code = w.Download(2, c.file, c.size);
#endif
    } else {
        code = w.Download(2, c.file, c.size);
    }
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(g_currentServer, 0);  // neither code moves the rotation on
    const std::string temp = G_TempDownloadName(c.file);
    EXPECT_FALSE(std::filesystem::is_regular_file(temp)) << temp;
    EXPECT_FALSE(std::filesystem::is_regular_file(c.file));
    EXPECT_NE(capture.All().find(c.report), std::string::npos) << capture.All();
}

std::vector<LocalFault> LocalFaults() {
    std::vector<LocalFault> faults = {
        // The temporary file cannot be made: code 5, with the closing text of a failed fetch.
        {"FileWhereItsFolderMustGo", "maps/x.bsp", 3000,
         [] { WriteFile("maps", "a file where the folder should be"); }, false,
         kDownloadLocalFailure,
         "Function:\tG_OpenTempDownload\nObject:\tCFileException\nErrCode:\t3\n"},
        {"FolderWhereTheTemporaryFileMustGo", "a.pk3", 3000,
         [] { std::filesystem::create_directory("~a.pk3.tmp"); }, false, kDownloadLocalFailure,
         "Function:\tG_OpenTempDownload\nObject:\tCFileException\nErrCode:\t5\n"},
        // The whole file arrived but cannot take its name: code 5, and the download is deleted
        // (it used to stay as ~a.pk3.tmp).
        {"FolderWhereTheFileMustGo", "a.pk3", 3000,
         [] { WriteFile("a.pk3/inside", "a folder holds the final name"); }, false,
         kDownloadLocalFailure,
         "Function:\tG_RenameDownload\nObject:\tCFileException\nErrCode:\t5\n"},
    };
#if !defined(_WIN32)
    // A full disk: the data never reached it, code 6, and the partial file is deleted (it used
    // to stay and keep the disk full). Small files wait in the file's buffer until it is closed;
    // large ones fail on a block write. Cause 13 is a full disk.
    faults.push_back({"DiskFullFoundWhenClosing", "a.pk3", 3000, [] {}, true, kDownloadBroken,
                      "Function:\tG_CloseTransfer\nObject:\tCFileException\nErrCode:\t13\n"});
    faults.push_back({"DiskFullFoundWhileWriting", "a.pk3", 300000, [] {}, true, kDownloadBroken,
                      "Function:\tG_WriteFileBlock\nObject:\tCFileException\nErrCode:\t13\n"});
#endif
    return faults;
}

INSTANTIATE_TEST_SUITE_P(Download, DownloadLocalFault, ::testing::ValuesIn(LocalFaults()),
                         [](const ::testing::TestParamInfo<LocalFault>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
}  // namespace download_test
