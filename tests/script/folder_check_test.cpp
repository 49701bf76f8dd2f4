// The install folder: fixed drives from injected drive answers, the proposals, and the check with
// the separator it appends.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/open_file.h"
#include "common/run_state.h"
#include "platform/host.h"
#include "script/folder_check.h"
#include "support/test_support.h"

namespace {

using plat::DriveType;
using testing_support::ScratchDir;
using testing_support::WriteFile;

constexpr const char* kMarker = "baseq3\\pak0.pk3";

class FolderCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        m_exist = g_files_exist;
        m_localpaths = g_files_localpaths;
        g_files_exist = kMarker;
        g_files_localpaths.clear();
        G_ResetRunState();
    }
    void TearDown() override {
        plat::SetDriveTypeOverride({});
        G_ResetRunState();
        g_files_exist = m_exist;
        g_files_localpaths = m_localpaths;
    }

    static const std::string& Root(char letter) { return plat::DriveRoots().at(letter - 'C'); }

    // Drive answers by letter; every root not named is no drive. The roots asked are recorded.
    void FakeDrives(std::map<std::string, DriveType> byRoot) {
        plat::SetDriveTypeOverride([this, byRoot](const std::string& root) {
            m_asked.push_back(root);
            auto it = byRoot.find(root);
            return it == byRoot.end() ? DriveType::NoRootDir : it->second;
        });
    }
    void FakeDrivesByLetter(const std::map<char, DriveType>& byLetter) {
        std::map<std::string, DriveType> byRoot;
        for (auto [letter, type] : byLetter)
            byRoot[Root(letter)] = type;
        FakeDrives(byRoot);
    }

    // A files_localpaths entry that names the scratch folder's sub folder from the first root
    // (the scratch path without its root); below the other roots it names a folder of the same
    // relative name.
    std::string Entry(const std::string& sub) const {
        const std::string& first = Root('C');
        return m_scratch.Path().substr(first.size()) + "\\" + sub;
    }
    // Puts the marker file below root + entry.
    static void PlaceMarker(char letter, const std::string& entry) {
        WriteFile(plat::NativePath(Root(letter) + entry + "\\" + kMarker), "pak");
    }

    ScratchDir m_scratch;
    std::vector<std::string> m_asked;

  private:
    std::string m_exist;
    StringList m_localpaths;
};

TEST_F(FolderCheck, FixedDrivesAreAskedOnceInLetterOrder) {
    FakeDrivesByLetter({{'C', DriveType::Fixed},
                        {'D', DriveType::CdRom},
                        {'E', DriveType::Fixed},
                        {'F', DriveType::Removable},
                        {'G', DriveType::Remote},
                        {'H', DriveType::RamDisk},
                        {'J', DriveType::Fixed}});
    StringList expected{Root('C'), Root('E'), Root('J')};
    EXPECT_EQ(G_GetFixedDrives(), expected);
    EXPECT_EQ(m_asked, plat::DriveRoots());  // C: to J:, each once, in order

    // Kept for the process: a later change of drives is not seen.
    FakeDrivesByLetter({{'D', DriveType::Fixed}});
    m_asked.clear();
    EXPECT_EQ(G_GetFixedDrives(), expected);
    EXPECT_TRUE(m_asked.empty());

    // The reset for tests asks again.
    G_ResetRunState();
    EXPECT_EQ(G_GetFixedDrives(), StringList{Root('D')});
}

TEST_F(FolderCheck, DriveTableIsCToJ) {
    ASSERT_EQ(plat::DriveRoots().size(), 8u);
    // A fixed K: drive is never asked about, so it is never proposed.
    FakeDrives({{"K:\\", DriveType::Fixed}, {"K:/", DriveType::Fixed}});
    EXPECT_TRUE(G_GetFixedDrives().empty());
    for (const std::string& root : m_asked)
        EXPECT_EQ(root.find('K'), std::string::npos) << root;
    g_files_localpaths = {Entry("games\\q3a")};
    EXPECT_EQ(G_GetDefaultFolder(), Root('C') + g_files_localpaths[0]);
}

TEST_F(FolderCheck, CheckAppendsABackslashUnlessTheFolderEndsInASeparator) {
    WriteFile(m_scratch / "game/baseq3/pak0.pk3", "pak");
    struct Case {
        std::string folder;
        bool accepted;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"game", true, "game\\"},
        {"game\\", true, "game\\"},
        {"game/", true, "game/"},  // a forward slash is kept as it stands
        {m_scratch.Path() + "/game", true, m_scratch.Path() + "/game\\"},
        {"nothing", false, "nothing\\"},  // rejected, and still gains the backslash
        {"nothing/", false, "nothing/"},
        {"", false, "\\"},  // the empty folder becomes a lone backslash
    };
    for (const Case& c : cases) {
        std::string folder = c.folder;
        EXPECT_EQ(G_CheckInstallFolder(folder), c.accepted) << "folder '" << c.folder << "'";
        EXPECT_EQ(folder, c.after) << "folder '" << c.folder << "'";
    }
}

TEST_F(FolderCheck, CheckFailsWhenTheMarkerIsHeldOrIsAFolder) {
    WriteFile(m_scratch / "game/baseq3/pak0.pk3", "pak");
    {
        std::unique_ptr<File> held = G_OpenFile("game/baseq3/pak0.pk3", File::modeRead);
        ASSERT_NE(held, nullptr);
        std::string folder = "game";
        EXPECT_FALSE(G_CheckInstallFolder(folder));  // every open is exclusive
    }
    std::string folder = "game";
    EXPECT_TRUE(G_CheckInstallFolder(folder));  // the check itself let the file go

    g_files_exist = "baseq3";
    folder = "game";
    EXPECT_FALSE(G_CheckInstallFolder(folder));
}

