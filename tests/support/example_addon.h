// The example add-on (examples/openarena-addon) laid out in a scratch folder as tools/demo lays it
// out, for the tests that run a whole program on it: addon/ (setup.ini and what ships beside
// it), game/ (a game folder holding an earlier version's file, which the add-on deletes) and the
// add-on's two servers, each holding the one file it supplies.
#pragma once

#include <string>
#include <vector>

#include "support/servers.h"
#include "support/test_support.h"

namespace testing_support {

class ExampleAddon {
  public:
    ExampleAddon();

    static const std::string& ExampleFolder();      // examples/openarena-addon
    static const std::string& ServerFilesFolder();  // what the servers hold, below baseoa/

    // Replaces the lines of a section of addon/setup.ini; throws when it has no such section.
    void SetSection(const std::string& section, const std::vector<std::string>& lines);
    // Lists the game folder alone in files_localpaths, with backslashes as a Windows author
    // writes it: the proposal is never a game folder of this machine.
    void ListOnlyTheGameFolder();
    // What the test build of the program (setup-test) is started with first: no pauses, the
    // start-menu links below the scratch folder. (The servers' ports are in setup.ini's lines.)
    std::vector<std::string> TestBuildOptions() const;

    ScratchDir dir;
    FtpServer ftp;
    HttpServer http;
    std::string addon = dir / "addon";
    std::string game = dir / "game";
};

}  // namespace testing_support
