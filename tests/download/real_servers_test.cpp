// Downloads from the servers players meet, from Debian's packages: vsftpd in passive-only and
// active-only setups and with a login, and nginx over https (TLS 1.3 on Linux; TLS 1.2 under
// wine, whose WinInet offers no 1.3), with a cross-host redirect carrying a query string, and a
// 404 that passes to the next server. Each skips itself, saying why, where its program is
// missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "real_stage.h"
#include "support/real_servers.h"
#include "support/test_support.h"

namespace download_test {
namespace {

using testing_support::Bytes;
using testing_support::Nginx;
using testing_support::ReadFile;
using testing_support::Vsftpd;
using testing_support::WriteFile;

const std::string kA = Bytes(200000, 3);

std::string Host(const std::string& address, uint16_t port) {
    return address + ":" + std::to_string(port);
}

// Access-log lines of nginx that hold every one of parts.
size_t Logged(const Nginx& server, const std::vector<std::string>& parts) {
    const auto lines = server.LogLines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
        return std::all_of(parts.begin(), parts.end(),
                           [&](const auto& p) { return l.find(p) != std::string::npos; });
    }));
}

class RealServers : public ::testing::TestWithParam<RealCase> {
  protected:
    void SetUp() override {
        if (const std::string why = WhyNotHere(GetParam()); !why.empty())
            GTEST_SKIP() << why;
    }
    testing_support::ScratchDir scratch;
    testing_support::NoPauses noPauses;
};

TEST_P(RealServers, Download) {
    Stage stage;
    GetParam().run(stage);
}

void FtpInMode(Stage& s, const char* refuse, bool portExpected) {
    testing_support::VsftpdOptions o;
    o.refuse = refuse;
    Vsftpd ftp(o);
    WriteFile(ftp.Root() + "/q3/maps/a.bsp", kA);
    WriteFile(ftp.Root() + "/q3/b.pk3", Bytes(3000, 4));
    s.Line("ftp://" + Host("127.0.0.1", ftp.Port()) + "/q3/");
    EXPECT_EQ(s.Download(1, "maps\\a.bsp", kA.size()), 0);
    EXPECT_EQ(s.Download(1, "b.pk3", 3000), 0);
    EXPECT_EQ(ReadFile("maps/a.bsp"), kA);
    EXPECT_EQ(ReadFile("b.pk3"), Bytes(3000, 4));
    EXPECT_EQ(ftp.Commands("PORT ") + ftp.Commands("EPRT ") > 0, portExpected);
    // One login for both files. WinInet sets the mode at the login, so there a refused passive
    // try costs one more.
#if defined(_WIN32)
    EXPECT_EQ(ftp.Commands("USER anonymous"), portExpected ? 2 : 1);
#else
    EXPECT_EQ(ftp.Commands("USER anonymous"), 1);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Download, RealServers,
    ::testing::Values(
        RealCase{"VsftpdPassiveOnly", "vsftpd", false,
                 [](Stage& s) { FtpInMode(s, "active", false); }},
        // Passive is refused (550 to EPSV and PASV); the files come in active mode.
        RealCase{"VsftpdActiveOnly", "vsftpd", false,
                 [](Stage& s) { FtpInMode(s, "passive", true); }},
        RealCase{"VsftpdUserLogin", "vsftpd", false,
                 [](Stage& s) {
                     // vsftpd takes the user "ftp" for its anonymous account, with the password
                     // given; what is checked is that the line's login goes out as written.
                     Vsftpd ftp;
                     WriteFile(ftp.Root() + "/q3/a.pk3", kA);
                     s.Line("ftp://ftp:guest-word@" + Host("127.0.0.1", ftp.Port()) + "/q3/");
                     EXPECT_EQ(s.Download(1, "a.pk3", kA.size()), 0);
                     EXPECT_EQ(ReadFile("a.pk3"), kA);
                     EXPECT_EQ(ftp.Commands("USER ftp"), 1);
                     EXPECT_EQ(ftp.Commands("USER anonymous"), 0);
                     for (const std::string& l : ftp.LogLines())
                         EXPECT_EQ(l.find("guest-word"), std::string::npos) << l;
                 }},
        RealCase{"NginxHttps", "nginx", true,
                 [](Stage& s) {
                     testing_support::NginxOptions o;
                     o.tls = "good";
                     o.tlsVersion = kTls;
                     Nginx web(o);
                     WriteFile(web.Root() + "/q3/maps/a.bsp", kA);
                     s.Line("https://" + Host("127.0.0.1", web.Port()) + "/q3/");
                     EXPECT_EQ(s.Download(2, "maps\\a.bsp", kA.size()), 0);
                     EXPECT_EQ(ReadFile("maps/a.bsp"), kA);
                     EXPECT_EQ(
                         Logged(web, {std::string("TLSv") + kTls,
                                      "\"GET /q3/maps/a.bsp " + std::string(kHttps), "\" 200 "}),
                         1u);
                 }},
        RealCase{"NginxRedirectToAnotherHostWithAQuery", "nginx", true,
                 [](Stage& s) {
                     testing_support::NginxOptions o;
                     o.tls = "good";
                     o.tlsVersion = kTls;
                     o.routes = {{"/q3/a.pk3",
                                  "302 "
                                  "https://127.0.0.2:{port2}/store/"
                                  "a.pk3?Sig=AbC-9_z.Q%2By%2F&Expires=1700000000"}};
                     Nginx web(o);
                     WriteFile(web.Root2() + "/store/a.pk3", kA);
                     s.Line("https://" + Host("127.0.0.1", web.Port()) + "/q3/");
                     EXPECT_EQ(s.Download(2, "a.pk3", kA.size()), 0);
                     EXPECT_EQ(ReadFile("a.pk3"), kA);
                     EXPECT_EQ(Logged(web, {Host("127.0.0.1", web.Port()), "\"GET /q3/a.pk3 HTTP/",
                                            "\" 302 "}),
                               1u);
                     EXPECT_EQ(
                         Logged(web,
                                {Host("127.0.0.2", web.Port2()),
                                 "\"GET /store/a.pk3?Sig=AbC-9_z.Q%2By%2F&Expires=1700000000 HTTP/",
                                 "\" 200 "}),
                         1u);
                 }},
        RealCase{
            "NginxNotFoundThenTheNextServer", "nginx", false,
            [](Stage& s) {
                // The same nginx as two servers: 127.0.0.1 lacks the file, 127.0.0.2 has it.
                Nginx web;
                WriteFile(web.Root2() + "/q3/a.pk3", kA);
                s.Line("http://" + Host("127.0.0.1", web.Port()) + "/q3/");
                s.Line("http://" + Host("127.0.0.2", web.Port2()) + "/q3/");
                EXPECT_EQ(s.Download(2, "a.pk3", kA.size()), 0);
                EXPECT_EQ(ReadFile("a.pk3"), kA);
                EXPECT_EQ(Logged(web, {Host("127.0.0.1", web.Port()), "/q3/a.pk3", "\" 404 "}), 1u);
                EXPECT_EQ(Logged(web, {Host("127.0.0.2", web.Port2()), "/q3/a.pk3", "\" 200 "}),
                          1u);
            }}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace download_test
