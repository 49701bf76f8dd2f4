// The server list that the loader fills from files_inetpaths: the line syntax, the capacity and
// the read-back rules.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "common/server_list.h"

namespace {

struct ServerCase {
    const char* name;
    const char* line;
    bool accepted;
    uint8_t protocol;
    const char* address;
    const char* path;
    const char* user;
    const char* password;
};

// Test names in listings show the case name instead of the bytes of the case.
void PrintTo(const ServerCase& c, std::ostream* os) {
    *os << c.name;
}

class ServerLine : public ::testing::TestWithParam<ServerCase> {};

TEST_P(ServerLine, ParsesIntoTheFirstSlot) {
    const ServerCase& c = GetParam();
    CServerList list(10);
    EXPECT_EQ(list.Add(c.line), c.accepted);
    EXPECT_EQ(list.GetCount(), c.accepted ? 1 : 0);

    uint8_t protocol = 77;
    std::string address = "untouched", path = "untouched", user = "untouched",
                password = "untouched";
    EXPECT_EQ(list.GetAt(0, protocol, address, path, user, password), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(protocol, c.protocol);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(user, c.user);
        EXPECT_EQ(password, c.password);
        EXPECT_EQ(list.HasFtpServer(), c.protocol == CServerList::kFtp);
        EXPECT_EQ(list.HasHttpServer(), c.protocol != CServerList::kFtp);
    } else {
        // Nothing of a rejected line can be read back.
        EXPECT_EQ(protocol, 77);
        EXPECT_EQ(address + path + user + password, "untoucheduntoucheduntoucheduntouched");
        EXPECT_FALSE(list.HasFtpServer());
        EXPECT_FALSE(list.HasHttpServer());
    }
}

const ServerCase kServerCases[] = {
    {"FullFtpLine", "ftp://alice:s3cret@files.example.test/q3/mod/", true, 0, "files.example.test",
     "q3/mod/", "alice", "s3cret"},
    {"NoUserOrPassword", "ftp://files.example.test/q3/mod/", true, 0, "files.example.test",
     "q3/mod/", "", ""},
    {"Http", "http://www.example.test/dl/", true, 1, "www.example.test", "dl/", "", ""},
    {"EndsAfterAddressSlash", "http://www.example.test/", true, 1, "www.example.test", "", "", ""},
    {"PathWithoutTrailingSlash", "ftp://h/a/b", true, 0, "h", "a/b", "", ""},
    {"PathStartingWithSlash", "http://h//x/", true, 1, "h", "/x/", "", ""},
    {"NoSlashAfterAddress", "http://www.example.test", false},
    {"EmptyAddress", "ftp:///path/", false},
    {"EmptyAddressAfterLogin", "ftp://u:p@/path/", false},
    {"CapitalFtp", "FTP://h/p/", false},
    {"CapitalHttp", "HTTP://h/p/", false},
    {"Https", "https://h/p/", true, 2, "h", "p/", "", ""},
    {"CapitalHttps", "HTTPS://h/p/", false},
    {"OtherScheme", "gopher://h/p/", false},
    {"SingleSlashScheme", "ftp:/h/p/", false},
    {"LeadingSpace", " ftp://h/p/", false},
    {"Blank", "", false},
    {"StrayWord", "mirror", false},
    {"UserWithoutColonIsThePassword", "ftp://bob@h/p/", true, 0, "h", "p/", "", "bob"},
    {"Port", "ftp://host:2121/p/", true, 0, "host", "p/", "", ""},
    {"PortAfterLogin", "https://u:p@host:8443/p/", true, 2, "host", "p/", "u", "p"},
    {"PortAfterPasswordOnly", "ftp://bob@host:2121/p/", true, 0, "host", "p/", "", "bob"},
    {"PortZero", "http://host:0/p/", false},
    {"PortTooLarge", "http://host:65536/p/", false},
    {"PortNotANumber", "http://u:p@host:x/p/", false},
    {"NumberInPathIsNoPort", "http://h/a:12/c", true, 1, "12", "c", "h/a", ""},
    {"ColonInPathWithoutUser", "http://h/a:b/c", true, 1, "b", "c", "h/a", ""},
    {"ColonInPathRejected", "http://h/a:b", false},
    {"AtInPathWithoutPassword", "http://h/a@b/c", true, 1, "b", "c", "", "h/a"},
    {"PasswordMayHoldColons", "ftp://u:p:q@h/x/", true, 0, "h", "x/", "u", "p:q"},
    {"SecondAtGoesToAddress", "ftp://u:p@q@h/x/", true, 0, "q@h", "x/", "u", "p"},
    {"EmptyUserAndPassword", "ftp://:@h/x/", true, 0, "h", "x/", "", ""},
    // IPv6 addresses in brackets, kept bare; every line kind, with and without login and port.
    {"Ipv6Ftp", "ftp://[::1]/p/", true, 0, "::1", "p/", "", ""},
    {"Ipv6FtpPort", "ftp://[::1]:2121/p/", true, 0, "::1", "p/", "", ""},
    {"Ipv6FtpLogin", "ftp://bob:pw@[2001:db8::7]:2121/p/", true, 0, "2001:db8::7", "p/", "bob",
     "pw"},
    {"Ipv6FtpPasswordOnly", "ftp://pw@[::1]/p/", true, 0, "::1", "p/", "", "pw"},
    {"Ipv6Http", "http://[::1]:8080/p/", true, 1, "::1", "p/", "", ""},
    {"Ipv6HttpNoPort", "http://[fe80::1:2]/", true, 1, "fe80::1:2", "", "", ""},
    {"Ipv6Https", "https://[::1]:8443/p/", true, 2, "::1", "p/", "", ""},
    {"Ipv6HttpsLogin", "https://u:p:q@[::1]/p/", true, 2, "::1", "p/", "u", "p:q"},
    {"Ipv6Full", "http://[2001:0db8:0:0:0:0:0:1]/p/", true, 1, "2001:0db8:0:0:0:0:0:1", "p/", "",
     ""},
    {"Ipv6WithIpv4Tail", "http://[::ffff:127.0.0.1]/p/", true, 1, "::ffff:127.0.0.1", "p/", "", ""},
    {"Ipv6ColonInPath", "http://[::1]/files:v2/", true, 1, "::1", "files:v2/", "", ""},
    {"Ipv6Unclosed", "ftp://[::1/p/", false},
    {"Ipv6UnclosedWithPort", "http://[::1:8080/p/", false},
    {"Ipv6Empty", "http://[]/p/", false},
    {"Ipv6EmptyWithPort", "http://[]:80/p/", false},
    {"Ipv6NotAnAddress", "http://[host]/p/", false},
    {"Ipv6TwoGaps", "http://[1::2::3]/p/", false},
    {"Ipv6TooManyGroups", "http://[1:2:3:4:5:6:7:8:9]/p/", false},
    {"Ipv6TooFewGroups", "http://[1:2:3]/p/", false},
    {"Ipv6GroupTooLong", "http://[12345::1]/p/", false},
    {"Ipv6BadPort", "http://[::1]:x/p/", false},
    {"Ipv6PortZero", "https://[::1]:0/p/", false},
    {"Ipv6PortTooLarge", "https://[::1]:65536/p/", false},
    {"Ipv6EmptyPort", "https://[::1]:/p/", false},
    {"Ipv6NoSlash", "http://[::1]", false},
    {"Ipv6NoSlashAfterPort", "http://[::1]:80", false},
    {"Ipv6TextAfterBracket", "http://[::1]x/p/", false},
    // A bracket anywhere else keeps its old meaning: here part of a user name.
    {"BracketInUserName", "ftp://[bob]:pw@h/x/", true, 0, "h", "x/", "[bob]", "pw"},
};

TEST(ServerList, Ipv6Literals) {
    for (const char* good :
         {"::1", "::", "1::", "2001:db8::7", "fe80::1:2:3:4:5:6", "1:2:3:4:5:6:7:8",
          "::ffff:10.0.0.1", "1:2:3:4:5:6:1.2.3.4", "ABCD::ef"})
        EXPECT_TRUE(G_IsIpv6Literal(good)) << good;
    for (const char* bad : {"",
                            ":",
                            ":::",
                            "1",
                            "127.0.0.1",
                            "host",
                            "1:2:3:4:5:6:7:8:9",
                            "1::2::3",
                            "1:2:3:4:5:6:7",
                            "12345::",
                            "::g",
                            "1:",
                            ":1",
                            "::1.2.3",
                            "::256.0.0.1",
                            "::1.2.3.4:5",
                            "::01.2.3.4",
                            "[::1]",
                            "::1%eth0",
                            "1:2:3:4:5:6:7::8:9"})
        EXPECT_FALSE(G_IsIpv6Literal(bad)) << bad;
}

INSTANTIATE_TEST_SUITE_P(ServerList, ServerLine, ::testing::ValuesIn(kServerCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The port each line kind connects to: its own, else 21, 80 or 443.
TEST(ServerList, PortOfEachLine) {
    struct Case {
        const char* line;
        uint16_t port;
    };
    const Case cases[] = {
        {"ftp://h/p/", 21},
        {"http://h/p/", 80},
        {"https://h/p/", 443},
        {"ftp://h:2121/p/", 2121},
        {"http://h:8080/p/", 8080},
        {"https://h:8443/p/", 8443},
        {"ftp://u:p@h:1/p/", 1},
        {"https://h:65535/", 65535},
        {"ftp://[::1]/p/", 21},
        {"http://[::1]/p/", 80},
        {"https://[::1]/p/", 443},
        {"ftp://[::1]:2121/p/", 2121},
        {"http://u:p@[::1]:8080/p/", 8080},
        {"https://[::1]:8443/p/", 8443},
    };
    for (const Case& c : cases) {
        CServerList list(10);
        ASSERT_TRUE(list.Add(c.line)) << c.line;
        EXPECT_EQ(list.GetPort(0), c.port) << c.line;
        EXPECT_EQ(list.GetPort(1), 0) << c.line;  // a free slot has none
    }
}

TEST(ServerList, EleventhLineIsRejectedAndTheTenStay) {
    CServerList list(10);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(list.Add("ftp://host" + std::to_string(i) + "/p" + std::to_string(i) + "/"));
    EXPECT_FALSE(list.Add("http://eleventh/p/"));
    EXPECT_FALSE(list.Add("http://twelfth/p/"));
    EXPECT_EQ(list.GetCount(), 10);
    EXPECT_FALSE(list.HasHttpServer());
    for (int i = 0; i < 10; ++i) {
        uint8_t protocol = 9;
        std::string address, path, user, password;
        ASSERT_TRUE(list.GetAt(i, protocol, address, path, user, password)) << i;
        EXPECT_EQ(address, "host" + std::to_string(i));
        EXPECT_EQ(path, "p" + std::to_string(i) + "/");
    }
    uint8_t protocol = 9;
    std::string address = "x", path, user, password;
    EXPECT_FALSE(list.GetAt(10, protocol, address, path, user, password));
    EXPECT_FALSE(list.GetAt(-1, protocol, address, path, user, password));
    EXPECT_EQ(address, "x");
}

TEST(ServerList, RejectedLinesLeaveNoGap) {
    CServerList list(10);
    EXPECT_FALSE(list.Add("nonsense"));
    EXPECT_TRUE(list.Add("http://web/a/"));
    EXPECT_FALSE(list.Add("ftp://u:p@/x"));
    EXPECT_TRUE(list.Add("ftp://files/b/"));
    EXPECT_EQ(list.GetCount(), 2);
    uint8_t protocol = 9;
    std::string address, path, user, password;
    ASSERT_TRUE(list.GetAt(0, protocol, address, path, user, password));
    EXPECT_EQ(protocol, CServerList::kHttp);
    EXPECT_EQ(address, "web");
    ASSERT_TRUE(list.GetAt(1, protocol, address, path, user, password));
    EXPECT_EQ(protocol, CServerList::kFtp);
    EXPECT_EQ(address, "files");
    // The first free slot reads as the end of the list.
    EXPECT_FALSE(list.GetAt(2, protocol, address, path, user, password));
    EXPECT_TRUE(list.HasFtpServer());
    EXPECT_TRUE(list.HasHttpServer());
}

TEST(ServerList, EmptyListHasNothing) {
    CServerList list(10);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_FALSE(list.HasFtpServer());
    EXPECT_FALSE(list.HasHttpServer());
    uint8_t protocol = 9;
    std::string address, path, user, password;
    EXPECT_FALSE(list.GetAt(0, protocol, address, path, user, password));
}

TEST(ServerList, CutField) {
    struct Case {
        std::string line, sep, field, rest;
    };
    const Case cases[] = {
        {"ftp://h/p", "//", "ftp:", "h/p"},
        {"h/p", ":", "", "h/p"},
        {"a::b", ":", "a", ":b"},
        {":x", ":", "", "x"},
        {"", "/", "", ""},
        {"abc", "abc", "", ""},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        EXPECT_EQ(CutField(line, c.sep), c.field) << c.line;
        EXPECT_EQ(line, c.rest) << c.line;
    }
}

}  // namespace
