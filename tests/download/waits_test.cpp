// Every wait on a server is bounded: a server that never answers is passed over, a transfer that
// stops moving is broken, and a slow one that keeps moving completes. The bounds are shortened
// for these tests (ShortWaits); the program's own are 15 s and 30 s.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "download_world.h"

namespace download_test {
namespace {

using testing_support::Bytes;
using testing_support::Exists;
using testing_support::ReadFile;

const std::string kFile = Bytes(20000, 5);
const std::string kSmall = Bytes(12, 6);

Served Http(const std::string& file, const std::string& bytes, const std::string& behaviour) {
    if (behaviour.empty())
        return HttpServing({{file, bytes}});
    return HttpServing({{file, bytes}}, {{file, behaviour}});
}

Served Ftp(std::string file, const std::string& bytes) {
    Served s;
    s.kind = Served::Ftp;
    s.files = {{std::move(file), bytes}};
    return s;
}

Served FtpThatNeverGreets() {
    Served s;
    s.kind = Served::Ftp;
    s.silent = true;
    return s;
}

struct WaitCase {
    const char* name;
    std::vector<Served> servers;
    int mask;
    const char* file;
    uint32_t size;
    int code;
    std::function<void(World&)> check;
};

std::vector<WaitCase> WaitCases() {
    return {
        // The first reply never comes: the server is passed over for the next one.
        {"HttpServerThatNeverAnswers",
         {Http("d.pk3", kFile, "silent"), Ftp("d.pk3", kFile)},
         3,
         "d.pk3",
         20000,
         kDownloadOk,
         [](World& w) {
             EXPECT_EQ(w.Http(0).Requests().size(), 1u);  // it was asked, and held its tongue
             EXPECT_TRUE(w.Shown("Contacting 127.0.0.1 ... failed!"));
             EXPECT_EQ(ReadFile("d.pk3"), kFile);
             EXPECT_EQ(g_currentServer, 1);
         }},
        {"FtpServerThatNeverGreets",
         {FtpThatNeverGreets(), Http("d.pk3", kFile, "")},
         3,
         "d.pk3",
         20000,
         kDownloadOk,
         [](World& w) {
             EXPECT_GE(w.Ftp(0).Connections(), 1);
             EXPECT_TRUE(w.Shown("Contacting 127.0.0.1 ... failed!"));
             EXPECT_EQ(ReadFile("d.pk3"), kFile);
             EXPECT_EQ(g_currentServer, 1);
         }},
        {"NoServerAnswersIsNoServer",
         {FtpThatNeverGreets(), Http("d.pk3", kFile, "silent")},
         3,
         "d.pk3",
         20000,
         kDownloadNoServer,
         [](World&) { EXPECT_FALSE(Exists("d.pk3")); }},
        // The body stops halfway and the connection stays open: a broken transfer.
        {"BodyThatStallsHalfway",
         {Http("d.pk3", kFile, "stall 10000")},
         2,
         "d.pk3",
         20000,
         kDownloadBroken,
         [](World& w) {
#if defined(_WIN32)
             // WinInet under wine may lose the bytes of the read that the stall interrupts.
             EXPECT_EQ(w.LastDownloadCaption().substr(0, 20), "Downloading d.pk3 - ");
             EXPECT_EQ(w.LastDownloadCaption().substr(21), "k of 19k");
#else
             EXPECT_EQ(w.LastDownloadCaption(), "Downloading d.pk3 - 9k of 19k");
#endif
             // Each resume of the stalled body stalls again: the first request and three more.
             EXPECT_EQ(w.Http(0).Requests().size(), 4u);
             EXPECT_FALSE(Exists("d.pk3"));
             EXPECT_FALSE(Exists("~d.pk3.tmp"));
         }},
        // A byte every 300 ms keeps the transfer alive far past the stall bound in all.
        {"ByteByByteCompletes",
         {Http("s.pk3", kSmall, "drip 300")},
         2,
         "s.pk3",
         12,
         kDownloadOk,
         [](World&) { EXPECT_EQ(ReadFile("s.pk3"), kSmall); }},
    };
}

void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.name;
}

class ServerWaits : public ::testing::TestWithParam<WaitCase> {};

TEST_P(ServerWaits, AreBounded) {
    const WaitCase& c = GetParam();
    testing_support::ScratchDir scratch;
    testing_support::NoPauses noPauses;
    World w(c.servers);
    ShortWaits();
    EXPECT_EQ(w.Download(c.mask, c.file, c.size), c.code);
    c.check(w);
}

INSTANTIATE_TEST_SUITE_P(Download, ServerWaits, ::testing::ValuesIn(WaitCases()),
                         [](const ::testing::TestParamInfo<WaitCase>& p) {
                             return std::string(p.param.name);
                         });

// The program's own bounds: an honest server at 1 kB/s delivers a file of several seconds.
TEST(ServerWaitsOfTheProgram, SlowServerCompletes) {
    testing_support::ScratchDir scratch;
    testing_support::NoPauses noPauses;
    const std::string bytes = Bytes(3000, 8);
    World w({Http("d.pk3", bytes, "slow 1000")});
    EXPECT_EQ(w.Download(2, "d.pk3", 3000), kDownloadOk);
    EXPECT_EQ(ReadFile("d.pk3"), bytes);
}

// A caption the line holds back (it has just told the view a lot) is shown before a wait on a
// server begins: while the server stays silent, the player reads whom the program is contacting,
// not what came before.
TEST(ServerWaitsCaption, WhileASilentServerIsContactedItsCaptionIsShown) {
    testing_support::ScratchDir scratch;
    testing_support::NoPauses noPauses;
    World w({FtpThatNeverGreets()});
    ShortWaits();
    for (int i = 0; i < 40; ++i)  // uses up what the line may tell at once
        w.item.SetText("Busy %d", i);
    std::thread download([&] { w.Download(1, "d.pk3", 20000); });
    bool shown = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (!shown && std::chrono::steady_clock::now() < until) {
        const std::vector<std::string> captions = w.Captions();
        shown = !captions.empty() && captions.back() == "Contacting 127.0.0.1";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    download.join();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(w.Shown("Contacting 127.0.0.1 ... failed!"));
}

}  // namespace
}  // namespace download_test
