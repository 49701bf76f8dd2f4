// Fetching one missing required file: the server rotation, the temporary file, the block loop
// and the rename into place.
#include <algorithm>
#include <memory>
#include <string>

#include "common/open_file.h"
#include "common/paths.h"
#include "common/pauses.h"
#include "common/reports.h"
#include "common/run_state.h"
#include "download/download.h"
#include "files/digest_check.h"
#include "files/file_helpers.h"
#include "platform/host.h"
#include "platform/inet/inet.h"
#include "script/script.h"

int32_t& g_currentServer = G_RunState().download.currentServer;

namespace {

// Where a server line points for a file, as a person reads it: the protocol, the address and
// port, and the path; never the login.
std::string ServerPlace(uint8_t protocol, const std::string& address, uint16_t port,
                        const std::string& path) {
    const char* scheme = protocol == CServerList::kFtp     ? "ftp"
                         : protocol == CServerList::kHttps ? "https"
                                                           : "http";
    return std::string(scheme) + "://" + address + ":" + std::to_string(port) + "/" + path;
}

// One reason the file was not fetched: the note of the step that gave up, or the fallback when
// nothing more was noted.
void AddReason(const char* what, const std::string& name, const std::string& place,
               const std::string& fallback) {
    FailureNote note = G_TakeFailureNote();
    if (note.why.empty())
        note.why = fallback;
    G_AddFailureReason({what, name, place, note.Text()});
}

constexpr const char* kNotFetched = "Download failed";
// The servers are tried in turn for the whole run: one passed over for a file before is not
// asked again.
constexpr const char* kNoServerLeft =
    "no server of the protocols allowed is left to try (a server passed over for an earlier file "
    "is not asked again)";

}  // namespace

bool G_NextServer(int32_t& index, int mask, uint8_t& protocol, std::string& address,
                  std::string& path, std::string& fileName, std::string& user,
                  std::string& password, const std::string& fullName) {
    for (;;) {
        if (!g_files_inetpaths.GetAt(index, protocol, address, path, user, password)) {
            index = -1;
            return false;
        }
        if ((mask & CServerList::MaskBit(protocol)) != 0)
            break;
        ++index;
    }
    std::string directory;
    G_SplitDirectory(fullName, directory, fileName);
    path += directory;
    return true;
}

std::string G_TempDownloadName(const std::string& name) {
    return G_TempFileName(name);
}

std::unique_ptr<File> G_OpenTempDownload(const std::string& name) {
    std::string directory;
    std::string rest = name;
    while (G_SplitFirstComponent(directory, rest)) {
    }
    // G_CreateDirectories never creates the first component of its path (the root of an
    // absolute path). A relative directory gets ".\" in front, so that every one of its
    // folders is made: baseq3\maps\x.bsp needs baseq3 as well as baseq3\maps.
    if (!directory.empty())
        G_CreateDirectories(G_IsAbsolutePath(directory) ? directory : ".\\" + directory);
    return G_OpenFile(
        G_TempDownloadName(name).c_str(),
        File::modeCreate | File::modeReadWrite | File::typeBinary | File::modeTemporary,
        "G_OpenTempDownload");
}

bool G_CloseTransfer(std::unique_ptr<File> temp) {
    G_FileHandleFtp("", "", "", nullptr, nullptr, "", "");
    G_FileHandleHTTP("", "", "", nullptr, nullptr);
    if (!temp)
        return true;
    bool written = true;
    try {
        temp->Close();  // writes out the last buffered blocks
    } catch (const FileException& e) {
        G_ReportFileException(e, "G_CloseTransfer");
        written = false;
    }
    temp.reset();
    return written;
}

unsigned G_GetFileBlock(inet::RemoteFile& remote, File& temp, unsigned most) {
    // The internet block buffer, apart from the local copy's; one block transfer at a time.
    return G_MoveBlock(remote, temp, G_RunState().download.block, G_ReportInetException, most);
}

bool G_TransferEnded(inet::RemoteFile& remote) {
    char probe = 0;
    try {
        return remote.Read(&probe, 1) == 0;
    } catch (const InternetException& e) {
        G_ReportInetException(e, "G_GetFileBlock");
        return false;
    }
}

bool G_RenameDownload(const std::string& name) {
    try {
        File::Rename(G_TempDownloadName(name), name);  // replaces a file of that name
        return true;
    } catch (const FileException& e) {
        G_ReportFileException(e, "G_RenameDownload");
        return false;
    }
}

void G_RemoveTempDownload(const std::string& name) {
    plat::DeleteFile(G_TempDownloadName(name));
}

