// The Linux program's test build (setup-test) run unattended on a copy of the example add-on that
// replaces older files of a game folder, for the tests of hard faults: the process killed
// outright, a full disk, a read-only folder, a folder where a file must go, a file another
// program holds. Each file the add-on installs has an old version in the game folder or none,
// and a new one, and every file found after a fault must be one of them whole.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/example_addon.h"
#include "support/program.h"
#include "support/test_support.h"

namespace faults_test {

namespace fs = std::filesystem;
using testing_support::ProgramRun;
using testing_support::ReadFile;
using testing_support::WriteFile;

using Files = std::map<std::string, std::string>;  // path below a folder -> bytes

// Every regular file below a folder with its bytes.
// Every file below a folder with its bytes; in a game folder, without the install records
// (.q3setup/, the program's own bookkeeping, which RecordFiles shows).
inline Files Snapshot(const std::string& folder) {
    Files files;
    if (!fs::exists(folder))
        return files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string path = fs::relative(e.path(), folder).string();
        if (e.is_regular_file() && path.rfind(".q3setup/", 0) != 0)
            files[path] = ReadFile(e.path().string());
    }
    return files;
}

// The files of the install records below a game folder.
inline Files RecordFiles(const std::string& game) {
    Files files;
    const std::string records = game + "/.q3setup";
    if (!fs::exists(records))
        return files;
    for (const auto& e : fs::recursive_directory_iterator(records))
        if (e.is_regular_file())
            files[fs::relative(e.path(), records).string()] = ReadFile(e.path().string());
    return files;
}

inline bool IsTemporary(const std::string& path) {
    const fs::path p(path);
    const std::string name = p.filename().string();
    return !name.empty() && name.front() == '~' && p.extension() == ".tmp";
}

// Every temporary file ("~name.tmp") below a folder.
inline std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& [path, bytes] : Snapshot(folder))
        if (IsTemporary(path))
            found.push_back(path);
    return found;
}

// A small tmpfs mounted on a folder for the test's lifetime (root only; Mounted() says whether it
// worked, Error() why not). Unmounted before the folder goes.
class SmallDisk {
  public:
    SmallDisk(const std::string& folder, const std::string& options) : m_folder(folder) {
        fs::create_directories(folder);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0)
            m_mounted = true;
        else
            m_error = std::strerror(errno);
    }
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Error() const { return m_error; }
    // Makes the file system read-only; false when it cannot be.
    bool MakeReadOnly() {
        return m_mounted &&
               ::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

  private:
    std::string m_folder;
    bool m_mounted = false;
    std::string m_error;
};

#define Q3_SKIP_UNLESS_MOUNTED(disk)                                     \
    if (!(disk).Mounted())                                               \
    GTEST_SKIP() << "a tmpfs cannot be mounted here (" << (disk).Error() \
                 << "): the disk-fault tests need root with the right to mount, as in CI"

// The example add-on with two big files: big.pk3 ships beside setup.ini, dl.pk3 comes slowly
// from the HTTP server; the game folder holds an older version of each shipped or downloaded
// pk3.
class FaultAddon : public testing_support::ExampleAddon {
  public:
    static constexpr size_t kBigSize = 8u << 20;
    static constexpr size_t kDownloadSize = 96u << 10;
    static constexpr const char* kReadme = "baseoa/q3setup-demo-readme.txt";
    static constexpr const char* kMotd = "baseoa/q3setup-demo-motd.txt";

    // Walked from the last entry: the readme from the FTP server, then the rest from the HTTP
    // server, where the rotation stays once the FTP server lacked a file.
    static std::vector<std::string> InstallLines() {
        return {"baseoa\\zz-q3setup-demo.pk3,289", "baseoa\\big.pk3," + std::to_string(kBigSize),
                "baseoa\\dl.pk3," + std::to_string(kDownloadSize),
                "baseoa\\q3setup-demo-motd.txt,94", "baseoa\\q3setup-demo-readme.txt,270"};
    }

