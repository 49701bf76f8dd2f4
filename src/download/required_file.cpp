// Fetching one missing required file: the server rotation, the temporary file, the block loop
// and the rename into place.
#include <algorithm>
#include <array>
#include <exception>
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
#include "platform/digest.h"
#include "platform/host.h"
#include "platform/in_flight.h"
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
constexpr const char* kBrokeOff = "Download broke off";

// A transfer that broke after bytes had arrived is asked for again from the bytes kept, on the
// same server up to kResumesPerServer times in a row (a resume that brings kResumeProgress bytes
// or more starts the count anew), kResumeBackOffMs times the attempt's number apart; then on the
// next servers, from the same count.
constexpr int kResumesPerServer = 3;
constexpr unsigned kResumeBackOffMs = 500;
constexpr uint64_t kResumeProgress = 1024 * 1024;

// Opens the temporary file that holds the first kept bytes of the download, positioned at its
// end, without emptying it; null when it cannot be, or holds another count.
std::unique_ptr<File> OpenKeptDownload(const std::string& name, uint64_t kept, bool deferFlush) {
    std::unique_ptr<File> file =
        G_OpenFile(G_TempDownloadName(name).c_str(),
                   File::modeReadWrite | File::typeBinary | File::modeTemporary |
                       (deferFlush ? File::modeDeferredFlush : 0),
                   "G_OpenTempDownload");
    if (!file)
        return nullptr;
    try {
        if (file->Seek(0, File::end) == kept)
            return file;
    } catch (const FileException& e) {
        G_ReportFileException(e, "G_OpenTempDownload");
    }
    file->Abort();
    return nullptr;
}

// The SHA-256 of a pinned download, taken as its bytes are written, so that the file is never
// read back for it. Without a hash object from the system's library the file is read back once
// it is whole, as before.
class DownloadDigest {
  public:
    explicit DownloadDigest(const std::string& digest) : m_digest(G_AsciiLower(digest)) {
        Restart();
    }
    bool Pinned() const { return !m_digest.empty(); }
    // Forgets every byte: the file starts anew.
    void Restart() {
        m_hash.reset();
        m_hashed = 0;
        if (!Pinned())
            return;
        try {
            m_hash = std::make_unique<plat::Sha256>();
        } catch (const std::exception&) {
            m_hash.reset();  // read back at the end instead
        }
    }
    void Add(const void* data, unsigned count) {
        if (m_hash)
            m_hash->Update(data, count);
        m_hashed += count;
    }
    // The kept bytes of an earlier run, read once from the open file (which is left at its
    // end) unless they have been hashed as they arrived; false when they cannot be read.
    bool TakeKept(File& file, uint64_t kept) {
        if (!m_hash || m_hashed == kept)
            return true;
        Restart();
        std::array<char, kBlockSize>& block = G_RunState().download.block;
        try {
            file.Seek(0, File::begin);
            while (m_hashed < kept) {
                const unsigned n = file.Read(block.data(), static_cast<unsigned>(std::min<uint64_t>(
                                                               kept - m_hashed, kBlockSize)));
                if (n == 0)
                    return false;
                Add(block.data(), n);
            }
            return file.Seek(0, File::end) == kept;
        } catch (const FileException& e) {
            G_ReportFileException(e, "G_OpenTempDownload");
            return false;
        }
    }
    // True when the whole file at path has the pinned digest (always, when none is pinned).
    bool Holds(const std::string& path, ProgressLine* line) {
        if (!Pinned())
            return true;
        if (!m_hash)
            return G_FileHasDigest(path, m_digest, line);
        const std::string hex = G_DigestHex(m_hash->Final());
        m_hash.reset();
        return hex == m_digest;
    }

  private:
    std::string m_digest;
    std::unique_ptr<plat::Sha256> m_hash;
    uint64_t m_hashed = 0;
};

