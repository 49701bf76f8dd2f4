// A download is installed only with exactly the size the script gives it: every body a server
// may send (short, long, without a length, without an end) against that size.
#include <gtest/gtest.h>

#include <string>

#include "download_world.h"

namespace download_test {
namespace {

using testing_support::Bytes;
using testing_support::Exists;
using testing_support::ReadFile;

struct LengthCase {
    const char* name;
    Served::Kind kind;
    size_t served;          // bytes of the file on the server
    const char* behaviour;  // HTTP route (tools/http_server.py); "" is the plain answer
    uint32_t expected;      // the script's size
    int code;
};

class DownloadLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(DownloadLength, OnlyTheExactSizeIsInstalled) {
    const LengthCase c = GetParam();
    testing_support::ScratchDir scratch;
    testing_support::NoPauses noPauses;
    const std::string bytes = Bytes(c.served, 7);
    Served s;
    s.kind = c.kind;
    s.files = {{"d.pk3", bytes}};
    if (c.behaviour[0] != '\0')
        s.routes = {{"d.pk3", c.behaviour}};
    World w({s});
    EXPECT_EQ(w.Download(c.kind == Served::Ftp ? 1 : 2, "d.pk3", c.expected), c.code);
    if (c.code == kDownloadOk) {
        EXPECT_EQ(ReadFile("d.pk3"), bytes.substr(0, c.expected));
    } else {
        EXPECT_FALSE(Exists("d.pk3"));
        EXPECT_EQ(g_currentServer, 0);  // a broken transfer is not tried elsewhere
    }
    EXPECT_FALSE(Exists("~d.pk3.tmp"));  // renamed into place, or deleted
}

INSTANTIATE_TEST_SUITE_P(
    Download, DownloadLength,
    ::testing::Values(
        LengthCase{"HttpExact", Served::Http, 20000, "", 20000, kDownloadOk},
        LengthCase{"FtpExact", Served::Ftp, 20000, "", 20000, kDownloadOk},
        LengthCase{"FtpExactlyOneBlock", Served::Ftp, 4096, "", 4096, kDownloadOk},
        // The one-byte-short transfer used to be installed; now it is broken like any other.
        LengthCase{"OneByteShortIsBroken", Served::Http, 20000, "short 1", 20000, kDownloadBroken},
        LengthCase{"TwoBytesShortIsBroken", Served::Http, 20000, "short 2", 20000, kDownloadBroken},
        // What follows the announced length is not part of the body.
        LengthCase{"BytesAfterTheAnnouncedLengthAreNoPartOfIt", Served::Http, 20000, "long 3000",
                   20000, kDownloadOk},
        LengthCase{"NoLengthExact", Served::Http, 20000, "nolength", 20000, kDownloadOk},
        LengthCase{"NoLengthExactOnABlockBoundary", Served::Http, 8192, "nolength", 8192,
                   kDownloadOk},
        // Without a length the body may run past the size: one byte past it is enough to
        // refuse the file (it used to keep the whole block that reached the size).
        LengthCase{"NoLengthOneByteLongIsBroken", Served::Http, 3001, "nolength", 3000,
                   kDownloadBroken},
        LengthCase{"NoLengthLongerIsBroken", Served::Http, 20000, "nolength", 5000,
                   kDownloadBroken},
        LengthCase{"NoLengthShortIsBroken", Served::Http, 5000, "nolength", 20000, kDownloadBroken},
        LengthCase{"NoLengthEndlessIsBroken", Served::Http, 3000, "endless", 5000, kDownloadBroken},
        // Size 0 and a server that gives no length: any byte is too many (such a file used to
        // be installed empty whatever the server sent; an empty body is a scenario's).
        LengthCase{"SizeZeroWithABodyIsBroken", Served::Http, 3000, "nolength", 0,
                   kDownloadBroken}),
    [](const ::testing::TestParamInfo<LengthCase>& p) { return std::string(p.param.name); });

TEST(DownloadLengthProgress, ReadsStopAtTheSize) {
    // A body without a length runs 15000 bytes past the size: the last read asks only for what
    // the file lacks, so neither the file nor the caption ever holds more than the size.
    testing_support::ScratchDir scratch;
    testing_support::NoPauses noPauses;
    Served s;
    s.kind = Served::Http;
    s.files = {{"d.pk3", Bytes(20000, 7)}};
    s.routes = {{"d.pk3", "nolength"}};
    World w({s});
    EXPECT_EQ(w.Download(2, "d.pk3", 5000), kDownloadBroken);
    EXPECT_EQ(w.Captions().back(), "Downloading d.pk3 - 4k of 4k");
    EXPECT_EQ(w.view.GetPos(ui::IDC_ITEM_PROGRESS), 4);
}

// Files past 4 GiB, as sparse files on the servers: the servers' sizes are read in 64 bits, and
// the item line and its caption count the whole size. Each transfer is cut off early, so the
// test moves a few blocks only.
TEST(DownloadLengthProgress, SizesPastFourGiBAreReadWhole) {
    testing_support::ScratchDir scratch;
    testing_support::NoPauses noPauses;
    constexpr uint64_t kFive = uint64_t{5} << 30;
    Served http = HttpServing({}, {{"big.pk3", "drop 8192"}});
    World w({http});
    testing_support::WriteSparseFile(w.Http(0).Root() + "/q3/big.pk3", kFive);
    EXPECT_EQ(w.Download(2, "big.pk3", kFive), kDownloadBroken);
    EXPECT_TRUE(w.Shown("Downloading big.pk3 - 8k of 5242880k"));
    EXPECT_EQ(w.view.State(ui::IDC_ITEM_PROGRESS).upper, 5242880);
    EXPECT_EQ(w.view.GetPos(ui::IDC_ITEM_PROGRESS), 8);
    EXPECT_FALSE(testing_support::Exists("~big.pk3.tmp"));
}

TEST(DownloadLengthProgress, AServerSizeAgreeingOnlyInItsLow32BitsIsAMismatch) {
    testing_support::ScratchDir scratch;
    testing_support::NoPauses noPauses;
    Served ftp;
    World w({ftp});
    testing_support::WriteSparseFile(w.Ftp(0).Root() + "/q3/big.pk3", uint64_t{5} << 30);
    // 5 GiB and 1 GiB have the same low 32 bits.
    EXPECT_EQ(w.Download(1, "big.pk3", uint64_t{1} << 30), kDownloadNoServer);
    EXPECT_TRUE(w.Shown("File size mismatch ...  Aborting!"));
    EXPECT_FALSE(testing_support::Exists("~big.pk3.tmp"));
    EXPECT_FALSE(testing_support::Exists("big.pk3"));
}

}  // namespace
}  // namespace download_test
