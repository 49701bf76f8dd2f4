// The required-file download against real servers: one table of scenarios, each a server list,
// a series of downloads with their result codes, and what the servers and the disk must show.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "download_world.h"

namespace download_test {
namespace {

using testing_support::Bytes;
using testing_support::Exists;
using testing_support::ReadFile;
using Kind = Served::Kind;

// One download and the result it must give. A mask of 1 admits FTP servers, 2 HTTP servers and 3
// both. The code is 0 for a finished file, 1 when no server is left to ask and 6 when a transfer
// broke off.
struct Call {
    int mask;
    std::string name;
    uint32_t expected;
    int code;
};

// The calls run in order against one world, so the server index one call leaves behind is where
// the next one starts. The check runs once, after the last call.
struct Scenario {
    const char* name;
    std::vector<Served> servers;
    std::vector<Call> calls;
    std::function<void(World&)> check;
};

// Each pair is a file's name and its contents. A name may carry a folder, as "maps/y.bsp" does,
// which then lies below the server's own path.
Served FtpLine(std::vector<std::pair<std::string, std::string>> files,
               std::string host = "127.0.0.1") {
    Served s;
    s.kind = Kind::Ftp;
    s.host = std::move(host);
    s.files = std::move(files);
    return s;
}

// A route ties a file's name to a way of answering for it, such as "drop 5000" or "status 302". A
// file without a route is served whole.
Served HttpLine(std::vector<std::pair<std::string, std::string>> files,
                std::vector<std::pair<std::string, std::string>> routes = {},
                std::string host = "127.0.0.1") {
    Served s;
    s.kind = Kind::Http;
    s.host = std::move(host);
    s.files = std::move(files);
    s.routes = std::move(routes);
    return s;
}

Served Down(Kind kind) {
    Served s;
    s.kind = kind;
    s.host = "127.0.0.3";
    s.down = true;
    return s;
}

// The sizes lie around the 4096 bytes where the caption changes its unit: 3000 and 4096 are shown
// in bytes, 5000 as 4k and 20000 as 19k, both rounded down. The contents differ too, so a file
// taken from the wrong place fails its comparison.
const std::string kA = Bytes(3000, 1);
const std::string kB = Bytes(5000, 2);
const std::string k4096 = Bytes(4096, 3);
const std::string kBig = Bytes(20000, 4);

// The index given to Ftp() and Http() in a check is the position in the scenario's whole server
// list, not a count within one protocol: with an FTP line first, the HTTP server is Http(1).
// Putting a server in front of another therefore changes the indexes in that check.
std::vector<Scenario> Scenarios() {
    return {
        {"Mask1PassesOverHttp",
         {HttpLine({{"a.pk3", kA}}), FtpLine({{"a.pk3", kA}})},
         {{1, "a.pk3", 3000, 0}},
         [](World& w) {
             EXPECT_EQ(ReadFile("a.pk3"), kA);
             // No connection at all shows that the mask rules the server out before it is
             // contacted; a server that was tried and failed would count one.
             EXPECT_EQ(w.Http(0).Connections(), 0);
             EXPECT_EQ(w.Ftp(1).Count("CMD RETR a.pk3"), 1);
         }},
        {"Mask2PassesOverFtp",
         {FtpLine({{"a.pk3", kA}}), HttpLine({{"a.pk3", kA}})},
         {{2, "a.pk3", 3000, 0}},
         [](World& w) {
             EXPECT_EQ(ReadFile("a.pk3"), kA);
             EXPECT_EQ(w.Ftp(0).Connections(), 0);
             EXPECT_EQ(w.Http(1).Requests().size(), 1u);
         }},
        {"RotationNeverGoesBackToAFailedServer",
         // The FTP server lacks a.pk3 but has b.pk3 and c.pk3; the HTTP server has a and b.
         {FtpLine({{"b.pk3", kB}, {"c.pk3", kA}}), HttpLine({{"a.pk3", kA}, {"b.pk3", kB}})},
         {{3, "a.pk3", 3000, 0}, {3, "b.pk3", 5000, 0}, {3, "c.pk3", 3000, 1}},
         [](World& w) {
             EXPECT_EQ(ReadFile("a.pk3"), kA);
             EXPECT_EQ(ReadFile("b.pk3"), kB);
             EXPECT_FALSE(Exists("c.pk3"));
             // The one connection is from a.pk3, which this server lacks. From then on the index
             // stands at the HTTP server, so b.pk3 and c.pk3 are not asked for here although both
             // are held.
             EXPECT_EQ(w.Ftp(0).Connections(), 1);
             EXPECT_EQ(w.Ftp(0).Count("CMD RETR b.pk3"), 0);
             EXPECT_EQ(w.Ftp(0).Count("CMD RETR c.pk3"), 0);
             ASSERT_EQ(w.Http(1).Requests().size(), 3u);
             EXPECT_EQ(RequestLine(w.Http(1).Requests()[2]), "GET /q3/c.pk3 HTTP/1.0");
             // The HTTP server lacks c.pk3 and is the last in the list, so the index ends at -1,
             // which means that no server is left.
             EXPECT_EQ(g_currentServer, -1);
         }},
        {"SmallFileShowsBytes",
         {HttpLine({{"a.pk3", kA}})},
         {{2, "a.pk3", 3000, 0}},
         [](World& w) {
             EXPECT_EQ(w.Captions(),
                       (std::vector<std::string>{"", "Retrieving server information ... ",
                                                 "Contacting 127.0.0.1", "Downloading a.pk3",
                                                 "Downloading a.pk3 - 3000 of 3000 bytes"}));
             // The bar counts whole KiB even when the caption counts bytes: 3000 / 1024 gives 2.
             EXPECT_EQ(w.view.State(ui::IDC_ITEM_PROGRESS).upper, 2);
             EXPECT_EQ(w.view.GetPos(ui::IDC_ITEM_PROGRESS), 2);
         }},
        {"LargerFileShowsKilobytes",
         {FtpLine({{"b.pk3", kB}})},
         {{1, "b.pk3", 5000, 0}},
         [](World& w) {
             // The last caption comes twice because the file takes two reads, up to 4096 and then
             // to 5000 bytes, and both counts round down to 4k.
             EXPECT_EQ(w.Captions(),
                       (std::vector<std::string>{
                           "", "Retrieving server information ... ", "Contacting 127.0.0.1",
                           "Retrieving info on b.pk3", "Downloading b.pk3",
                           "Downloading b.pk3 - 4k of 4k", "Downloading b.pk3 - 4k of 4k"}));
             EXPECT_EQ(w.overall.GetPos(), 7 + 4);  // it stood at 7 when the download began
             EXPECT_EQ(ReadFile("b.pk3"), kB);
         }},
        {"ExactlyOneBlockShowsBytes",
         {HttpLine({{"c.pk3", k4096}})},
         {{2, "c.pk3", 4096, 0}},
         [](World& w) {
             EXPECT_EQ(w.Captions().back(), "Downloading c.pk3 - 4096 of 4096 bytes");
             EXPECT_EQ(ReadFile("c.pk3"), k4096);
         }},
        {"SizeMismatchMovesOn",
         {FtpLine({{"a.pk3", kB}}), HttpLine({{"a.pk3", kA}})},
         {{3, "a.pk3", 3000, 0}},
         [](World& w) {
             EXPECT_TRUE(w.Shown("File size mismatch ...  Aborting!"));
             EXPECT_EQ(ReadFile("a.pk3"), kA);
             // The index stays at the server that delivered the file, not at the one whose size
             // was wrong.
             EXPECT_EQ(g_currentServer, 1);
         }},
        {"SizeMismatchOnTheLastServerIsNoServer",
         {HttpLine({{"a.pk3", kB}})},
         {{2, "a.pk3", 3000, 1}},
         [](World& w) {
             EXPECT_TRUE(w.Shown("File size mismatch ...  Aborting!"));
             // After the mismatch the search for another server puts up its caption again and then
             // finds the list at its end, so no "Contacting" line follows.
             EXPECT_EQ(w.Captions().back(), "Retrieving server information ... ");
             EXPECT_FALSE(Exists("~a.pk3.tmp"));  // the temporary file is gone
             EXPECT_FALSE(Exists("a.pk3"));
         }},
        {"DroppedConnectionIsBroken",
         {HttpLine({{"d.pk3", kBig}}, {{"d.pk3", "drop 5000"}})},
         {{2, "d.pk3", 20000, 6}},
         [](World& w) {
             // The first block arrived; the same server is asked three times more for the rest
             // (it sends the whole file each time and drops it at the same place); then the
             // download ends broken and the partial file is not kept (no digest pins it).
             EXPECT_EQ(w.LastDownloadCaption(), "Downloading d.pk3 - 4k of 19k");
             const auto requests = w.Http(0).Requests();
             ASSERT_EQ(requests.size(), 4u);
             // Nothing had arrived before the first request, so it asks for the whole file.
             EXPECT_EQ(requests[0].find("Range:"), std::string::npos);
             // Each asks from the count that arrived: 5000 bytes (the client under wine may
             // lose those of the read that the reset interrupts, as below).
             const std::string range = "\r\nRange: bytes=";
             for (size_t i = 1; i < requests.size(); ++i) {
                 const size_t at = requests[i].find(range);
                 ASSERT_NE(at, std::string::npos) << requests[i];
                 // The number is followed by "-", as in "bytes=5000-", and atol stops there.
                 const long from = std::atol(requests[i].c_str() + at + range.size());
                 EXPECT_GT(from, 0) << requests[i];
                 EXPECT_LE(from, 5000) << requests[i];
#if !defined(_WIN32)
                 EXPECT_EQ(from, 5000) << requests[i];
#endif
             }
             // A broken transfer leaves the index where it was, unlike a missing file or a wrong
             // size, which move it on.
             EXPECT_EQ(g_currentServer, 0);
             EXPECT_FALSE(Exists("~d.pk3.tmp"));
             EXPECT_FALSE(Exists("d.pk3"));
         }},
        {"ExpectedSizeZeroWithoutAnnouncedSizeReadsNoBlock",
         {HttpLine({{"e.pk3", ""}}, {{"e.pk3", "nolength"}})},
         {{2, "e.pk3", 0, 0}},
         [](World& w) {
             // A download of nothing still counts as done and leaves an empty file behind.
             EXPECT_EQ(ReadFile("e.pk3"), "");
             // The caption gets its count only when a block is read, so here it ends at the bare
             // name.
             EXPECT_EQ(w.Captions().back(), "Downloading e.pk3");
         }},
        {"SlowBodyArrivesWhole",
         {HttpLine({{"d.pk3", kBig}}, {{"d.pk3", "slow 5"}})},
         {{2, "d.pk3", 20000, 0}},
         [](World&) { EXPECT_EQ(ReadFile("d.pk3"), kBig); }},
        {"DirectoryPartGoesBehindEachServersPath",
         // maps/x.bsp is missing on the FTP server and short on the HTTP server.
         {FtpLine({{"maps/y.bsp", kA}}),
          HttpLine({{"maps/x.bsp", kBig}}, {{"maps/x.bsp", "short 2"}})},
         {{3, "maps/x.bsp", 20000, 6}},
         [](World& w) {
#if defined(_WIN32)  // WinInet: one CWD from the login directory, the size from a listing
             EXPECT_EQ(w.Ftp(0).Count("CMD CWD /q3/maps/"), 1);
             EXPECT_GE(w.Ftp(0).Count("CMD LIST /q3/maps/"), 1);  // wine lists the folder
#else
             // libcurl changes into one folder at a time, so the server's path and the file's
             // folder arrive as separate commands.
             EXPECT_EQ(w.Ftp(0).Count("CMD CWD q3"), 1);
             EXPECT_EQ(w.Ftp(0).Count("CMD CWD maps"), 1);
             EXPECT_GE(w.Ftp(0).Count("CMD SIZE x.bsp"), 1);  // it is not there
#endif
             EXPECT_EQ(RequestLine(w.Http(1).Requests().at(0)), "GET /q3/maps/x.bsp HTTP/1.0");
             EXPECT_TRUE(Exists("maps"));  // the temporary file's folder was made
             // A failed download removes its temporary file but leaves the folder made for it.
             EXPECT_FALSE(Exists("maps/~x.bsp.tmp"));
             // This caption belongs to the FTP attempt and names the file without its folder.
             EXPECT_TRUE(w.Shown("Retrieving info on x.bsp"));
         }},
        {"CapitalsAreLowerCasedOverHttpOnly",
         {FtpLine({{"Maps/Y.bsp", kA}}), HttpLine({{"maps/x.bsp", kA}})},
         {{3, "Maps/X.bsp", 3000, 0}},
         [](World& w) {
#if defined(_WIN32)
             EXPECT_EQ(w.Ftp(0).Count("CMD CWD /q3/Maps/"), 1);
             EXPECT_GE(w.Ftp(0).Count("CMD LIST /q3/Maps/"), 1);
#else
             // FTP gets the name as the caller spelled it. The server has a Maps folder but no
             // X.bsp in it, so the attempt fails at the file and the HTTP server is next.
             EXPECT_EQ(w.Ftp(0).Count("CMD CWD Maps"), 1);
             EXPECT_GE(w.Ftp(0).Count("CMD SIZE X.bsp"), 1);
#endif
             EXPECT_EQ(RequestLine(w.Http(1).Requests().at(0)), "GET /q3/maps/x.bsp HTTP/1.0");
             // Lower case applies to the request only; the file on the disk keeps the caller's
             // spelling.
             EXPECT_EQ(ReadFile("Maps/X.bsp"), kA);
         }},
        {"BackslashesSeparateOnTheWire",
         {FtpLine({{"maps/x.bsp", kA}})},
         {{1, "maps\\x.bsp", 3000, 0}},
         [](World& w) {
#if defined(_WIN32)
             EXPECT_EQ(w.Ftp(0).Count("CMD CWD /q3/maps/"), 1);
#else
             EXPECT_EQ(w.Ftp(0).Count("CMD CWD maps"), 1);
#endif
             // The backslash separates folders on the disk too.
             EXPECT_EQ(ReadFile("maps/x.bsp"), kA);
        // Passive mode first, and it works: no PORT.
#if defined(_WIN32)
             EXPECT_GE(w.Ftp(0).Count("CMD PASV"), 1);
#else
             EXPECT_GE(w.Ftp(0).Count("CMD EPSV"), 1);
#endif
             EXPECT_EQ(w.Ftp(0).Count("CMD PORT ") + w.Ftp(0).Count("CMD EPRT "), 0);
         }},
        {"NotFoundShowsItsCode",
         {HttpLine({})},
         {{2, "a.pk3", 3000, 1}},
         [](World& w) { EXPECT_TRUE(w.Shown("Contacting 127.0.0.1 ... got 404 error!")); }},
        {"RedirectionIsNotFollowed",
         {HttpLine({{"a.pk3", kA}}, {{"a.pk3", "status 302"}})},
         {{2, "a.pk3", 3000, 1}},
         [](World& w) {
             EXPECT_TRUE(w.Shown("Contacting 127.0.0.1 ... got 302 error!"));
             // One request means that the 302 is neither followed nor asked for again; the server
             // is passed over like one that answers 404.
             EXPECT_EQ(w.Http(0).Requests().size(), 1u);
         }},
        {"ServersThatAreDownFail",
         {Down(Kind::Ftp), Down(Kind::Http), HttpLine({{"a.pk3", kA}})},
         {{3, "a.pk3", 3000, 0}},
         [](World& w) {
             auto texts = w.Captions();
             // One failure for the FTP line and one for the HTTP line, each tried once.
             EXPECT_EQ(std::count(texts.begin(), texts.end(), "Contacting 127.0.0.3 ... failed!"),
                       2);
             EXPECT_EQ(ReadFile("a.pk3"), kA);
         }},
        {"CallAfterNoServerTouchesNoNetwork",
         {HttpLine({})},
         {{2, "a.pk3", 3000, 1}, {3, "a.pk3", 3000, 1}, {3, "b.pk3", 5000, 1}},
         [](World& w) {
             // The connection is the first call's. It left the index at -1, so the later two
             // return 1 at once, even with a wider mask and another file.
             EXPECT_EQ(w.Http(0).Connections(), 1);
             EXPECT_EQ(w.Captions().back(), "");  // only the item line's set-up
         }},
        {"FtpUserLogin",
         {[] {
             // The helper takes no login, so a lambda called on the spot fills it in.
             Served s = FtpLine({{"a.pk3", kA}});
             s.user = "bob";
             s.password = "pw-of-bob";
             return s;
         }()},
         {{1, "a.pk3", 3000, 0}},
         [](World& w) {
             EXPECT_EQ(w.Ftp(0).Count("LOGIN bob"), 1);
             EXPECT_EQ(ReadFile("a.pk3"), kA);
         }},
        {"HttpLineWithLoginSendsNone",
         {[] {
             Served s = HttpLine({{"a.pk3", kA}});
             s.user = "bob";
             s.password = "pw-of-bob";
             return s;
         }()},
         {{2, "a.pk3", 3000, 0}},
         [](World& w) {
             const std::string request = w.Http(0).Requests().at(0);
             // The login in the server's line must not leave the client: neither as a header nor,
             // by the next check, anywhere else in the request.
             EXPECT_EQ(request.find("Authorization"), std::string::npos) << request;
             EXPECT_EQ(request.find("pw-of-bob"), std::string::npos);
         }},
    };
}

// GoogleTest finds this by its name and the argument's type, and prints the scenario's name in a
// failure instead of the object's raw bytes.
void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

class DownloadScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(DownloadScenario, Runs) {
    const Scenario& s = GetParam();
    // The scratch folder is declared before the world, so it outlives the servers and the
    // download's state, which are destroyed first.
    testing_support::ScratchDir scratch;
    testing_support::NoPauses noPauses;
    World world(s.servers);
    // The bar starts at 7, not 0, so a check can tell that a download adds to the position: 5000
    // bytes take it to 7 + 4.
    world.overall.Setup("", 100, 7);
    // A wrong code does not stop the loop, so the later calls and the check still report what they
    // find.
    for (const Call& c : s.calls)
        EXPECT_EQ(world.Download(c.mask, c.name, c.expected), c.code) << c.name;
    s.check(world);
}

INSTANTIATE_TEST_SUITE_P(Download, DownloadScenario, ::testing::ValuesIn(Scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& p) {
                             // The name becomes part of the test's name, so it must be unique in
                             // the table and made of letters, digits and underscores.
                             return std::string(p.param.name);
                         });

}  // namespace
}  // namespace download_test
