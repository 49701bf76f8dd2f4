// Broken transfers resumed from the bytes that arrived: on the same server, on the next one, by
// HTTP ranges and FTP restarts, against servers that ignore a range or answer another one; the
// partial file of a pinned download kept from one run to the next; and the one connection an
// https server keeps for every file.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "common/reports.h"
#include "download_world.h"
#include "platform/in_flight.h"

namespace download_test {
namespace {

using testing_support::Bytes;
using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::Sha256Hex;
using testing_support::WriteFile;

const std::string kFile = Bytes(100000, 5);

// An FTP server's log, one line after another (for a failure's message).
std::string FtpLog(FtpServer& server) {
    std::string text;
    for (const std::string& line : server.LogLines())
        text += line + "\n";
    return text;
}

// The value of a request's header, "" when it has none.
std::string Header(const std::string& request, const std::string& name) {
    for (const std::string& line : RequestLines(request))
        if (line.rfind(name + ": ", 0) == 0)
            return line.substr(name.size() + 2);
    return {};
}

// The KiB counts of the item line's "Downloading <name> - Nk of Mk" captions, in order.
std::vector<long> Counts(World& w) {
    std::vector<long> counts;
    for (const std::string& c : w.Captions()) {
        long have = 0;
        long of = 0;
        if (std::sscanf(c.c_str(), "Downloading %*s - %ldk of %ldk", &have, &of) == 2)
            counts.push_back(have);
    }
    return counts;
}

bool NeverBack(const std::vector<long>& counts) {
    for (size_t i = 1; i < counts.size(); ++i)
        if (counts[i] < counts[i - 1])
            return false;
    return true;
}

Served Line(Served::Kind kind, std::vector<std::pair<std::string, std::string>> routes = {}) {
    Served s = HttpServing({{"c.pk3", kFile}}, std::move(routes));
    s.kind = kind;
    return s;
}

class Resume : public ::testing::Test {
  protected:
    testing_support::ScratchDir scratch;
    testing_support::NoPauses noPauses;
};

// ---- The same server ---------------------------------------------------------------------

struct SameServerCase {
    const char* name;
    Served::Kind kind;
    bool pinned;
};

class ResumeOnTheSameServer : public ::testing::TestWithParam<SameServerCase> {
  protected:
    testing_support::ScratchDir scratch;
    testing_support::NoPauses noPauses;
};

TEST_P(ResumeOnTheSameServer, AsksForTheRestFromTheByteCount) {
    const SameServerCase c = GetParam();
    if (c.kind == Served::Https && testing_support::TestCertificates().empty())
        GTEST_SKIP() << "no test authority (tools/test-ca)";
    World w({Line(c.kind, {{"c.pk3", "cut 30000,61000"}})});
    ASSERT_EQ(w.Download(2, "c.pk3", kFile.size(), c.pinned ? Sha256Hex(kFile) : ""), kDownloadOk);
    EXPECT_EQ(ReadFile("c.pk3"), kFile);
    EXPECT_FALSE(Exists("~c.pk3.tmp"));
    const auto requests = w.Http(0).Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(Header(requests[0], "Range"), "");
    EXPECT_EQ(Header(requests[1], "Range"), "bytes=30000-");
    EXPECT_EQ(Header(requests[2], "Range"), "bytes=61000-");
    // The server gave an ETag: the rest is asked for only if the file is still that one.
    ASSERT_FALSE(Header(requests[1], "If-Range").empty());
    EXPECT_EQ(Header(requests[1], "If-Range").front(), '"');
    EXPECT_EQ(Header(requests[1], "If-Range"), Header(requests[2], "If-Range"));
    // Plain http keeps its request otherwise as it was.
    if (c.kind == Served::Http) {
        for (const std::string& r : requests)
            EXPECT_EQ(RequestLine(r), "GET /q3/c.pk3 HTTP/1.0");
    }
    // The bytes kept count on the line: it never goes back, and ends at the whole file.
    const auto counts = Counts(w);
    EXPECT_TRUE(NeverBack(counts));
    EXPECT_EQ(counts.back(), 97);
    EXPECT_EQ(w.overall.GetPos(), 97);
    EXPECT_EQ(g_currentServer, 0);
}

INSTANTIATE_TEST_SUITE_P(Download, ResumeOnTheSameServer,
                         ::testing::Values(SameServerCase{"Http", Served::Http, false},
                                           SameServerCase{"HttpPinned", Served::Http, true},
                                           SameServerCase{"Https", Served::Https, false},
                                           SameServerCase{"HttpsPinned", Served::Https, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- The next server ---------------------------------------------------------------------

TEST_F(Resume, OnTheNextServerByFtpRestartWhenTheFirstKeepsFailing) {
    Served ftp;
    ftp.files = {{"c.pk3", kFile}};
    testing_support::DebugCapture capture;
    World w({Line(Served::Http, {{"c.pk3", "cutthen 30000 503"}}), ftp});
    ASSERT_EQ(w.Download(3, "c.pk3", kFile.size(), Sha256Hex(kFile)), kDownloadOk)
        << FtpLog(w.Ftp(1)) << capture.All();
    EXPECT_EQ(ReadFile("c.pk3"), kFile);
    // The first request and three resumes, each refused, then the FTP server from the count.
    EXPECT_EQ(w.Http(0).Requests().size(), 4u);
    EXPECT_EQ(w.Ftp(1).Count("CMD REST 30000"), 1);
    EXPECT_EQ(w.Ftp(1).Count("CMD RETR c.pk3"), 1);
    EXPECT_TRUE(NeverBack(Counts(w)));
    EXPECT_EQ(g_currentServer, 1);  // the next file is asked of the server that finished this one
}

TEST_F(Resume, OnTheSameFtpServerByRestart) {
    Served ftp;
    ftp.files = {{"c.pk3", kFile}};
    ftp.cutAfter = 30000;
    World w({ftp});
    ASSERT_EQ(w.Download(1, "c.pk3", kFile.size(), Sha256Hex(kFile)), kDownloadOk)
        << FtpLog(w.Ftp(0));
    EXPECT_EQ(ReadFile("c.pk3"), kFile);
    EXPECT_EQ(w.Ftp(0).Count("CMD RETR c.pk3"), 2) << FtpLog(w.Ftp(0));
    EXPECT_EQ(w.Ftp(0).Count("CMD REST 30000"), 1) << FtpLog(w.Ftp(0));
    // A transfer that broke costs its control connection on some clients: one more login.
    EXPECT_LE(w.Ftp(0).Logins(), 2);
    EXPECT_TRUE(NeverBack(Counts(w)));
}

TEST_F(Resume, OnTheNextHttpServerWithoutTheFirstOnesValidator) {
    World w({Line(Served::Http, {{"c.pk3", "cutthen 30000 404"}}), Line(Served::Http)});
    ASSERT_EQ(w.Download(2, "c.pk3", kFile.size()), kDownloadOk);
    EXPECT_EQ(ReadFile("c.pk3"), kFile);
    const auto asked = w.Http(1).Requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(Header(asked[0], "Range"), "bytes=30000-");
    EXPECT_EQ(Header(asked[0], "If-Range"), "");
}

TEST_F(Resume, EveryServerFailingEndsBrokenWithTheCountOfTheFirst) {
    World w({Line(Served::Http, {{"c.pk3", "cutthen 30000 503"}}),
             Line(Served::Http, {{"c.pk3", "status 404"}})});
    EXPECT_EQ(w.Download(2, "c.pk3", kFile.size()), kDownloadBroken);
    EXPECT_FALSE(Exists("c.pk3"));
    EXPECT_FALSE(Exists("~c.pk3.tmp"));          // not pinned: nothing kept
    EXPECT_EQ(g_currentServer, 0);               // code 6 leaves the server where it broke
    EXPECT_EQ(w.Http(1).Requests().size(), 1u);  // a server that holds no file is asked once
    // The outcome's last reason: the break, where it happened and what had arrived.
    const auto reasons = G_TakeFailureReasons();
    ASSERT_FALSE(reasons.empty());
    EXPECT_EQ(reasons.back().what, "Download broke off");
    EXPECT_EQ(reasons.back().place, "http://127.0.0.1:" + std::to_string(w.Port(0)) + "/q3/");
    EXPECT_EQ(
        reasons.back().detail.rfind("30000 of 100000 bytes arrived; no server finished it", 0), 0u)
        << reasons.back().detail;
}

// ---- Servers that answer otherwise -------------------------------------------------------

struct AnswerCase {
    const char* name;
    const char* route;  // of the one server
    bool secondServer;  // an HTTP server that holds the file comes next
    int code;
    bool restarted;  // the file was read from its start again
};

class ResumeAnswer : public ::testing::TestWithParam<AnswerCase> {
  protected:
    testing_support::ScratchDir scratch;
    testing_support::NoPauses noPauses;
};

TEST_P(ResumeAnswer, IsTakenOrRefused) {
    const AnswerCase c = GetParam();
    std::vector<Served> lines = {Line(Served::Http, {{"c.pk3", c.route}})};
    if (c.secondServer)
        lines.push_back(Line(Served::Http));
    World w(lines);
    EXPECT_EQ(w.Download(2, "c.pk3", kFile.size()), c.code);
    if (c.code == kDownloadOk)
        EXPECT_EQ(ReadFile("c.pk3"), kFile);
    else
        EXPECT_FALSE(Exists("c.pk3"));
    EXPECT_FALSE(Exists("~c.pk3.tmp"));
    EXPECT_EQ(Header(w.Http(0).Requests().at(1), "Range"), "bytes=30000-");
    if (c.restarted)  // the cut part, then the whole file again
        EXPECT_EQ(w.Http(0).Sent(), 30000 + kFile.size());
    else
        EXPECT_TRUE(NeverBack(Counts(w)));
}

INSTANTIATE_TEST_SUITE_P(
    Download, ResumeAnswer,
    ::testing::Values(
        // 200 and the whole file for a request of the rest: read from the start.
        AnswerCase{"RangeIgnoredIsReadFromTheStart", "cut 30000 norange", false, kDownloadOk, true},
        // 206 from byte 0 for a request from 30000: refused, each time, then the server is
        // passed over.
        AnswerCase{"OtherContentRangeIsRefused", "cut 30000 badrange", false, kDownloadBroken,
                   false},
        AnswerCase{"OtherContentRangeGoesToTheNextServer", "cut 30000 badrange", true, kDownloadOk,
                   false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ContentRange, IsReadStrictly) {
    struct Case {
        const char* text;
        bool ok;
        uint64_t first, length;
    };
    for (const Case& c :
         std::vector<Case>{{"bytes 30000-99999/100000", true, 30000, 100000},
                           {"  bytes 0-0/1 ", true, 0, 1},
                           {"BYTES 5-9/*", true, 5, 0},
                           {"bytes 30000-49999/100000", false, 0, 0},  // not the rest
                           {"bytes 9-5/10", false, 0, 0},
                           {"bytes -5/10", false, 0, 0},
                           {"bytes 5-9", false, 0, 0},
                           {"items 5-9/10", false, 0, 0},
                           {"bytes +5-9/10", false, 0, 0},
                           {"bytes 99999999999999999999-1/2", false, 0, 0}}) {
        uint64_t first = 7;
        uint64_t length = 7;
        EXPECT_EQ(G_ParseContentRange(c.text, first, length), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(first, c.first) << c.text;
            EXPECT_EQ(length, c.length) << c.text;
        }
    }
}

// ---- From one run to the next ------------------------------------------------------------

TEST_F(Resume, APinnedPartialIsKeptForTheNextRunWhichResumesIt) {
    const std::string digest = Sha256Hex(kFile);
    {
        World w({Line(Served::Http, {{"c.pk3", "cutthen 30000 503"}})});
        EXPECT_EQ(w.Download(2, "c.pk3", kFile.size(), digest), kDownloadBroken);
    }
    // The program's end removes the temporary files in flight; the kept one is none of them.
    plat::in_flight::RemoveAll();
    ASSERT_TRUE(Exists("~c.pk3.tmp"));
    EXPECT_EQ(ReadFile("~c.pk3.tmp"), kFile.substr(0, 30000));

    Served ftp;
    ftp.files = {{"c.pk3", kFile}};
    World w({Line(Served::Http), ftp});
    ASSERT_EQ(w.Download(1, "c.pk3", kFile.size(), digest), kDownloadOk)  // FTP only
        << FtpLog(w.Ftp(1));
    EXPECT_EQ(ReadFile("c.pk3"), kFile);
    EXPECT_EQ(w.Ftp(1).Count("CMD REST 30000"), 1);
    EXPECT_FALSE(Exists("~c.pk3.tmp"));
    const auto counts = Counts(w);
    ASSERT_FALSE(counts.empty());
    EXPECT_GE(counts.front(), 29);  // the line starts from the kept bytes
}

TEST_F(Resume, AnUnpinnedPartialIsNotKept) {
    World w({Line(Served::Http, {{"c.pk3", "cutthen 30000 503"}})});
    EXPECT_EQ(w.Download(2, "c.pk3", kFile.size()), kDownloadBroken);
    EXPECT_FALSE(Exists("~c.pk3.tmp"));
}

TEST_F(Resume, AnUnpinnedPartialOfAnEarlierRunIsNotResumed) {
    WriteFile("~c.pk3.tmp", kFile.substr(0, 30000));
    World w({Line(Served::Http)});
    ASSERT_EQ(w.Download(2, "c.pk3", kFile.size()), kDownloadOk);
    EXPECT_EQ(ReadFile("c.pk3"), kFile);
    EXPECT_EQ(Header(w.Http(0).Requests().at(0), "Range"), "");
}

TEST_F(Resume, AResumedFileWithTheWrongDigestIsFetchedOnceMoreFromTheStart) {
    // Bytes of another file kept under the name: the resumed whole fails its digest.
    WriteFile("~c.pk3.tmp", Bytes(30000, 9));
    World w({Line(Served::Http)});
    ASSERT_EQ(w.Download(2, "c.pk3", kFile.size(), Sha256Hex(kFile)), kDownloadOk);
    EXPECT_EQ(ReadFile("c.pk3"), kFile);
    EXPECT_TRUE(w.Shown("File digest mismatch ...  Aborting!"));
    const auto requests = w.Http(0).Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(Header(requests[0], "Range"), "bytes=30000-");
    EXPECT_EQ(Header(requests[0], "If-Range"), "");  // nothing is known of the kept bytes' origin
    EXPECT_EQ(Header(requests[1], "Range"), "");
    EXPECT_EQ(g_currentServer, 0);
}

TEST_F(Resume, AFileThatFailsItsDigestFromTheStartToo) {
    // The server's file itself is not the pinned one: fetched again once, then passed over.
    WriteFile("~c.pk3.tmp", kFile.substr(0, 30000));
    World w({Line(Served::Http)});
    EXPECT_EQ(w.Download(2, "c.pk3", kFile.size(), Sha256Hex(Bytes(100000, 6))), kDownloadNoServer);
    EXPECT_EQ(w.Http(0).Requests().size(), 2u);
    EXPECT_FALSE(Exists("c.pk3"));
    EXPECT_FALSE(Exists("~c.pk3.tmp"));
}

// ---- The digest as the bytes arrive -----------------------------------------------------

TEST_F(Resume, APinnedFileIsHashedAsItArrivesNotReadBack) {
    // A file this big shows "Checking <name> ..." while a digest is read from the disk; taken as
    // the bytes are written, the download never shows it, and still refuses a wrong file.
    const std::string big = Bytes(3 * 1024 * 1024, 3);
    World w({HttpServing({{"big.pk3", big}}, {{"big.pk3", "cut 1500000"}})});
    ASSERT_EQ(w.Download(2, "big.pk3", big.size(), Sha256Hex(big)), kDownloadOk);
    EXPECT_EQ(ReadFile("big.pk3"), big);
    for (const std::string& c : w.Captions())
        EXPECT_EQ(c.rfind("Checking", 0), std::string::npos) << c;
    EXPECT_EQ(Header(w.Http(0).Requests().at(1), "Range"), "bytes=1500000-");
}

// ---- One connection per https server -----------------------------------------------------

TEST_F(Resume, AnHttpsServerKeepsOneConnectionForEveryFile) {
    if (testing_support::TestCertificates().empty())
        GTEST_SKIP() << "no test authority (tools/test-ca)";
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 20; ++i)
        files.emplace_back("f" + std::to_string(i) + ".pk3", Bytes(3000 + i, i));
    Served https = HttpServing(files);
    https.kind = Served::Https;
    World w({https});
    for (const auto& [name, bytes] : files)
        ASSERT_EQ(w.Download(2, name, bytes.size(), Sha256Hex(bytes)), kDownloadOk) << name;
    EXPECT_EQ(w.Http(0).Requests().size(), files.size());
    EXPECT_EQ(w.Http(0).Connections(), 1);
    for (const std::string& r : w.Http(0).Requests())
        EXPECT_EQ(RequestLine(r).substr(RequestLine(r).size() - 8), "HTTP/1.1");
}

TEST_F(Resume, AnHttpServerHasAConnectionPerFileAsBefore) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 5; ++i)
        files.emplace_back("f" + std::to_string(i) + ".pk3", Bytes(3000 + i, i));
    World w({HttpServing(files)});
    for (const auto& [name, bytes] : files)
        ASSERT_EQ(w.Download(2, name, bytes.size()), kDownloadOk) << name;
    EXPECT_EQ(w.Http(0).Connections(), 5);
}

}  // namespace
}  // namespace download_test