TEST_F(FolderCheck, EmptyMarkerAcceptsAnyFolderUnchanged) {
    g_files_exist.clear();
    for (std::string folder : {std::string(), std::string("nothing"), std::string("C:\\Games"),
                               std::string("x/"), m_scratch.Path()}) {
        const std::string before = folder;
        EXPECT_TRUE(G_CheckInstallFolder(folder));
        EXPECT_EQ(folder, before);
    }
}

// Proposals from a fake set of drives. A placement is (letter, entry index) of a candidate that
// holds the marker; the expected proposal is such a candidate, or nullopt for the fallback.
struct ProposalCase {
    const char* name;
    std::map<char, DriveType> drives;
    std::vector<std::string> subs;  // files_localpaths, as sub folders of the scratch folder
    std::vector<std::pair<char, size_t>> markers;
    std::optional<std::pair<char, size_t>> expected;
};

TEST_F(FolderCheck, DefaultFolderFromFakeDrives) {
#ifdef _WIN32
    // Below the other roots the candidates are real drives of the test machine.
    GTEST_SKIP() << "needs drive roots other than C: that the test can write below";
#endif
    const DriveType F = DriveType::Fixed;
    const DriveType CD = DriveType::CdRom;
    const std::vector<ProposalCase> cases = {
        {"C before E", {{'C', F}, {'D', CD}, {'E', F}}, {"q3a"}, {{'C', 0}, {'E', 0}}, {{'C', 0}}},
        // (D: is the home folder on POSIX, so the CD-ROM that holds the marker is F:.)
        {"CD-ROM skipped",
         {{'D', CD}, {'E', F}, {'F', CD}},
         {"q3a"},
         {{'F', 0}, {'E', 0}},
         {{'E', 0}}},
        {"entries in file order", {{'C', F}}, {"one", "two"}, {{'C', 0}, {'C', 1}}, {{'C', 0}}},
        {"second entry", {{'C', F}}, {"one", "two"}, {{'C', 1}}, {{'C', 1}}},
        {"drive order before entry order",
         {{'C', F}, {'E', F}},
         {"one", "two"},
         {{'C', 1}, {'E', 0}},
         {{'C', 1}}},
        {"single drive, single entry", {{'C', F}}, {"q3a"}, {{'C', 0}}, {{'C', 0}}},
        {"single drive, nothing there", {{'C', F}}, {"q3a"}, {}, std::nullopt},
        {"no fixed drive", {{'D', CD}}, {"q3a"}, {{'C', 0}}, std::nullopt},
        {"only E fixed", {{'E', F}}, {"q3a"}, {{'C', 0}, {'E', 0}}, {{'E', 0}}},
    };
    for (const ProposalCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;  // a fresh folder per case, and the current directory
        m_asked.clear();
        G_ResetRunState();
        FakeDrivesByLetter(c.drives);
        g_files_localpaths.clear();
        for (const std::string& sub : c.subs)
            g_files_localpaths.push_back(scratch.Path().substr(Root('C').size()) + "\\" + c.name +
                                         "\\" + sub);
        for (auto [letter, index] : c.markers)
            PlaceMarker(letter, g_files_localpaths.at(index));

        const std::string proposal = G_GetDefaultFolder();
        if (c.expected) {
            EXPECT_EQ(proposal,
                      Root(c.expected->first) + g_files_localpaths.at(c.expected->second) + "\\");
        } else {
            EXPECT_EQ(proposal, Root('C') + g_files_localpaths.front());  // unchecked, unchanged
        }
    }
}

TEST_F(FolderCheck, EmptyMarkerProposesTheFirstFixedDriveAndFirstEntry) {
    g_files_exist.clear();
    g_files_localpaths = {"Games\\Quake III Arena", "Quake3"};
    FakeDrivesByLetter({{'D', DriveType::CdRom}, {'E', DriveType::Fixed}, {'F', DriveType::Fixed}});
    EXPECT_EQ(G_GetDefaultFolder(), Root('E') + "Games\\Quake III Arena");

    G_ResetRunState();
    FakeDrivesByLetter({});
    EXPECT_EQ(G_GetDefaultFolder(), Root('C') + "Games\\Quake III Arena");
}

TEST_F(FolderCheck, FallbackIsTheFirstRootAndTheFirstEntry) {
    FakeDrivesByLetter({});
    g_files_localpaths = {"Quake3", "Games\\Quake3"};
#ifdef _WIN32
    EXPECT_EQ(G_GetDefaultFolder(), "C:\\Quake3");
#else
    EXPECT_EQ(G_GetDefaultFolder(), "/Quake3");
#endif
}

TEST_F(FolderCheck, EmptyLocalPathsProposesADriveRoot) {
    FakeDrivesByLetter({{'C', DriveType::Fixed}});
    EXPECT_EQ(G_GetDefaultFolder(), Root('C'));  // nothing there: the bare first root

#ifndef _WIN32
    // A fixed drive whose root holds the marker is proposed as it stands.
    G_ResetRunState();
    FakeDrivesByLetter({{'C', DriveType::Fixed}, {'E', DriveType::Fixed}});
    WriteFile(plat::NativePath(Root('E') + kMarker), "pak");
    EXPECT_EQ(G_GetDefaultFolder(), Root('E'));
#endif

    g_files_exist.clear();
    G_ResetRunState();
    FakeDrivesByLetter({{'E', DriveType::Fixed}});
    EXPECT_EQ(G_GetDefaultFolder(), Root('E'));
}

}  // namespace
