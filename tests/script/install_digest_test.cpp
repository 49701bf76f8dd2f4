// The third field of a files_install line: a SHA-256 pin of 64 hexadecimal digits, or a script
// the loader refuses, naming the line.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "script/script.h"
#include "script_test_util.h"
#include "support/test_support.h"

using namespace script_test;
using testing_support::DebugCapture;
using testing_support::ScratchDir;

namespace {

// Each case loads a script holding a valid files_install entry followed by the line under test. An
// accepted line must load without debug output and split into the expected name and digest; a
// refused one must leave exactly one report. One more test calls the splitter directly, without a
// load.
const std::string kDigest = "e0193ff63106358637cad10162bbd1c48a224c04a1070a8973fee7e1b00abf82";

struct FieldCase {
    const char* name;
    std::string line;
    bool loads;
    std::string digest;  // what the line pins, when it loads
};

void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

class InstallDigestField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(InstallDigestField, LoadsOrIsRefusedNamingTheLine) {
    const FieldCase& c = GetParam();
    ScratchDir dir;
    DebugCapture capture;
    // The valid entry ok.pk3,5 comes first, so the report has to name the offending line and not
    // just the first of the section.
    EXPECT_EQ(LoadScript(AllHeaders() + "[files_install]\nok.pk3,5\n" + c.line + "\n"), c.loads);
    if (c.loads) {
        EXPECT_TRUE(capture.Lines().empty());
        EXPECT_EQ(G_SplitInstallEntry(c.line).digest, c.digest);
        EXPECT_EQ(G_SplitInstallEntry(c.line).name, "maps\\x.bsp");
    } else {
        // Stops the test on a wrong count, because the next check indexes Lines()[0].
        ASSERT_EQ(capture.Lines().size(), 1u);
        EXPECT_EQ(capture.Lines()[0],
                  "Install script refused: [files_install] line \"" + c.line +
                      "\" has a third field that is not a SHA-256 of 64 hexadecimal digits");
    }
}

std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// kDigest must be defined above this table, as both are initialised at run time in order of
// definition. Dropping one digit gives TooShort 63 and adding one gives TooLong 65, while NotHex
// keeps 64 characters, so only its letter g can cause the refusal.
const FieldCase kFieldCases[] = {
    {"NoThirdField", "maps\\x.bsp,5000", true, ""},
    {"LowerCase", "maps\\x.bsp,5000," + kDigest, true, kDigest},
    {"UpperCase", "maps\\x.bsp,5000," + Upper(kDigest), true, Upper(kDigest)},
    {"BlanksAround", "maps\\x.bsp,5000, " + kDigest + " ", true, kDigest},
    {"TooShort", "maps\\x.bsp,5000," + kDigest.substr(1), false, ""},
    {"TooLong", "maps\\x.bsp,5000," + kDigest + "0", false, ""},
    {"NotHex", "maps\\x.bsp,5000," + kDigest.substr(1) + "g", false, ""},
    {"Empty", "maps\\x.bsp,5000,", false, ""},
    {"FourthField", "maps\\x.bsp,5000," + kDigest + ",x", false, ""},
};

INSTANTIATE_TEST_SUITE_P(Script, InstallDigestField, ::testing::ValuesIn(kFieldCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The size is read as before: atol stops at the second comma.
TEST(InstallEntry, SizeTextStopsAtTheSecondCommaForTheReader) {
    const InstallEntry e = G_SplitInstallEntry("a\\b.pk3,123," + kDigest);
    EXPECT_EQ(e.name, "a\\b.pk3");
    EXPECT_EQ(std::atol(e.sizeText.c_str()), 123);
    EXPECT_TRUE(e.hasDigestField);
}

}  // namespace
