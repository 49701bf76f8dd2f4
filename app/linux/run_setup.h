// The Linux program's body, shared by `setup` and its test build: reads the options, picks the
// view (the Qt dialog, the terminal, or an unattended run) and runs the wizard on it.
#pragma once

namespace q3app {

// The exit codes of the Linux program. The wizard itself ends with 0 or 1 (the text file of
// screen 2 is missing); an unattended run tells every way out apart.
namespace exit_code {
constexpr int kInstalled = 0;
constexpr int kTextFileMissing = 1;
constexpr int kUsage = 2;  // an unknown option, or no way to run without --unattended
constexpr int kScriptUnusable = 3;
constexpr int kLicenceNotAccepted = 4;
constexpr int kFolderRefused = 5;
constexpr int kDownloadFailed = 6;
constexpr int kDownloadBroken = 7;
constexpr int kCopyFailed = 8;  // also: a removal could not remove or put back a file
// 9: the self-extracting .sh could not unpack itself (app/linux/selfextract.sh).
constexpr int kNothingToRemove = 10;
constexpr int kRemovedChangesKept = 11;
constexpr int kInterrupted = 130;
}  // namespace exit_code

// Runs the program with its command line; the script is found from argv[0] alone. Returns the
// exit code when it returns at all (the wizard ends the process from inside).
int RunSetup(int argc, char** argv);

}  // namespace q3app
