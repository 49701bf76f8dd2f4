// The server rotation and the temporary file's name, without any network.
#include <gtest/gtest.h>

#include <string>

#include "download/download.h"
#include "script/script.h"

namespace {

// The mark goes on the last part only, split at either kind of slash, and the part before it stays
// as written. The temporary file thus lies in the final file's folder, and its rename never leaves
// that folder.
TEST(TempDownloadName, SitsBesideTheFinalName) {
    EXPECT_EQ(G_TempDownloadName("baseq3/maps/x.bsp"), "baseq3/maps/~x.bsp.tmp");
    EXPECT_EQ(G_TempDownloadName("baseq3\\maps\\x.bsp"), "baseq3\\maps\\~x.bsp.tmp");
    EXPECT_EQ(G_TempDownloadName("x.bsp"), "~x.bsp.tmp");
}

struct NextServerCase {
    const char* name;
    int start;
    // The value 1 allows FTP servers and 2 allows HTTP servers, so 3 allows both and 0 none.
    int mask;
    bool found;
    int index;
    std::string path;
};

class NextServer : public ::testing::TestWithParam<NextServerCase> {};

TEST_P(NextServer, PicksTheFirstAllowedServerFromTheIndex) {
    const NextServerCase c = GetParam();
    g_files_inetpaths.Clear();
    g_files_inetpaths.Add("http://h1/web/");
    g_files_inetpaths.Add("ftp://u:p@f1/pub/");
    g_files_inetpaths.Add("http://h2/");
    int32_t index = c.start;
    uint8_t protocol = 9;
    std::string address, path, name, user, password;
    // The index goes in as the first candidate and comes out as the server found. With start 2 and
    // mask 1 the FTP server at 1 lies behind it, and the search does not wrap round, so -1 comes
    // back.
    EXPECT_EQ(G_NextServer(index, c.mask, protocol, address, path, name, user, password,
                           "maps\\sub/x.bsp"),
              c.found);
    EXPECT_EQ(index, c.index);
    if (c.found) {
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(name, "x.bsp");
    }
    // The list is global, so it is emptied for whatever test runs next.
    g_files_inetpaths.Clear();
}

INSTANTIATE_TEST_SUITE_P(
    Download, NextServer,
    ::testing::Values(NextServerCase{"HttpFirst", 0, 3, true, 0, "web/maps\\sub/"},
                      NextServerCase{"FtpOnly", 0, 1, true, 1, "pub/maps\\sub/"},
                      NextServerCase{"HttpAfterTheFtp", 1, 2, true, 2, "maps\\sub/"},
                      NextServerCase{"NothingAllowed", 0, 0, false, -1, ""},
                      NextServerCase{"PastTheEnd", 3, 3, false, -1, ""},
                      NextServerCase{"NoFtpAfterIt", 2, 1, false, -1, ""}),
    [](const ::testing::TestParamInfo<NextServerCase>& p) { return std::string(p.param.name); });

}  // namespace
