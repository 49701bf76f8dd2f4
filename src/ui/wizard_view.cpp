/*
 * Derives the download boxes' values and enabled states, and the wording of failures and notices,
 * purely from the arguments; no state is kept, so a view must store each returned choice before
 * asking which boxes are enabled.
 */
#include "ui/wizard_view.h"

#include "platform/host.h"

namespace ui {

Downloads InitialDownloads(const FolderScreen& screen) {
    return WithDownload(screen, screen.servers);
}

// With on true and only an FTP server listed this gives {true, true, false}; with on false all
// three are false.
Downloads WithDownload(const FolderScreen& screen, bool on) {
    return {on, on && screen.ftpServers, on && screen.httpServers};
}

Downloads AfterProtocolChange(const FolderScreen& screen, Downloads choice) {
    if (!choice.ftp && !choice.http)
        return WithDownload(screen, false);
    return choice;
}

bool DownloadBoxEnabled(const FolderScreen& screen) {
    return screen.servers;
}

bool FtpBoxEnabled(const FolderScreen& screen, const Downloads& choice) {
    // Clearing both protocols turns download off, which disables this box until download is on
    // again.
    return choice.download && screen.ftpServers;
}

bool HttpBoxEnabled(const FolderScreen& screen, const Downloads& choice) {
    return choice.download && screen.httpServers;
}

std::string ReasonLine(const FailureReason& reason) {
    std::string line = reason.what;
    if (!reason.file.empty())
        line += ": " + plat::DisplayPath(reason.file);
    // Without a file the place follows a colon instead of standing in brackets: "Copy failed:
    // folder: detail".
    if (!reason.place.empty())
        line += (reason.file.empty() ? ": " : " (") + plat::DisplayPath(reason.place) +
                (reason.file.empty() ? "" : ")");
    if (!reason.detail.empty())
        line += ": " + reason.detail;
    return line;
}

const char* NoticeCaption(Notice notice) {
    switch (notice) {
        case Notice::ScriptUnusable:
            return "Failure";
        case Notice::TextFileMissing:
        case Notice::LicenceRejected:
            return "Exiting";
        case Notice::FolderRefused:
            break;
    }
    // Also catches a value that has no case above.
    return "Alert";
}

bool NoticeIsError(Notice notice) {
    return notice != Notice::FolderRefused;
}

}  // namespace ui
