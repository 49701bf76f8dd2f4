// HTTPS lines against real TLS servers on loopback addresses, whose certificates come from an
// authority made for the run (tools/make_test_certs.py) and trusted by the test's processes
// only (tools/test-ca): the download itself, the certificates that are refused, the redirections
// an https line follows and refuses, and the SHA-256 pins of downloaded files.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "download_world.h"

namespace download_test {
namespace {

using testing_support::Bytes;
using testing_support::DebugCapture;
using testing_support::Exists;
using testing_support::ReadFile;

const std::string kA = Bytes(300000, 1);

class Https : public ::testing::Test {
  protected:
    void SetUp() override {
        if (testing_support::TestCertificates().empty())
            GTEST_SKIP() << "no test authority: run through tools/test or tools/test-windows "
                            "(tools/test-ca)";
    }
    testing_support::ScratchDir scratch;
    testing_support::NoPauses noPauses;
};

Served HttpsLine(std::vector<std::pair<std::string, std::string>> files,
                 std::vector<std::pair<std::string, std::string>> routes = {},
                 std::string host = "127.0.0.1", std::string cert = "good") {
    Served s = HttpServing(std::move(files), std::move(routes));
    s.kind = Served::Https;
    s.host = std::move(host);
    s.cert = std::move(cert);
    return s;
}

// How many requests (with a request line) reached a server: a client that refuses the
// certificate after the handshake shows as a connection that sent nothing.
size_t Asked(HttpServer& server) {
    const auto requests = server.Requests();
    return static_cast<size_t>(std::count_if(
        requests.begin(), requests.end(), [](const auto& r) { return r.rfind("GET ", 0) == 0; }));
}

// How many requests in a server's log carry a header of that name.
int WithHeader(HttpServer& server, const std::string& name) {
    int n = 0;
    for (const std::string& r : server.Requests())
        for (const std::string& line : RequestLines(r))
            if (line.rfind(name + ":", 0) == 0)
                ++n;
    return n;
}

TEST_F(Https, DownloadsOverTlsFromTheLinesPort) {
    World w({HttpsLine({{"maps/a.pk3", kA}})});
    EXPECT_EQ(w.Download(2, "maps/a.pk3", 300000), 0);
    EXPECT_EQ(ReadFile("maps/a.pk3"), kA);
    ASSERT_EQ(w.Http(0).Requests().size(), 1u);
    // HTTPS asks HTTP/1.1, so that the connection can be kept for the next file.
    EXPECT_EQ(RequestLine(w.Http(0).Requests()[0]), "GET /q3/maps/a.pk3 HTTP/1.1");
    EXPECT_EQ(WithHeader(w.Http(0), "Authorization"), 0);  // the line gives no login
    EXPECT_EQ(w.Captions().back(), "Downloading a.pk3 - 292k of 292k");
}

// A certificate that fails verification passes the server over like any failed request, before
// a request reaches it; the report says why. The next server is used.
struct CertCase {
    const char* name;
    const char* cert;
    uint32_t error;  // as WinInet numbers it, on every host
};

void PrintTo(const CertCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedCertificate : public Https, public ::testing::WithParamInterface<CertCase> {};

TEST_P(RefusedCertificate, PassesTheServerOver) {
    DebugCapture capture;
    World w({HttpsLine({{"a.pk3", Bytes(3000, 9)}}, {}, "127.0.0.1", GetParam().cert),
             HttpsLine({{"a.pk3", Bytes(3000, 1)}}, {}, "127.0.0.2")});
    EXPECT_EQ(w.Download(2, "a.pk3", 3000), 0);
    EXPECT_EQ(ReadFile("a.pk3"), Bytes(3000, 1));
    EXPECT_TRUE(w.Shown("Contacting 127.0.0.1 ... failed!"));
    EXPECT_EQ(Asked(w.Http(0)), 0u);
    EXPECT_EQ(Asked(w.Http(1)), 1u);
    EXPECT_NE(capture.All().find("Function:\tG_FileHandleHTTP\nObject:\tCInternetException\n"
                                 "ErrCode:\t" +
                                 std::to_string(GetParam().error)),
              std::string::npos)
        << capture.All();
}

INSTANTIATE_TEST_SUITE_P(Download, RefusedCertificate,
                         ::testing::Values(CertCase{"SelfSigned", "selfsigned", 12045},
                                           CertCase{"Expired", "expired", 12037},
                                           CertCase{"ForAnotherHost", "otherhost", 12038}),
                         [](const auto& p) { return std::string(p.param.name); });

#if !defined(_WIN32)
// The trust store is the system's, or the one OpenSSL's variables name: a store that holds the
// run's authority verifies the server, one that holds nothing refuses it (no other store, and no
// list of the program's own, comes to the rescue). Linux only: WinInet takes the system's store.
class TrustStoreVariables : public Https {
  protected:
    void TearDown() override {
        ::unsetenv("SSL_CERT_FILE");
        ::unsetenv("SSL_CERT_DIR");
    }
};

TEST_F(TrustStoreVariables, NameTheStoreThatIsTrusted) {
    testing_support::ScratchDir store;
    testing_support::WriteFile(store / "authority.pem",
                               ReadFile(testing_support::TestCertificates() + "/ca.crt"));
    testing_support::WriteFile(store / "empty.pem", "");
    std::filesystem::create_directory(store / "no-certificates");
    struct Case {
        const char* name;
        std::string file;
        int code;
        size_t asked;
    };
    const Case cases[] = {
        {"TheRunsAuthority", store / "authority.pem", kDownloadOk, 1},
        {"NoAuthority", store / "empty.pem", kDownloadNoServer, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("SSL_CERT_FILE", c.file.c_str(), 1);
        ::setenv("SSL_CERT_DIR", (store / "no-certificates").c_str(), 1);
        std::filesystem::remove("a.pk3");
        World w({HttpsLine({{"a.pk3", kA}})});
        EXPECT_EQ(w.Download(2, "a.pk3", 300000), c.code);
        EXPECT_EQ(Asked(w.Http(0)), c.asked);
        EXPECT_EQ(Exists("a.pk3"), c.code == 0);
    }
}
#endif

// Redirections on https lines: followed to https URLs only, at most 5 times; the line's login
// goes to its own server only.
struct RedirectCase {
    const char* name;
    // The Location the first server answers for q3/a.pk3; {1} stands for the second server's
    // port, {0} for the first's.
    const char* location;
    int status;
    int code;                  // of the download
    size_t firstRequests;      // the first server's log
    size_t movedRequests;      // the second server's (on 127.0.0.2), for moved/a.pk3
    bool plainSecond = false;  // the second server speaks plain HTTP
};

void PrintTo(const RedirectCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Fill(std::string text, uint16_t first, uint16_t second) {
    for (auto [mark, port] : {std::pair<std::string, uint16_t>{"{0}", first}, {"{1}", second}})
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.replace(at, mark.size(), std::to_string(port));
    return text;
}

class Redirect : public Https, public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(Redirect, OnAnHttpsLine) {
    const RedirectCase& c = GetParam();
    // The first server holds the file at q3/a.pk3 only through the redirection; the second
    // has it at moved/a.pk3 (and the first at self/a.pk3, for a redirection that stays). The
    // second server's own line asks for none/a.pk3, which it does not have.
    Served first = HttpsLine({{"self/a.pk3", kA}});
    first.user = "u";
    first.password = "p";
    Served second = HttpsLine({}, {}, "127.0.0.2");
    second.path = "none/";
    if (c.plainSecond)
        second.kind = Served::Http;
    World w({first, second});
    testing_support::WriteFile(w.Http(1).Root() + "/moved/a.pk3", kA);
    w.Http(0).Route("/q3/a.pk3", "redirect " + std::to_string(c.status) + " " +
                                     Fill(c.location, w.Port(0), w.Port(1)));
    w.Http(0).Route("/q3/loop", "redirect 302 /q3/a.pk3");
    // A refused redirection passes the first server over; the second line's own request finds
    // nothing.
    EXPECT_EQ(w.Download(2, "a.pk3", 300000), c.code) << w.Captions().back();
    EXPECT_EQ(w.Http(0).Requests().size(), c.firstRequests);
    const auto asked = w.Http(1).Requests();
    EXPECT_EQ(
        static_cast<size_t>(std::count_if(
            asked.begin(), asked.end(),
            [](const std::string& r) { return RequestLine(r) == "GET /moved/a.pk3 HTTP/1.1"; })),
        c.movedRequests);
    if (c.code == 0)
        EXPECT_EQ(ReadFile("a.pk3"), kA);
    else
        EXPECT_FALSE(Exists("a.pk3"));
    // The login of the first line: to its own server on every request, never to another one.
    EXPECT_EQ(WithHeader(w.Http(0), "Authorization"), static_cast<int>(c.firstRequests));
    for (const std::string& r : w.Http(0).Requests())
        EXPECT_NE(r.find("Authorization: Basic dTpw\r\n"), std::string::npos);
    EXPECT_EQ(WithHeader(w.Http(1), "Authorization"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Download, Redirect,
    ::testing::Values(
        RedirectCase{"HttpsToHttpsIsFollowed", "https://127.0.0.2:{1}/moved/a.pk3", 302, 0, 1, 1},
        RedirectCase{"EachRedirectStatusIsFollowed", "https://127.0.0.2:{1}/moved/a.pk3", 307, 0, 1,
                     1},
        RedirectCase{"PermanentIsFollowed", "https://127.0.0.2:{1}/moved/a.pk3", 301, 0, 1, 1},
        RedirectCase{"SameServerIsFollowed", "/q3/self/a.pk3", 302, 0, 2, 0},
        RedirectCase{"HttpsToHttpIsRefused", "http://127.0.0.2:{1}/moved/a.pk3", 302, 1, 1, 0,
                     true},
        RedirectCase{"HttpsToFtpIsRefused", "ftp://127.0.0.2:{1}/moved/a.pk3", 302, 1, 1, 0},
        RedirectCase{"LoginInTheTargetIsRefused", "https://u:p@127.0.0.2:{1}/moved/a.pk3", 302, 1,
                     1, 0},
        // a.pk3 -> loop -> a.pk3 ...: the first request and five redirections followed.
        RedirectCase{"LoopStopsAfterFive", "/q3/loop", 302, 1, 6, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// An http line follows no redirection, to https no more than to anywhere else.
TEST_F(Https, HttpLineFollowsNoRedirection) {
    World w({HttpServing({}), HttpsLine({{"a.pk3", kA}}, {}, "127.0.0.2")});
    w.Http(0).Route("/q3/a.pk3",
                    "redirect 302 https://127.0.0.2:" + std::to_string(w.Port(1)) + "/q3/a.pk3");
    EXPECT_EQ(w.Download(2, "a.pk3", 300000), 0);  // from the second line, in its turn
    EXPECT_TRUE(w.Shown("Contacting 127.0.0.1 ... got 302 error!"));
    EXPECT_EQ(w.Http(1).Requests().size(), 1u);
}

// The SHA-256 pin of a download: a file that arrives with another digest is deleted before the
// rename and the next server is tried, as for a size mismatch.
struct DigestCase {
    const char* name;
    std::string digest;
    int code;
    bool fromSecond;
};

void PrintTo(const DigestCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    });
    return text;
}

// The SHA-256 of Bytes(300000, 1) and of Bytes(300000, 2) (Python's hashlib).
const std::string kDigestA = "8aa2024d1405c527aa133dab0912c22ef06fe617b601fffc3dca45d3fd8b7928";
const std::string kDigestB = "461e1d358f5d2d02412781a736dc44149346bdac21f848f7c685b2a6e2f27548";

class Digest : public Https, public ::testing::WithParamInterface<DigestCase> {};

TEST_P(Digest, OfADownload) {
    const DigestCase& c = GetParam();
    // The first server has the wrong bytes of the right size, the second the right ones.
    World w(
        {HttpsLine({{"a.pk3", Bytes(300000, 2)}}), HttpsLine({{"a.pk3", kA}}, {}, "127.0.0.2")});
    EXPECT_EQ(w.Download(2, "a.pk3", 300000, c.digest), c.code);
    EXPECT_FALSE(Exists("~a.pk3.tmp"));
    if (c.code == 0)
        EXPECT_EQ(ReadFile("a.pk3"), c.fromSecond ? kA : Bytes(300000, 2));
    else
        EXPECT_FALSE(Exists("a.pk3"));
    EXPECT_EQ(w.Shown("File digest mismatch ...  Aborting!"), c.fromSecond || c.code != 0);
}

INSTANTIATE_TEST_SUITE_P(Download, Digest,
                         ::testing::Values(DigestCase{"NoneTakesTheFirst", "", 0, false},
                                           DigestCase{"MatchOfTheFirst", kDigestB, 0, false},
                                           DigestCase{"MismatchMovesOn", kDigestA, 0, true},
                                           DigestCase{"UpperCaseHex", Upper(kDigestA), 0, true},
                                           DigestCase{"NoServerHasIt", std::string(64, '0'), 1,
                                                      false}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace download_test