int G_DownloadRequiredFile(int mask, const std::string& name, uint64_t expectedSize,
                           ProgressLine* item, ProgressLine* overall, const std::string& digest) {
    item->Setup("", 1, 0);
    const std::string here = plat::CurrentDirectory();
    bool triedAny = false;
    if (g_currentServer == -1) {
        G_AddFailureReason({kNotFetched, name, "", kNoServerLeft});
        return kDownloadNoServer;
    }
    // Without an internet client (a Linux machine without libcurl) no server can be asked: one
    // reason says why, and no server is passed over for it.
    G_TakeFailureNote();
    if (G_ManageInetSession(true) == nullptr) {
        AddReason(kNotFetched, name, "", "the internet client could not be started");
        return kDownloadNoServer;
    }
    for (;;) {
        G_TakeFailureNote();  // what failed before this server is no reason of its own
        item->SetText("Retrieving server information ... ");
        uint8_t protocol = 0;
        std::string address, path, fileName, user, password;
        if (!G_NextServer(g_currentServer, mask, protocol, address, path, fileName, user, password,
                          name)) {
            if (!triedAny)
                G_AddFailureReason({kNotFetched, name, "", kNoServerLeft});
            return kDownloadNoServer;
        }
        triedAny = true;

        inet::RemoteFile* remote = nullptr;
        uint64_t remoteSize = 0;
        const uint16_t port = g_files_inetpaths.GetPort(g_currentServer);
        const std::string place = ServerPlace(protocol, address, port, path);
        if (protocol == CServerList::kFtp)
            remote =
                G_FileHandleFtp(address, path, fileName, &remoteSize, item, user, password, port);
        else
            remote = G_FileHandleHTTP(address, path, fileName, &remoteSize, item, port,
                                      protocol == CServerList::kHttps, user, password);
        if (remote == nullptr) {
            AddReason(kNotFetched, name, place, "the server could not be asked for the file");
            ++g_currentServer;
            continue;
        }

        std::unique_ptr<File> temp = G_OpenTempDownload(name);
        if (!temp) {
            AddReason(kNotFetched, name, here,
                      "its temporary file " + G_TempDownloadName(name) + " cannot be written");
            item->SetText("Local file-system failure ...");
            G_Pause(1000);
            return kDownloadLocalFailure;
        }
        if (remoteSize != 0 && remoteSize != expectedSize) {
            G_TakeFailureNote();
            G_AddFailureReason({kNotFetched, name, place,
                                "the server's file has " + std::to_string(remoteSize) +
                                    " bytes; the script lists " + std::to_string(expectedSize)});
            item->SetText("File size mismatch ...  Aborting!");
            G_Pause(1000);
            G_CloseTransfer(std::move(temp));
            G_RemoveTempDownload(name);
            ++g_currentServer;
            continue;
        }
        if (remoteSize == 0)
            remoteSize = expectedSize;

        item->SetText("Downloading %s", fileName.c_str());
        item->SetRangeAndPos(static_cast<int64_t>(expectedSize / 1024), 0);
        const int64_t overallStart = overall != nullptr ? overall->GetPos() : 0;

        // Each read asks for no more than the file still lacks, so the temporary file never
        // grows past its size.
        const uint64_t count = G_MoveBlocks(
            remoteSize,
            [&](uint64_t missing) {
                return G_GetFileBlock(
                    *remote, *temp, static_cast<unsigned>(std::min<uint64_t>(missing, kBlockSize)));
            },
            [&](uint64_t moved) {
                item->SetPos(static_cast<int64_t>(moved / 1024));
                // The counts are 64 bits wide, so the captions stay right past 4 GiB.
                if (remoteSize > 4096)
                    item->SetText("Downloading %s - %lldk of %lldk", fileName.c_str(),
                                  static_cast<long long>(moved / 1024),
                                  static_cast<long long>(remoteSize / 1024));
                else
                    item->SetText("Downloading %s - %lld of %lld bytes", fileName.c_str(),
                                  static_cast<long long>(moved),
                                  static_cast<long long>(remoteSize));
                if (overall != nullptr)
                    overall->SetPos(overallStart + static_cast<int64_t>(moved / 1024));
            });

        // Complete means exactly the size the file must have, and a transfer that ends there: a
        // server without a length may send more, and is read one byte past the size to notice.
        const bool whole = count == remoteSize && G_TransferEnded(*remote);
        G_Pause(250);
        const bool written = G_CloseTransfer(std::move(temp));
        // Blocks that never reached the disk leave the file short as surely as a broken
        // transfer does. What a failed download left is never installed, nor kept.
        if (!whole || !written) {
            if (!written)
                AddReason("Download broke off", name, here, "the file could not be written");
            else
                AddReason(
                    "Download broke off", name, place,
                    std::to_string(count) + " of " + std::to_string(remoteSize) + " bytes arrived");
            G_RemoveTempDownload(name);
            return kDownloadBroken;
        }
        // A file pinned by its digest must arrive with it; another is deleted before the
        // rename, and the next server tried, as for a size mismatch.
        if (!digest.empty() && !G_FileHasDigest(G_TempDownloadName(name), digest, item)) {
            AddReason(kNotFetched, name, place,
                      "what arrived is not the file the script pins by its SHA-256");
            item->SetText("File digest mismatch ...  Aborting!");
            G_Pause(1000);
            G_RemoveTempDownload(name);
            ++g_currentServer;
            continue;
        }
        // Code 0 promises the file is in place; a rename that failed is a failure of the local
        // file system.
        if (!G_RenameDownload(name)) {
            AddReason(kNotFetched, name, here, "the download could not take its name");
            G_RemoveTempDownload(name);
            return kDownloadLocalFailure;
        }
        return kDownloadOk;
    }
}