    FaultAddon() {
        SetSection("files_install", InstallLines());
        ListOnlyTheGameFolder();
        WriteFile(http.Root() + "/q3setup/baseoa/dl.pk3", testing_support::Bytes(kDownloadSize, 5));
        http.Route("/q3setup/baseoa/dl.pk3", "slow 1");
        shipped = {{"baseoa/zz-q3setup-demo.pk3", ReadFile(addon + "/baseoa/zz-q3setup-demo.pk3")},
                   {"baseoa/big.pk3", testing_support::Bytes(kBigSize, 7)}};
        fetched = {{kReadme, ReadFile(ServerFilesFolder() + "/q3setup-demo-readme.txt")},
                   {kMotd, ReadFile(ServerFilesFolder() + "/q3setup-demo-motd.txt")},
                   {"baseoa/dl.pk3", testing_support::Bytes(kDownloadSize, 5)}};
        oldGame = {{"baseoa/pak0.pk3", "stand-in for the game data\n"},
                   {"baseoa/q3setup-demo-old.cfg", "// old\n"},
                   {"baseoa/zz-q3setup-demo.pk3", "the version installed before\n"},
                   {"baseoa/big.pk3", testing_support::Bytes(1u << 20, 3)},
                   {"baseoa/dl.pk3", "an older download\n"}};
        // The program beside setup.ini under the name `setup`, as an add-on ships it.
        fs::create_symlink(Q3_SETUP_TEST, addon + "/setup");
        newGame = oldGame;
        newGame.erase("baseoa/q3setup-demo-old.cfg");
        for (const auto& group : {shipped, fetched})
            for (const auto& [path, bytes] : group)
                newGame[path] = bytes;
        Reset();
    }

    // The game folder with the old versions, the add-on folder as it ships; the start menu stays.
    void Reset() {
        // Emptied, not removed: the game folder may be a disk mounted there.
        for (const auto& e : fs::directory_iterator(game))
            fs::remove_all(e.path());
        for (const auto& [path, bytes] : oldGame)
            WriteFile(game + "/" + path, bytes);
        for (const auto& [path, bytes] : fetched)
            fs::remove(addon + "/" + path);
        for (const std::string& t : Temporaries(addon))
            fs::remove(addon + "/" + t);
        for (const auto& [path, bytes] : shipped)
            WriteFile(addon + "/" + path, bytes);
    }

    // The test build, unattended, installing into the game folder. With a tracer, the program
    // runs below it (its command line before the program's).
    ProgramRun Install(const std::string& pacing = "0", int killAfterMs = -1,
                       std::vector<std::string> more = {}, std::vector<std::string> tracer = {}) {
        std::vector<std::string> argv = tracer;
        argv.push_back("./setup");
        for (const std::string& o : TestBuildOptions())
            argv.push_back(o);
        argv.insert(argv.end(), {"--pacing", pacing, "--unattended", "--accept-licence", "--folder",
                                 game + "/"});
        argv.insert(argv.end(), more.begin(), more.end());
        testing_support::ProgramLaunch launch{argv, addon, {}, {"DISPLAY", "WAYLAND_DISPLAY"}};
        launch.timeoutSeconds = 60;
        launch.killAfterMs = killAfterMs;
        return testing_support::RunProgram(launch);
    }

    // The test build, unattended, removing the add-on from the game folder.
    ProgramRun Uninstall(int killAfterMs = -1) {
        std::vector<std::string> argv{"./setup"};
        for (const std::string& o : TestBuildOptions())
            argv.push_back(o);
        argv.insert(argv.end(), {"--uninstall", "--unattended", "--folder", game + "/"});
        testing_support::ProgramLaunch launch{argv, addon, {}, {"DISPLAY", "WAYLAND_DISPLAY"}};
        launch.timeoutSeconds = 60;
        launch.killAfterMs = killAfterMs;
        return testing_support::RunProgram(launch);
    }

    Files shipped;  // below the add-on folder as it ships
    Files fetched;  // what the servers supply, by its place below the game folder
    Files oldGame;  // the game folder before the install
    Files newGame;  // the game folder after it
    std::string menu = dir / "menu";
};

}  // namespace faults_test
