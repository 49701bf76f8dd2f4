// Error reports: the exact report text, the message cut and the missing-message text, and real
// failures of the file helpers arriving as reports.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <ostream>
#include <string>

#include "common/open_file.h"
#include "common/reports.h"
#include "files/file_helpers.h"
#include "platform/host.h"
#include "support/test_support.h"

using testing_support::DebugCapture;
using testing_support::ScratchDir;

namespace {

std::string Report(const std::string& function, const std::string& object, const std::string& code,
                   const std::string& text) {
    return "Error!\n\nFunction:\t" + function + "\nObject:\t" + object + "\nErrCode:\t" + code +
           "\nErrText:\t" + text;
}

struct ReportCase {
    const char* name;
    bool internet;
    int64_t code;
    std::string message;
    std::string function;
    std::string expected;
};

// Test names in listings show the case name instead of the bytes of the case.
void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportFormat : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportFormat, IsExact) {
    const ReportCase& c = GetParam();
    DebugCapture capture;
    if (c.internet)
        G_ReportInetException(InternetException(static_cast<uint32_t>(c.code), c.message),
                              c.function);
    else
        G_ReportFileException(FileException(static_cast<int>(c.code), c.message), c.function);
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0], c.expected);
}

const std::string k300(300, 'm');

const ReportCase kReportCases[] = {
    {"File", false, 5, "Access is denied.", "G_GetFileLegnth",
     Report("G_GetFileLegnth", "CFileException", "5", "Access is denied.")},
    {"FileWithoutMessage", false, 13, "", "G_WriteFileBlock",
     Report("G_WriteFileBlock", "CFileException", "13", "<n/a>")},
    {"Internet", true, 12007, "The server name could not be resolved.", "G_ConnectToFTP",
     Report("G_ConnectToFTP", "CInternetException", "12007",
            "The server name could not be resolved.")},
    {"InternetWithoutMessage", true, 12029, "", "G_FileHandleHTTP",
     Report("G_FileHandleHTTP", "CInternetException", "12029", "<n/a>")},
    {"InternetErrorPrintedSigned", true, 0xFFFFFFFFll, "x", "G_GetFileBlock",
     Report("G_GetFileBlock", "CInternetException", "-1", "x")},
    {"MessageCutAt255", false, 1, k300, "G_GetFileBlock",
     Report("G_GetFileBlock", "CFileException", "1", std::string(255, 'm'))},
    {"MessageOf255Kept", true, 1, std::string(255, 'k'), "G_GetFileBlock",
     Report("G_GetFileBlock", "CInternetException", "1", std::string(255, 'k'))},
    {"PercentInMessageIsText", false, 2, "100% %s %d", "G_RenameDownload",
     Report("G_RenameDownload", "CFileException", "2", "100% %s %d")},
};

INSTANTIATE_TEST_SUITE_P(Reports, ReportFormat, ::testing::ValuesIn(kReportCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Reports, SilentWithoutASink) {
    EXPECT_FALSE(plat::DebugSinkActive());
    G_ReportFileException(FileException(5, "lost"), "G_GetFileLegnth");
    DebugCapture capture;  // switched on only now: nothing earlier arrives
    G_DebugOut("now %d", 1);
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0], "now 1");
}

TEST(Reports, FailedReadOfABlockIsReported) {
    ScratchDir dir;
    testing_support::WriteFile("src.bin", "data");
    auto source = G_OpenFile("src.bin", File::modeCreate | File::modeWrite | File::typeBinary);
    auto dest = G_OpenFile("dst.bin", File::modeCreate | File::modeWrite | File::typeBinary);
    ASSERT_TRUE(source && dest);
    DebugCapture capture;
    EXPECT_EQ(G_GetFileBlock(*source, *dest), 0u);  // a write-only file cannot be read
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(
        capture.Lines()[0].rfind("Error!\n\nFunction:\tG_GetFileBlock\nObject:\tCFileException\n"
                                 "ErrCode:\t",
                                 0),
        0u)
        << capture.Lines()[0];
}

#if !defined(_WIN32)  // POSIX processes, pipes and /proc
TEST(Reports, FailedSeekOfALengthIsReported) {
    // A pipe cannot seek; it is opened by name through /proc while this process holds its
    // write end, so the open does not wait for a writer.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string name = "/proc/self/fd/" + std::to_string(fds[0]);
    auto file = G_OpenFile(name.c_str(), File::modeRead | File::typeBinary);
    ASSERT_NE(file, nullptr);
    DebugCapture capture;
    EXPECT_EQ(G_GetFileLegnth(*file), 0);
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(
        capture.Lines()[0].rfind("Error!\n\nFunction:\tG_GetFileLegnth\nObject:\tCFileException"
                                 "\nErrCode:\t9\n",
                                 0),
        0u)
        << capture.Lines()[0];
    file->Close();
    ::close(fds[0]);
    ::close(fds[1]);
}

#endif

}  // namespace
