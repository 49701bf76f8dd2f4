// IPv6 addresses: in redirect targets, and real downloads from servers on ::1 for every kind of
// line (FTP with and without a login, HTTP, HTTPS, a redirect from IPv4 to IPv6). The lines
// themselves are parsed in tests/common/server_list_test.cpp.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/reports.h"
#include "common/run_state.h"
#include "download/download.h"
#include "real_stage.h"
#include "script/script.h"
#include "support/progress_lines.h"
#include "support/real_servers.h"
#include "support/test_support.h"
#include "ui/headless/headless_view.h"

namespace download_test {
namespace {

using testing_support::Bytes;
using testing_support::Nginx;
using testing_support::ReadFile;
using testing_support::Vsftpd;
using testing_support::WriteFile;

// Rejected rows give only the first two members, so address and object stay null and port 0; they
// may be read only when accepted is true.
struct TargetCase {
    const char* location;
    bool accepted;
    const char* address;
    uint16_t port;
    const char* object;
};

TEST(RedirectTarget, Ipv6InBrackets) {
    const TargetCase cases[] = {
        {"https://[::1]:8443/a/b.pk3?x=Y&z=1", true, "::1", 8443, "a/b.pk3?x=Y&z=1"},
        {"https://[::1]/a", true, "::1", 443, "a"},
        {"https://[2001:db8::7]:9", true, "2001:db8::7", 9, ""},
        {"https://[::ffff:127.0.0.1]?q", true, "::ffff:127.0.0.1", 443, "?q"},
        // Host names and IPv4 addresses as before.
        {"https://127.0.0.2:8443/m/a.pk3", true, "127.0.0.2", 8443, "m/a.pk3"},
        {"https://dl.example.test/a", true, "dl.example.test", 443, "a"},
        {"https://[::1/a", false},
        {"https://[]/a", false},
        {"https://[]:443/a", false},
        {"https://[host]/a", false},
        {"https://[::1]x/a", false},
        {"https://[::1]:0/a", false},
        {"https://[::1]:/a", false},
        {"https://[::1]:65536/a", false},
        {"https://[::1]:8x/a", false},
        {"https://u:p@[::1]/a", false},  // a login is refused
        {"https://::1/a", false},        // without brackets
        {"http://[::1]/a", false},
    };
    for (const TargetCase& c : cases) {
        RedirectTarget target;
        // No row expects this value, so a parser that accepts a target without storing its address
        // fails the comparison below.
        target.address = "untouched";
        EXPECT_EQ(G_ParseHttpsRedirect(c.location, target), c.accepted) << c.location;
        if (c.accepted) {
            EXPECT_EQ(target.address, c.address) << c.location;
            EXPECT_EQ(target.port, c.port) << c.location;
            EXPECT_EQ(target.object, c.object) << c.location;
        }
    }
}

// The result; a failure comes with the reasons the run would give.
int Fetch(Stage& s, int mask, const std::string& name, uint64_t size) {
    // Reasons left from before this call are dropped here, so the loop below reports only those of
    // this download.
    G_TakeFailureReasons();
    const int result = s.Download(mask, name, size);
    // Any reason fails the test, even beside a result of 0. ADD_FAILURE does not return, so all
    // reasons are printed and the caller still gets the result.
    for (const ui::FailureReason& r : G_TakeFailureReasons())
        ADD_FAILURE() << ui::ReasonLine(r);
    return result;
}

const std::string kA = Bytes(150000, 6);

class Ipv6Servers : public ::testing::TestWithParam<RealCase> {
  protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so no Stage or server is created.
        if (const std::string why = WhyNotHere(GetParam()); !why.empty())
            GTEST_SKIP() << why;
        if (!testing_support::HasIpv6Loopback())
            GTEST_SKIP() << "this machine has no IPv6 loopback address (::1)";
    }
    // As fixture members these outlive the Stage and the servers, which are locals of the test
    // body and of the case it runs.
    testing_support::ScratchDir scratch;
    testing_support::NoPauses noPauses;
};

TEST_P(Ipv6Servers, Download) {
    Stage stage;
    GetParam().run(stage);
}

void FromVsftpd(Stage& s, const std::string& login) {
#if defined(_WIN32)
    GTEST_SKIP() << "wine's WinInet speaks FTP over IPv4 only (it cannot resolve ::1 for FTP)";
#endif
    testing_support::VsftpdOptions o;
    o.host = "::1";
    Vsftpd ftp(o);
    WriteFile(ftp.Root() + "/q3/maps/a.bsp", kA);
    s.Line("ftp://" + login + "[::1]:" + std::to_string(ftp.Port()) + "/q3/");
    // Mask 1 goes with an FTP line, 2 with an HTTP or HTTPS one. The backslash in the name must
    // become a slash both in the server's path and in the local one.
    EXPECT_EQ(Fetch(s, 1, "maps\\a.bsp", kA.size()), 0);
    EXPECT_EQ(ReadFile("maps/a.bsp"), kA);
    // A single RETR shows that the file came in one transfer, without a second try.
    EXPECT_EQ(ftp.Commands("RETR "), 1);
}

void FromNginx(Stage& s, bool https) {
    testing_support::NginxOptions o;
    o.second = "::1";
    if (https)
        o.tls = "good";
    o.tlsVersion = kTls;
    Nginx web(o);
    // The file lies only under the root of the second address, ::1, so the first address could not
    // supply it.
    WriteFile(web.Root2() + "/q3/a.pk3", kA);
    s.Line(std::string(https ? "https" : "http") + "://[::1]:" + std::to_string(web.Port2()) +
           "/q3/");
    EXPECT_EQ(Fetch(s, 2, "a.pk3", kA.size()), 0);
    EXPECT_EQ(ReadFile("a.pk3"), kA);
    const auto log = web.LogLines();
    // The fatal check keeps log[0] from being read when the log is empty.
    ASSERT_EQ(log.size(), 1u);
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test for the ::1 address and port.
    EXPECT_EQ(log[0].rfind("::1:" + std::to_string(web.Port2()) + " ", 0), 0u) << log[0];
    EXPECT_NE(log[0].find("\"GET /q3/a.pk3 HTTP/"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("\" 200 "), std::string::npos) << log[0];
}

// Each name becomes part of a test's name, so it must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Download, Ipv6Servers,
    ::testing::Values(
        RealCase{"Ftp", "vsftpd", false, [](Stage& s) { FromVsftpd(s, ""); }},
        RealCase{"FtpWithLogin", "vsftpd", false, [](Stage& s) { FromVsftpd(s, "ftp:pw@"); }},
        RealCase{"Http", "nginx", false, [](Stage& s) { FromNginx(s, false); }},
        RealCase{"Https", "nginx", true, [](Stage& s) { FromNginx(s, true); }},
        RealCase{"HttpsRedirectFromIpv4ToIpv6", "nginx", true,
                 [](Stage& s) {
                     testing_support::NginxOptions o;
                     o.second = "::1";
                     o.tls = "good";
                     o.tlsVersion = kTls;
                     // The port is known only once the server exists, so the route carries {port2}
                     // in its place. The file is stored only under /store of the second root, so
                     // the download can succeed only by following the redirect.
                     o.routes = {{"/q3/a.pk3", "302 https://[::1]:{port2}/store/a.pk3?K=v1"}};
                     Nginx web(o);
                     WriteFile(web.Root2() + "/store/a.pk3", kA);
                     s.Line("https://127.0.0.1:" + std::to_string(web.Port()) + "/q3/");
                     EXPECT_EQ(Fetch(s, 2, "a.pk3", kA.size()), 0);
                     EXPECT_EQ(ReadFile("a.pk3"), kA);
                     const auto log = web.LogLines();
                     // Two requests are expected: the redirect answered on IPv4, then the file on
                     // ::1, which is why log[1] is examined.
                     ASSERT_EQ(log.size(), 2u);
                     EXPECT_NE(log[1].find("::1:" + std::to_string(web.Port2()) + " "),
                               std::string::npos)
                         << log[1];
                     // The query must reach the second server unchanged, as part of the requested
                     // path.
                     EXPECT_NE(log[1].find("\"GET /store/a.pk3?K=v1 HTTP/"), std::string::npos)
                         << log[1];
                 }}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace download_test
