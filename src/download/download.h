// The download engine as the install worker sees it.
#pragma once

#include <cstdint>
#include <string>

#include "install/progress_line.h"

namespace inet {
class Session;
}

// The next server to try, shared by every download of a run; -1 once the list is used up.
extern int32_t g_currentServer;

// Result codes of G_DownloadRequiredFile.
constexpr int kDownloadOk = 0;
constexpr int kDownloadNoServer = 1;
constexpr int kDownloadLocalFailure = 5;
constexpr int kDownloadBroken = 6;

// Fetches a missing required file into the current directory. mask: bit 0 FTP, bit 1 HTTP.
int G_DownloadRequiredFile(int mask, const std::string& name, uint32_t expectedSize,
                           ProgressLine* item, ProgressLine* overall);
// true: the session, opened on first use (null when it cannot be); false: closes everything.
inet::Session* G_ManageInetSession(bool open);

// The ports the engine connects to: 21 and 80 in the product; tests and benchmarks point them
// at their own local servers.
void G_SetInternetPorts(uint16_t ftpPort, uint16_t httpPort);
uint16_t G_FtpPort();
uint16_t G_HttpPort();
// Back to the start of a run: server index 0, nothing open (tests run many installs in one process).
void G_ResetDownloadState();
