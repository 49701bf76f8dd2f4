// A Linux machine without libcurl: this program names a libcurl file that is not there before its
// first internet call, so that every test here meets the machine as such a player's. (A program
// of its own: libcurl, once loaded, stays.) The session says so once, with the loader's message,
// and the download ends as failed without contacting or passing over any server.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/reports.h"
#include "download/download.h"
#include "download/download_world.h"
#include "platform/inet/curl/curl_inet.h"
#include "platform/inet/inet.h"

namespace {

const char kMissing[] = "libcurl-that-is-not-here.so.4";
const bool kNoLibcurl = (inet::curlhost::SetLibraryName(kMissing), true);

using download_test::HttpServing;
using download_test::Served;
using download_test::World;
using testing_support::Bytes;

TEST(NoLibcurl, TheSessionSaysSoWithTheLoadersMessage) {
    ASSERT_TRUE(kNoLibcurl);
    try {
        inet::OpenSession("agent");
        FAIL() << "a session opened without libcurl";
    } catch (const InternetException& e) {
        std::string text;
        EXPECT_TRUE(e.GetErrorMessage(text));
        EXPECT_EQ(e.m_dwError, inet::err::kInternalError);
        EXPECT_EQ(text.rfind("libcurl could not be loaded: ", 0), 0u) << text;
        EXPECT_NE(text.find(std::string(kMissing) + ": cannot open shared object file"),
                  std::string::npos)
            << text;
    }
    EXPECT_NE(inet::curlhost::LibraryError().find(kMissing), std::string::npos);
}

TEST(NoLibcurl, TheDownloadFailsOnceAndAsksNoServer) {
    testing_support::ScratchDir scratch;
    testing_support::NoPauses noPauses;
    Served ftp;
    ftp.files = {{"a.pk3", Bytes(3000, 1)}};
    World w({ftp, HttpServing({{"a.pk3", Bytes(3000, 1)}}), ftp});
    G_TakeFailureReasons();
    EXPECT_EQ(w.Download(3, "a.pk3", 3000), kDownloadNoServer);

    const auto reasons = G_TakeFailureReasons();
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0].what, "Download failed");
    EXPECT_EQ(reasons[0].file, "a.pk3");
    EXPECT_EQ(reasons[0].detail.rfind("the internet client could not be started: libcurl could "
                                      "not be loaded: ",
                                      0),
              0u)
        << reasons[0].detail;
    EXPECT_NE(reasons[0].detail.find(kMissing), std::string::npos) << reasons[0].detail;
    // No row of dead servers: no server was contacted, none passed over.
    for (const std::string& caption : w.Captions())
        EXPECT_EQ(caption.find("Contacting"), std::string::npos) << caption;
    EXPECT_EQ(w.Ftp(0).Connections(), 0);
    EXPECT_EQ(w.Http(1).Connections(), 0);
    EXPECT_EQ(w.Ftp(2).Connections(), 0);
    EXPECT_EQ(g_currentServer, 0);
}

}  // namespace