// The bytes a pinned file's temporary file kept from an earlier run that broke off: resumed
// from. 0 when there is none, it is empty, or as long as the file or longer (then it is fetched
// from the start).
uint64_t KeptFromEarlierRun(const std::string& name, uint64_t expectedSize,
                            const std::string& digest) {
    const std::string temp = G_TempDownloadName(name);
    if (digest.empty() || !plat::FileExists(temp) || plat::DirectoryExists(temp))
        return 0;
    const int64_t length = G_GetFileLengthByName(temp);
    return length > 0 && static_cast<uint64_t>(length) < expectedSize
               ? static_cast<uint64_t>(length)
               : 0;
}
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

std::unique_ptr<File> G_OpenTempDownload(const std::string& name, bool deferFlush) {
    std::string directory;
    std::string rest = name;
    while (G_SplitFirstComponent(directory, rest)) {
    }
    // G_CreateDirectories never creates the first component of its path (the root of an
    // absolute path). A relative directory gets ".\" in front, so that every one of its
    // folders is made: baseq3\maps\x.bsp needs baseq3 as well as baseq3\maps.
    if (!directory.empty())
        G_CreateDirectories(G_IsAbsolutePath(directory) ? directory : ".\\" + directory);
    return G_OpenFile(G_TempDownloadName(name).c_str(),
                      File::modeCreate | File::modeReadWrite | File::typeBinary |
                          File::modeTemporary | (deferFlush ? File::modeDeferredFlush : 0),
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

bool G_RenameDownload(const std::string& name, bool deferFlush) {
    try {
        // Replaces a file of that name.
        File::Rename(G_TempDownloadName(name), name,
                     deferFlush ? File::FolderFlush::Later : File::FolderFlush::Now);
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
    const int64_t overallStart = overall != nullptr ? overall->GetPos() : 0;
    // A pinned file staged for the install does not wait for the disk here: the install puts it
    // there before it takes a game file's place, and a run after a power cut checks its digest
    // again. Any other download reaches the disk before it takes its name.
    const bool deferFlush = !digest.empty() && G_RunState().download.staged;
    // The bytes of the file kept in its temporary file: from an earlier attempt of this call, or
    // (a pinned file only, whose digest proves the whole) from an earlier run.
    uint64_t kept = KeptFromEarlierRun(name, expectedSize, digest);
    DownloadDigest sum(digest);
    bool resumed = false;       // some of the bytes kept came from an earlier attempt or run
    bool fetchedAgain = false;  // a resumed file that failed its digest was fetched from the start
    int32_t brokeOn = -1;       // the server whose transfer broke last
    int32_t firstBreak = -1;    // the server whose transfer broke first: code 6 leaves it current
    std::string brokeAt;        // the place of the last break and what of the file had arrived
    uint64_t brokeCount = 0;
    std::string brokeMessage;  // the client's message of the last break
    int resumes = 0;           // resumes on brokeOn since the last one that moved much
    std::string validator;     // of the response the kept bytes came from, on brokeOn

    // The end of a download that broke off for good: a pinned file keeps what arrived for the
    // next run; any other partial file is deleted, as it could never be told apart from another.
    auto brokeOff = [&](const std::string& place, const std::string& why, bool whole = false) {
        if (whole)
            G_AddFailureReason({kBrokeOff, name, place, why});
        else
            AddReason(kBrokeOff, name, place, why);
        if (firstBreak >= 0)
            g_currentServer = firstBreak;
        if (!digest.empty() && kept > 0 && kept < expectedSize)
            plat::in_flight::Gone(plat::NativePath(G_TempDownloadName(name)));
        else
            G_RemoveTempDownload(name);
        return kDownloadBroken;
    };

    for (;;) {
        G_TakeFailureNote();  // what failed before this server is no reason of its own
        item->SetText("Retrieving server information ... ");
        uint8_t protocol = 0;
        std::string address, path, fileName, user, password;
        if (!G_NextServer(g_currentServer, mask, protocol, address, path, fileName, user, password,
                          name)) {
            if (firstBreak >= 0) {
                G_TakeFailureNote();
                const FailureNote why{std::to_string(brokeCount) + " of " +
                                          std::to_string(expectedSize) +
                                          " bytes arrived; no server finished it",
                                      brokeMessage};
                return brokeOff(brokeAt, why.Text(), true);
            }
            if (!triedAny)
                G_AddFailureReason({kNotFetched, name, "", kNoServerLeft});
            if (kept > 0 && !digest.empty())
                plat::in_flight::Gone(plat::NativePath(G_TempDownloadName(name)));
            return kDownloadNoServer;
        }
        triedAny = true;
        const bool sameServer = g_currentServer == brokeOn;
        // Passes the server over for the rest of the run (or asks it once more, after a pause,
        // when its transfer broke and it has resumes left).
        auto nextTry = [&] {
            if (sameServer && resumes < kResumesPerServer) {
                ++resumes;
                G_BackOff(kResumeBackOffMs * static_cast<unsigned>(resumes));
                return;
            }
            ++g_currentServer;
        };

        inet::RemoteFile* remote = nullptr;
        uint64_t remoteSize = 0;
        const uint16_t port = g_files_inetpaths.GetPort(g_currentServer);
        const std::string place = ServerPlace(protocol, address, port, path);
        HttpResume range;
        range.offset = kept;
        if (sameServer)
            range.validator = validator;  // another server's validator means nothing here
        bool fromKept = kept > 0;
        if (protocol == CServerList::kFtp) {
            remote = G_FileHandleFtp(address, path, fileName, &remoteSize, item, user, password,
                                     port, kept);
        } else {
            remote = G_FileHandleHTTP(address, path, fileName, &remoteSize, item, port,
                                      protocol == CServerList::kHttps, user, password, &range);
            fromKept = fromKept && range.partial;
        }
        if (remote == nullptr) {
            AddReason(kNotFetched, name, place, "the server could not be asked for the file");
            nextTry();
            continue;
        }

        // A server that sends the whole file for a request of the rest is read from the start;
        // one whose file has another size leaves the kept bytes as they are.
        const bool mismatch = remoteSize != 0 && remoteSize != expectedSize;
        std::unique_ptr<File> temp;
        if (!mismatch || kept == 0) {
            temp = fromKept ? OpenKeptDownload(name, kept, deferFlush)
                            : G_OpenTempDownload(name, deferFlush);
            if (temp && fromKept && !sum.TakeKept(*temp, kept)) {
                temp->Abort();
                temp.reset();
            }
            if (!temp) {
                AddReason(kNotFetched, name, here,
                          "its temporary file " + G_TempDownloadName(name) + " cannot be written");
                item->SetText("Local file-system failure ...");
                G_Pause(1000);
                return kDownloadLocalFailure;
            }
        }
        if (mismatch) {
            G_TakeFailureNote();
            G_AddFailureReason({kNotFetched, name, place,
                                "the server's file has " + std::to_string(remoteSize) +
                                    " bytes; the script lists " + std::to_string(expectedSize)});
            item->SetText("File size mismatch ...  Aborting!");
            G_Pause(1000);
            G_CloseTransfer(std::move(temp));
            if (kept == 0)
                G_RemoveTempDownload(name);
            ++g_currentServer;
            continue;
        }
        if (!fromKept) {
            kept = 0;
            sum.Restart();
        }
        resumed = resumed || fromKept;
        if (remoteSize == 0)
            remoteSize = expectedSize;

        item->SetText("Downloading %s", fileName.c_str());
        item->SetRangeAndPos(static_cast<int64_t>(expectedSize / 1024),
                             static_cast<int64_t>(kept / 1024));
        if (overall != nullptr)
            overall->SetPos(overallStart + static_cast<int64_t>(kept / 1024));

        // Each read asks for no more than the file still lacks, so the temporary file never
        // grows past its size.
        const uint64_t start = kept;
        bool writeFailed = false;
        const uint64_t moved = G_MoveBlocks(
            remoteSize - start,
            [&](uint64_t missing) {
                // G_GetFileBlock's move, told apart: a block that cannot be written ends the
                // download, one that cannot be read is resumed.
                std::array<char, kBlockSize>& block = G_RunState().download.block;
                unsigned n = 0;
                try {
                    n = remote->Read(block.data(), static_cast<unsigned>(
                                                       std::min<uint64_t>(missing, kBlockSize)));
                } catch (const InternetException& e) {
                    G_ReportInetException(e, "G_GetFileBlock");
                    return 0u;
                }
                if (n != 0 && !G_WriteFileBlock(*temp, block.data(), n)) {
                    writeFailed = true;
                    return 0u;
                }
                sum.Add(block.data(), n);
                return n;
            },
            [&](uint64_t count) {
                const uint64_t have = start + count;
                item->SetPos(static_cast<int64_t>(have / 1024));
                // The counts are 64 bits wide, so the captions stay right past 4 GiB.
                if (remoteSize > 4096)
                    item->SetText("Downloading %s - %lldk of %lldk", fileName.c_str(),
                                  static_cast<long long>(have / 1024),
                                  static_cast<long long>(remoteSize / 1024));
                else
                    item->SetText("Downloading %s - %lld of %lld bytes", fileName.c_str(),
                                  static_cast<long long>(have), static_cast<long long>(remoteSize));
                if (overall != nullptr)
                    overall->SetPos(overallStart + static_cast<int64_t>(have / 1024));
            });
        const uint64_t count = start + moved;

        // Complete means exactly the size the file must have, and a transfer that ends there: a
        // server without a length may send more, and is read one byte past the size to notice.
        const bool whole = count == remoteSize && G_TransferEnded(*remote);
        G_Pause(250);
        const bool written = G_CloseTransfer(std::move(temp));
        // Blocks that never reached the disk leave the file short as surely as a broken
        // transfer does. What a failed download left is never installed.
        if (!written || writeFailed) {
            kept = 0;
            return brokeOff(here, "the file could not be written");
        }
        if (!whole) {
            kept = count;
            // A transfer that broke short after bytes had arrived is resumed from them; one that
            // ran past the size, or brought nothing at all, ends the download as before.
            if (count == 0 || count >= remoteSize)
                return brokeOff(place, std::to_string(count) + " of " + std::to_string(remoteSize) +
                                           " bytes arrived");
            // The break's own message (the client's words) goes with the reason should no
            // server finish the file.
            brokeMessage = G_TakeFailureNote().message;
            if (!sameServer || moved >= kResumeProgress)
                resumes = 0;
            brokeOn = g_currentServer;
            if (firstBreak < 0)
                firstBreak = g_currentServer;
            brokeAt = place;
            brokeCount = count;
            validator = protocol == CServerList::kFtp ? std::string() : range.answerValidator;
            if (resumes < kResumesPerServer) {
                ++resumes;
                G_BackOff(kResumeBackOffMs * static_cast<unsigned>(resumes));
            } else {
                ++g_currentServer;
            }
            continue;
        }
        // A file pinned by its digest must arrive with it; another is deleted before the
        // rename, and the next server tried, as for a size mismatch. A resumed one is fetched
        // once more from the start first: the kept bytes may be what was wrong.
        if (!sum.Holds(G_TempDownloadName(name), item)) {
            AddReason(kNotFetched, name, place,
                      "what arrived is not the file the script pins by its SHA-256");
            item->SetText("File digest mismatch ...  Aborting!");
            G_Pause(1000);
            G_RemoveTempDownload(name);
            kept = 0;
            sum.Restart();
            if (resumed && !fetchedAgain) {
                fetchedAgain = true;
                resumed = false;
                continue;
            }
            ++g_currentServer;
            continue;
        }
        // Code 0 promises the file is in place; a rename that failed is a failure of the local
        // file system.
        if (!G_RenameDownload(name, deferFlush)) {
            AddReason(kNotFetched, name, here, "the download could not take its name");
            G_RemoveTempDownload(name);
            return kDownloadLocalFailure;
        }
        return kDownloadOk;
    }
}
