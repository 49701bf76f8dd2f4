/*
 * Gives a test its own copy of the example add-on, with one missing file below each test server's
 * root and an old file in the game folder. The copy is made first, because SetSection then reads
 * and rewrites the setup.ini inside it. The example in the source tree is only read.
 */
#include "support/example_addon.h"

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testing_support {

const std::string& ExampleAddon::ExampleFolder() {
    static const std::string folder = std::string(Q3_SOURCE_DIR) + "/examples/openarena-addon";
    return folder;
}

const std::string& ExampleAddon::ServerFilesFolder() {
    static const std::string folder =
        std::string(Q3_SOURCE_DIR) + "/examples/openarena-addon-server/q3setup/baseoa";
    return folder;
}

ExampleAddon::ExampleAddon() {
    fs::copy(ExampleFolder(), addon, fs::copy_options::recursive);
    // The add-on's two missing files: one on each server, as its texts say.
    fs::create_directories(ftp.Root() + "/q3setup/baseoa");
    fs::create_directories(http.Root() + "/q3setup/baseoa");
    fs::copy_file(ServerFilesFolder() + "/q3setup-demo-readme.txt",
                  ftp.Root() + "/q3setup/baseoa/q3setup-demo-readme.txt");
    fs::copy_file(ServerFilesFolder() + "/q3setup-demo-motd.txt",
                  http.Root() + "/q3setup/baseoa/q3setup-demo-motd.txt");
    fs::create_directories(game + "/baseoa");
    WriteFile(game + "/baseoa/q3setup-demo-old.cfg", "// old\n");
    // The add-on's servers, on the ports the test's servers have.
    SetSection("files_inetpaths",
               {"ftp://127.0.0.1:" + std::to_string(ftp.Port()) + "/q3setup/",
                "http://127.0.0.1:" + std::to_string(http.Port()) + "/q3setup/"});
}

// Replaces the whole body of a section; the header must match in full, line feed included, or this
// throws with the file unwritten.
void ExampleAddon::SetSection(const std::string& section, const std::vector<std::string>& lines) {
    std::string ini = ReadFile(addon + "/setup.ini");
    const std::string head = "[" + section + "]\n";
    size_t start = ini.find(head);
    if (start == std::string::npos)
        throw std::runtime_error("setup.ini has no section " + section);
    start += head.size();
    const size_t end = ini.find("\n[", start);
    std::string body;
    for (const std::string& line : lines)
        body += line + "\n";
    // The cut stops just before the next "[": with {"new"}, "[x]\nold\n\n[y]" becomes
    // "[x]\nnew\n\n[y]". A last section is replaced to the end of the text.
    ini.replace(start, end == std::string::npos ? std::string::npos : end + 1 - start, body + "\n");
    WriteFile(addon + "/setup.ini", ini);
}

void ExampleAddon::ListOnlyTheGameFolder() {
    // "/tmp/game" is listed as "tmp\game", since the check puts the drive root in front of the
    // entry.
    std::string listed = game.substr(1);  // below the root, the drive C: of the folder check
    for (char& c : listed)
        if (c == '/')
            c = '\\';
    SetSection("files_localpaths", {listed});
}

// These must precede the program's own arguments: setup-test stops taking options at the first
// other one.
std::vector<std::string> ExampleAddon::TestBuildOptions() const {
    return {"--pacing", "0", "--menu", dir / "menu"};
}

}  // namespace testing_support
