// The state of a run, in one place: everything a subsystem keeps from one call to the next while
// the installer runs, one struct per subsystem. The program makes one run per process; tests make
// many and put it all back with G_ResetRunState. Settings that tests and benchmarks choose (the
// waits on servers, the pacing) are not run state and survive a reset.
//
// Only the install worker touches the run state while it runs; the outcome of the run reaches the
// view as a value (ui::Outcome), never through this state.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/inet/inet.h"
#include "ui/wizard_view.h"

// Files move in blocks of this many bytes, locally and from servers.
constexpr unsigned kBlockSize = 4096;

// The folder check: the fixed drives among C: to J:, asked of the host once.
struct FolderCheckState {
    std::optional<std::vector<std::string>> fixedDrives;
};

// The copy moves data in pieces of this many bytes (a whole number of blocks); its progress still
// advances block by block.
constexpr unsigned kCopyPieceSize = 64 * kBlockSize;

// Local files: the block buffer, the piece buffer (G_PieceBuffer, made at its first use), the
// programs folder, looked up once, and the staged files moved into the game folder (by the name
// the script lists them with), whose removal from the current directory is done: for each, the
// length of a file whose folder moved whole and whose copy has not shown it yet, else -1.
struct LocalFileState {
    std::array<char, kBlockSize> block{};
    std::vector<char> piece;
    std::optional<std::string> programsFolder;
    std::map<std::string, int64_t> movedAway;
};

// The download engine: the internet session, the one FTP and one HTTP connection kept open for
// the next request to the same server (address, port and, for HTTP, whether it is HTTPS), the
// remote file each last opened, the next server to try and the block buffer of the transfers.
struct DownloadState {
    std::unique_ptr<inet::Session> session;
    std::unique_ptr<inet::FtpConnection> ftp;
    std::string ftpAddress;
    std::unique_ptr<inet::HttpConnection> http;
    std::string httpAddress;
    std::unique_ptr<inet::RemoteFile> ftpFile;
    std::unique_ptr<inet::HttpFile> httpFile;
    int32_t currentServer = 0;
    std::array<char, kBlockSize> block{};
    // The downloads land in the add-on folder, not in the game folder: the install puts each of
    // them on the disk before it takes a game file's place (the install worker says so).
    bool staged = false;

    // Closes the remote files, then the connections, then the session.
    void CloseAll();
};

// The progress lines: the one buffer every caption is formatted in.
struct ProgressState {
    char text[1024] = {};
};

// Why things failed (common/reports.h): the note of the step at hand and the reasons gathered for
// the outcome.
struct FailureState {
    std::string why;
    std::string message;
    std::vector<ui::FailureReason> reasons;
};

// The fixed pauses (common/pauses.h): what the run plans, and what they have held so far, in
// milliseconds before pacing.
struct PauseState {
    uint64_t plannedMs = 0;
    uint64_t madeMs = 0;       // the full lengths of the pauses made so far
    double spentUs = 0;        // what they held, in microseconds before pacing
    double mostOverrunUs = 0;  // the longest a sleep has overrun what it was asked, likewise
};

// The wizard: the presses of Next so far.
struct WizardState {
    int step = 0;
};

// What tests and benchmarks choose and a reset keeps: how long the download engine waits on a
// server (the program's bounds unless a test shortens them).
struct RunSettings {
    inet::Waits waits;
};

struct RunState {
    RunSettings settings;
    FolderCheckState folderCheck;
    LocalFileState files;
    DownloadState download;
    ProgressState progress;
    PauseState pauses;
    FailureState failures;
    WizardState wizard;
};

// The process's one run state; never destroyed, so a worker still running while the process
// ends finds it intact.
RunState& G_RunState();
// Closes whatever the last run left open and puts every subsystem back to its start; the
// settings stay.
void G_ResetRunState();

// Closes an internet object (idempotent) and lets it go.
template <class T>
void G_CloseAndRelease(std::unique_ptr<T>& object) {
    if (object) {
        object->Close();
        object.reset();
    }
}
