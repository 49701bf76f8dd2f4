// What an HTTP server receives: the same request on every host whatever the script's title
// holds, and no header line that outside text has made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download_world.h"
#include "platform/inet/inet.h"

namespace download_test {
namespace {

using testing_support::Bytes;

struct TitleCase {
    const char* name;
    const char* title;  // misc_title
};

class RequestHeaders : public ::testing::TestWithParam<TitleCase> {};

// The title never goes into a request: every host sends the fixed agent name (the Linux program
// used to send the title, so a line break in it added header lines of the script's choosing).
TEST_P(RequestHeaders, AreTheSameWhateverTheTitle) {
    testing_support::ScratchDir scratch;
    testing_support::NoPauses noPauses;
    const std::string saved = g_misc_title;
    g_misc_title = GetParam().title;
    World w({HttpServing({{"maps/x.bsp", Bytes(100, 1)}})});
    EXPECT_EQ(w.Download(2, "maps/x.bsp", 100), 0);
    g_misc_title = saved;
    ASSERT_EQ(w.Http(0).Requests().size(), 1u);
    EXPECT_EQ(RequestLines(w.Http(0).Requests()[0]),
              (std::vector<std::string>{"GET /q3/maps/x.bsp HTTP/1.0", "Accept: text/*",
                                        "Host: 127.0.0.1:" + std::to_string(w.Port(0)),
                                        "User-Agent: KORVANs_installer"}));
}

INSTANTIATE_TEST_SUITE_P(
    Download, RequestHeaders,
    ::testing::Values(TitleCase{"PlainTitle", "Test Add-on"}, TitleCase{"NoTitle", ""},
                      TitleCase{"TitleOfTwoLines", "Test Add-on\r\nX-Injected: yes"},
                      TitleCase{"TitleWithABareLineFeed", "Test\nX-Injected: yes"}),
    [](const ::testing::TestParamInfo<TitleCase>& p) { return std::string(p.param.name); });

// The client itself never lets a control character through into a header, whatever it is given:
// the agent name and an added line go out as one line each.
TEST(RequestHeaderValues, ControlCharactersNeverStartAHeaderLine) {
    testing_support::ScratchDir scratch;
    testing_support::NoPauses noPauses;
    World w({HttpServing({{"x.bsp", Bytes(10, 1)}})});
    auto session = inet::OpenSession("Agent\r\nX-Injected: agent");
    auto connection = session->GetHttpConnection("127.0.0.1", w.Port(0));
    auto request = connection->OpenRequest("q3/x.bsp");
    request->AddRequestHeaders("Accept: text/*\rX-Injected: added\r\n");
    request->SendRequest();
    uint32_t status = 0;
    EXPECT_TRUE(request->QueryStatusCode(status));
    EXPECT_EQ(status, 200u);
    request->Close();
    connection->Close();
    session->Close();
    ASSERT_EQ(w.Http(0).Requests().size(), 1u);
    const std::vector<std::string> lines = RequestLines(w.Http(0).Requests()[0]);
    for (const std::string& line : lines)
        EXPECT_EQ(line.rfind("X-Injected", 0), std::string::npos) << line;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Accept: text/* X-Injected: added"),
              lines.end());
}

TEST(RequestHeaderValues, HeaderValueTurnsControlsIntoSpaces) {
    EXPECT_EQ(inet::HeaderValue("a\r\nb\tc\x7f"
                                "d\x01"),
              "a  b c d ");
    EXPECT_EQ(inet::HeaderValue("KORVANs_installer"), "KORVANs_installer");
}

}  // namespace
}  // namespace download_test
