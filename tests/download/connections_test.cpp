// The session and connection holders and the remote-file operations against real servers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "download_world.h"
#if defined(_WIN32)
#include "platform/inet/wininet/wininet_inet.h"
#else
#include "platform/inet/curl/curl_inet.h"
#endif
#include "platform/inet/inet.h"

namespace download_test {
namespace {

using testing_support::Bytes;
using testing_support::DebugCapture;
using testing_support::ReadFile;

Served Ftp(std::vector<std::pair<std::string, std::string>> files, std::string host = "127.0.0.1") {
    Served s;
    s.kind = Served::Ftp;
    s.host = std::move(host);
    s.files = std::move(files);
    return s;
}

// FTP connections the client has ended. curl logs out with QUIT and waits for the answer; WinInet
// under wine closes the control connection without a QUIT, and the server notices that a moment
// later, so the count is awaited (up to 10 s) until it reaches the expected one.
int Ended(const testing_support::FtpServer& server, int expected) {
#if defined(_WIN32)
    int n = 0;
    for (int i = 0; i < 200; ++i) {
        n = server.Count("DISCONNECT");
        if (n >= expected && (expected > 0 || i >= 10))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return n;
#else
    (void)expected;
    return server.Count("CMD QUIT");
#endif
}

class Connections : public ::testing::Test {
  protected:
    testing_support::ScratchDir scratch;
    testing_support::NoPauses noPauses;
};

TEST_F(Connections, TwoFilesFromOneFtpServerAreOneLoginEachFoundFromTheLoginDirectory) {
    // The login places the client in home/, and the files lie in two different folders below it.
    Served s = Ftp({{"maps/a.bsp", Bytes(9000, 1)}, {"textures/b.tga", Bytes(3000, 2)}});
    s.user = "bob";
    s.password = "pw-of-bob";
    s.startDir = "home";
    World w({s});
    EXPECT_EQ(w.Download(1, "maps/a.bsp", 9000), 0);
    EXPECT_EQ(w.Download(1, "textures/b.tga", 3000), 0);
    EXPECT_EQ(ReadFile("maps/a.bsp"), Bytes(9000, 1));
    EXPECT_EQ(ReadFile("textures/b.tga"), Bytes(3000, 2));
    EXPECT_EQ(w.Ftp(0).Logins(), 1);
    EXPECT_EQ(w.Ftp(0).Connections(), 1);
}

TEST_F(Connections, PathWithALeadingSlashStartsAtTheServersRoot) {
    // The login places the client in home/; the line's path /q3/ names the root's q3/.
    Served s = Ftp({});
    s.path = "/q3/";
    s.startDir = "home";
    World w({s});
    testing_support::WriteFile(w.Ftp(0).Root() + "/q3/a.pk3", Bytes(3000, 1));
    testing_support::WriteFile(w.Ftp(0).Root() + "/home/q3/a.pk3", Bytes(3000, 2));
    EXPECT_EQ(w.Download(1, "a.pk3", 3000), 0);
    EXPECT_EQ(ReadFile("a.pk3"), Bytes(3000, 1));
}

TEST_F(Connections, SameAddressIsReusedWithoutTouchingTheServer) {
    World w({Ftp({})});
    inet::FtpConnection* first = G_ConnectToFTP("127.0.0.1", "", "", w.Port(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(G_ConnectToFTP("127.0.0.1", "", "", w.Port(0)), first);
    EXPECT_EQ(w.Ftp(0).Connections(), 1);
    EXPECT_EQ(w.Ftp(0).Count("LOGIN anonymous"), 1);
}

TEST_F(Connections, AnotherAddressClosesTheFirstConnection) {
    World w({Ftp({{"a.pk3", Bytes(3000, 1)}}), Ftp({{"b.pk3", Bytes(3000, 2)}}, "127.0.0.2")});
    ASSERT_NE(G_ConnectToFTP("127.0.0.1", "", "", w.Port(0)), nullptr);
    EXPECT_EQ(Ended(w.Ftp(0), 0), 0);
    ASSERT_NE(G_ConnectToFTP("127.0.0.2", "", "", w.Port(1)), nullptr);
    EXPECT_EQ(Ended(w.Ftp(0), 1), 1);
    EXPECT_EQ(w.Ftp(1).Logins(), 1);
    // An empty address closes what is held and gives nothing.
    EXPECT_EQ(G_ConnectToFTP("", "", "", 0), nullptr);
    EXPECT_EQ(Ended(w.Ftp(1), 1), 1);
}

TEST_F(Connections, FtpAndHttpStayOpenSideBySide) {
    // a.pk3 comes by FTP; b.pk3 is missing there and comes by HTTP; then the FTP connection is
    // still the one logged in at first.
    World w({Ftp({{"a.pk3", Bytes(3000, 1)}}), HttpServing({{"b.pk3", Bytes(5000, 2)}})});
    EXPECT_EQ(w.Download(3, "a.pk3", 3000), 0);
    EXPECT_EQ(w.Download(3, "b.pk3", 5000), 0);
    EXPECT_EQ(ReadFile("b.pk3"), Bytes(5000, 2));
    ASSERT_NE(G_ConnectToFTP("127.0.0.1", "", "", w.Port(0)), nullptr);
    EXPECT_EQ(w.Ftp(0).Logins(), 1);
    EXPECT_EQ(Ended(w.Ftp(0), 0), 0);
    uint64_t size = 0;
    EXPECT_NE(G_FileHandleFtp("127.0.0.1", "q3/", "a.pk3", &size, nullptr, "", "", w.Port(0)),
              nullptr);
    EXPECT_EQ(size, 3000u);
    EXPECT_EQ(w.Ftp(0).Logins(), 1);
}

TEST_F(Connections, ClosingTheSessionClosesEverythingAndANewRequestStartsAfresh) {
    World w({Ftp({{"a.pk3", Bytes(3000, 1)}, {"b.pk3", Bytes(3000, 2)}})});
    EXPECT_EQ(G_ManageInetSession(false), nullptr);  // nothing open: nothing happens
    EXPECT_EQ(w.Download(1, "a.pk3", 3000), 0);
    EXPECT_EQ(G_ManageInetSession(false), nullptr);
    EXPECT_EQ(Ended(w.Ftp(0), 1), 1);
    EXPECT_EQ(w.Download(1, "b.pk3", 3000), 0);
    EXPECT_EQ(w.Ftp(0).Logins(), 2);
}

TEST_F(Connections, HttpFileWithoutLengthHasSizeZeroAndNoProgressLineMeansNoCaption) {
    World w({HttpServing({{"a.pk3", Bytes(3000, 1)}}, {{"a.pk3", "nolength"}})});
    uint64_t size = 77;
    inet::HttpFile* file = G_FileHandleHTTP("127.0.0.1", "q3/", "A.pk3", &size, nullptr, w.Port(0));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(size, 0u);
    char buf[4096];
    EXPECT_EQ(file->Read(buf, sizeof buf), 3000u);
    EXPECT_EQ(file->Read(buf, sizeof buf), 0u);
    EXPECT_TRUE(w.Captions().empty());
    // An empty address closes the file and touches nothing else.
    EXPECT_EQ(G_FileHandleHTTP("", "", "", nullptr, &w.item), nullptr);
    EXPECT_TRUE(w.Captions().empty());
}

TEST_F(Connections, FtpFileLeftOpenIsClosedByTheNextCall) {
    World w({Ftp({{"a.pk3", Bytes(300000, 1)}, {"b.pk3", Bytes(3000, 2)}})});
    uint64_t size = 0;
    inet::RemoteFile* a =
        G_FileHandleFtp("127.0.0.1", "q3/", "a.pk3", &size, &w.item, "", "", w.Port(0));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(size, 300000u);
    char buf[4096];
    EXPECT_EQ(a->Read(buf, sizeof buf), 4096u);
    // b.pk3 is opened while a.pk3 is half read: the next call closes a.pk3 first.
    inet::RemoteFile* b =
        G_FileHandleFtp("127.0.0.1", "q3/", "b.pk3", &size, &w.item, "", "", w.Port(0));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(size, 3000u);
    std::string got;
    for (unsigned n; (n = b->Read(buf, sizeof buf)) != 0;)
        got.append(buf, n);
    EXPECT_EQ(got, Bytes(3000, 2));
}

TEST_F(Connections, MissingFtpFileIsReportedAndLeavesTheCaption) {
    World w({Ftp({})});
    DebugCapture capture;
    uint64_t size = 5;
    EXPECT_EQ(G_FileHandleFtp("127.0.0.1", "q3/", "none.pk3", &size, &w.item, "", "", w.Port(0)),
              nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(w.Captions().back(), "Retrieving info on none.pk3");
    EXPECT_NE(capture.All().find("Function:\tG_FileHandleFtp\nObject:\tCInternetException"),
              std::string::npos);
}

TEST_F(Connections, FailedLoginNeverShowsThePassword) {
    Served s = Ftp({{"a.pk3", Bytes(3000, 1)}});
    s.user = "bob";
    s.password = "Sesame-Of-Bob";
    World w({s});
    g_files_inetpaths.Clear();
    ASSERT_TRUE(g_files_inetpaths.Add(
        "ftp://bob:Wrong-Sesame@127.0.0.1:" + std::to_string(w.Port(0)) + "/q3/"));
    DebugCapture capture;
    EXPECT_EQ(w.Download(1, "a.pk3", 3000), 1);
    EXPECT_TRUE(w.Shown("Contacting 127.0.0.1 ... failed!"));
    EXPECT_EQ(w.Ftp(0).Count("LOGIN-FAILED bob"), 1);
    const std::string all = capture.All();
    EXPECT_NE(all.find("Function:\tG_ConnectToFTP\nObject:\tCInternetException\nErrCode:\t12015"),
              std::string::npos)
        << all;
    EXPECT_EQ(all.find("Wrong-Sesame"), std::string::npos) << all;
    EXPECT_EQ(all.find("Sesame-Of-Bob"), std::string::npos) << all;
}

TEST_F(Connections, DiagnosticsOfADownloadWithALoginHoldNoPassword) {
    Served s = Ftp({{"a.pk3", Bytes(3000, 1)}});
    s.user = "bob";
    s.password = "Sesame-Of-Bob";
    World w({s, HttpServing({})});
    DebugCapture capture;
    EXPECT_EQ(w.Download(3, "b.pk3", 3000), 1);  // refused by both, with reports
    EXPECT_EQ(w.Download(3, "a.pk3", 3000), 1);
    EXPECT_FALSE(capture.All().empty());
    EXPECT_EQ(capture.All().find("Sesame-Of-Bob"), std::string::npos) << capture.All();
}

// Data connections: passive first, active when the server refuses passive, and the mode a server
// took is the one its later logins of the run use. curl asks EPSV, then PASV; WinInet asks PASV,
// and for the listing that gives it the size as well as for the file.
struct ModeCase {
    const char* name;
    const char* refuse;       // what the server refuses: "", "passive", "active", "epsv"
    const char* pasvAddress;  // what its PASV answers name instead of its own address
    // After two files over two logins (the connection closed between them): the EPSV and PASV
    // commands the server saw, and whether a PORT or EPRT came, on Linux and under wine.
    int passiveAsks;
    bool activeAsked;
    int passiveAsksWine;
    bool activeAskedWine;
};

class FtpDataModes : public ::testing::TestWithParam<ModeCase> {
  protected:
    testing_support::ScratchDir scratch;
    testing_support::NoPauses noPauses;
};

TEST_P(FtpDataModes, InstallAndRememberTheModeThatWorks) {
    const ModeCase& c = GetParam();
    Served s = Ftp({{"a.pk3", Bytes(9000, 1)}, {"b.pk3", Bytes(5000, 2)}});
    s.refuse = c.refuse;
    s.pasvAddress = c.pasvAddress;
    World w({s});
    EXPECT_EQ(w.Download(1, "a.pk3", 9000), 0);
    G_ConnectToFTP("", "", "", 0);  // the next file logs in anew
    EXPECT_EQ(w.Download(1, "b.pk3", 5000), 0);
    EXPECT_EQ(ReadFile("a.pk3"), Bytes(9000, 1));
    EXPECT_EQ(ReadFile("b.pk3"), Bytes(5000, 2));
    EXPECT_GE(w.Ftp(0).Logins(), 2);
    const int passive = w.Ftp(0).Count("CMD EPSV") + w.Ftp(0).Count("CMD PASV");
    const bool active = w.Ftp(0).Count("CMD PORT ") + w.Ftp(0).Count("CMD EPRT ") > 0;
#if defined(_WIN32)
    EXPECT_EQ(w.Ftp(0).Count("CMD EPSV"), 0);
    EXPECT_EQ(passive, c.passiveAsksWine);
    EXPECT_EQ(active, c.activeAskedWine);
#else
    EXPECT_EQ(passive, c.passiveAsks);
    EXPECT_EQ(active, c.activeAsked);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Download, FtpDataModes,
    ::testing::Values(
        // Passive for each file; never an active try.
        ModeCase{"BothAllowed", "", "", 2, false, 4, false},
        ModeCase{"PassiveOnly", "active", "", 2, false, 4, false},
        // The first file asks passively once (curl: EPSV and PASV), then actively; the second
        // login goes straight to active mode.
        ModeCase{"ActiveOnly", "passive", "", 2, true, 1, true},
        // An older server without EPSV: curl asks PASV after it, at each login.
        ModeCase{"NoEpsv", "epsv", "", 4, false, 4, false},
        // A server behind NAT naming an address where nothing listens: curl connects to the
        // address it logged in to; WinInet to the one named, which fails, and turns to active.
        ModeCase{"PasvNamesAnotherAddress", "epsv", "127.0.0.9", 4, false, 1, true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(InternetHost, ScrubStrikesEveryOccurrence) {
    EXPECT_EQ(inet::Scrub("ftp://bob:pw@host/ pw", "pw"), "ftp://bob:****@host/ ****");
    EXPECT_EQ(inet::Scrub("nothing here", "secret"), "nothing here");
    EXPECT_EQ(inet::Scrub("keep", ""), "keep");
    // A password that the stars themselves contain is struck out once, not forever.
    EXPECT_EQ(inet::Scrub("user:**@host", "**"), "user:****@host");
}

#if defined(_WIN32)

TEST(WinInetHost, ErrorsCarryWinInetsNumberAndMessage) {
    testing_support::NoPauses noPauses;
    auto session = inet::OpenSession("agent");
    try {
        // Nothing listens on this port.
        session->GetFtpConnection("127.0.0.1", "", "", World::FreePort());
        ADD_FAILURE() << "no exception";
    } catch (const InternetException& e) {
        EXPECT_EQ(e.m_dwError, inet::err::kCannotConnect);
        std::string text;
        EXPECT_TRUE(e.GetErrorMessage(text));
        EXPECT_FALSE(text.empty());
    }
}

#else

TEST(CurlHost, AddressThatIsNoHostNameIsRefused) {
    testing_support::NoPauses noPauses;
    auto session = inet::OpenSession("agent");
    try {
        session->GetFtpConnection("127.0.0.1/../x?y", "", "", 21);
        ADD_FAILURE() << "no exception";
    } catch (const InternetException& e) {
        EXPECT_EQ(e.m_dwError, inet::err::kInvalidUrl);
    }
}

#endif

}  // namespace
}  // namespace download_test
