#include "files/copy_remove.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/open_file.h"
#include "common/pauses.h"
#include "common/reports.h"
#include "files/digest_check.h"
#include "files/file_helpers.h"
#include "files/install_record.h"
#include "platform/digest.h"
#include "platform/host.h"
#include "platform/raw_file.h"

namespace {

// Closes a file that only was read; nothing of it can be lost.
void Release(std::unique_ptr<File>& file) {
    if (file)
        file->Abort();
    file.reset();
}

// True when an existing destination may be replaced: it is a file that this program can open for
// writing and that no one holds open. A destination that does not exist yet is fine too.
bool DestinationReplaceable(const std::string& destination) {
    if (!plat::FileExists(destination))
        return true;
    std::unique_ptr<File> probe =
        G_OpenFile(destination.c_str(), File::modeWrite | File::typeBinary);
    if (!probe)
        return false;
    probe->Abort();
    return true;
}

// Moves up to one piece of the copy (no more than missing bytes), adding it to the hash when there
// is one; the bytes moved, 0 at the end or on failure (reported as a failed block). Without a
// target the piece is only read, for the hash. Without a hash the kernel copies the piece where
// the host can (inKernel says whether to try; it is cleared when the host cannot).
unsigned MovePiece(File& source, File* target, int64_t missing, plat::Sha256* hash,
                   bool& inKernel) {
    std::vector<char>& piece = G_PieceBuffer();
    const unsigned most =
        static_cast<unsigned>(std::min<int64_t>(missing, static_cast<int64_t>(piece.size())));
    if (inKernel && hash == nullptr && target != nullptr) {
        try {
            unsigned copied = 0;
            if (File::CopyRange(source, *target, most, copied))
                return copied;
        } catch (const FileException& e) {
            G_ReportFileException(e, "G_WriteFileBlock");
            return 0;
        }
        inKernel = false;
    }
    unsigned count;
    try {
        count = source.Read(piece.data(), most);
    } catch (const FileException& e) {
        G_ReportFileException(e, "G_GetFileBlock");
        return 0;
    }
    if (target != nullptr && !G_WriteFileBlock(*target, piece.data(), count))
        return 0;
    if (hash != nullptr)
        hash->Update(piece.data(), count);
    return count;
}

// The folder that holds path ("." for a bare name).
std::string FolderOf(const std::string& path) {
    const size_t lastSep = G_FindLastSeparator(path);
    return lastSep == std::string::npos ? "." : path.substr(0, lastSep);
}

// path with '/' for either separator, which name the same folders.
std::string SlashPath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace

bool G_CheckRequiredFile(const std::string& name, int64_t expectedSize, std::string installFolder) {
    std::unique_ptr<File> file = G_OpenFile(name.c_str(), File::modeRead);
    if (!file && !installFolder.empty()) {
        file = G_OpenFile(G_JoinPath(installFolder, name).c_str(), File::modeRead);
    }
    if (!file)
        return false;
    int64_t length = G_GetFileLegnth(*file);
    Release(file);
    return length == expectedSize;
}

bool G_CopyFile(const std::string& installFolder, const std::string& name, ProgressLine* item,
                ProgressLine* overall) {
    CopyBatch one(installFolder, item, overall);
    return one.Copy(name) && one.Commit();
}

CopyBatch::CopyBatch(std::string installFolder, ProgressLine* item, ProgressLine* overall,
                     InstallRecord* record, Staged staged)
    : m_folder(std::move(installFolder)),
      m_item(item),
      m_overall(overall),
      m_record(record),
      // Installed in place, the staged files are the installed ones: they are copied over
      // themselves as before, never moved onto themselves.
      m_moves(staged == Staged::Move && !plat::SameDirectory(plat::CurrentDirectory(), m_folder)) {}

CopyBatch::~CopyBatch() {
    DeletePending();
}

bool CopyBatch::Full() const {
    return m_pendingCopies >= kMostFiles || m_pendingBytes >= kMostBytes ||
           m_pending.size() >= kMostMoves;
}

// A folder is known by its exact path: another case of its letters may name another folder.
// A destination's name is compared in lower case, which names one file on every host.
bool CopyBatch::NothingAt(const std::string& destination) const {
    const std::string path = SlashPath(destination);
    const size_t sep = path.rfind('/');
    return sep != std::string::npos && m_newFolders.count(path.substr(0, sep)) != 0 &&
           m_putInNew.count(std::hash<std::string>{}(G_AsciiLower(path))) == 0;
}

bool CopyBatch::TakeNothingAt(const std::string& destination) {
    if (!NothingAt(destination))
        return false;
    m_putInNew.insert(std::hash<std::string>{}(G_AsciiLower(SlashPath(destination))));
    return true;
}

// The file is looked at each time; its folders once a batch, since the files of one folder
// follow each other. A folder that changes in the meantime makes a rename fail, and the file is
// copied after all (Place).
bool CopyBatch::CanMove(const std::string& name, const std::string& toFolder) {
    const auto folder = [&](const std::string& path, bool leaving) {
        const auto [at, added] = m_moveFolders.try_emplace((leaving ? "<" : ">") + path);
        if (added)
            at->second = File::MovableFolder(path, leaving);
        return at->second;
    };
    const std::optional<uint64_t> file = File::MovableFile(name);
    return file && folder(FolderOf(name), true) && folder(toFolder, false) == file;
}

std::vector<bool> CopyBatch::MoveWholeFolders(const Listed& listed) {
    const std::vector<std::string>& names = listed.names;
    std::vector<bool> moved(names.size(), false);
    if (!m_moves)
        return moved;
    // The listed files of each folder, by the folder's path with '/' for either separator.
    std::map<std::string, std::vector<size_t>> folders;
    for (size_t i = 0; i < names.size(); ++i) {
        const size_t sep = G_FindLastSeparator(names[i]);
        if (sep != std::string::npos && sep > 0)
            folders[SlashPath(names[i].substr(0, sep))].push_back(i);
    }
    for (const auto& [folder, files] : folders)
        if (MoveWholeFolder(folder, listed, files))
            for (size_t i : files)
                moved[i] = true;
    return moved;
}

// Nothing of the game folder changes before every check has passed; the record's entries and the
// files' data are on the disk before the rename, as for a batch of moves. A folder that holds
// anything else (an unlisted file, a folder, a temporary file), a file held open or of a second
// name, or a folder on another file system stays, and its files go one by one.
bool CopyBatch::MoveWholeFolder(const std::string& folder, const Listed& listed,
                                const std::vector<size_t>& files) {
    const std::vector<std::string>& names = listed.names;
    const std::vector<std::string>& digests = listed.digests;
    const std::string destination = G_JoinPath(m_folder, folder);
    if (plat::FileExists(destination))
        return false;
    // Files read for their digests are read unseen here: a folder of much to read goes file by
    // file, each with its progress.
    int64_t unseen = 0;
    for (size_t i : files)
        if (m_record != nullptr && digests[i].empty())
            unseen += std::max<int64_t>(listed.sizes[i], 0);
    if (unseen > kMostBytes)
        return false;
    // The folder's entries are the listed files' names, each once (in any case of its letters:
    // where two names differ only in case, the folder stays).
    std::set<std::string> leaves;
    for (size_t i : files)
        leaves.insert(G_AsciiLower(G_StripPath(names[i])));
    const std::vector<std::string> entries = plat::FolderEntries(folder);
    if (entries.size() != leaves.size() ||
        std::any_of(entries.begin(), entries.end(),
                    [&](const std::string& e) { return leaves.count(G_AsciiLower(e)) == 0; }))
        return false;
    const std::string parent = FolderOf(destination);
    G_CreateDirectories(parent);
    const std::optional<uint64_t> volume = File::MovableFolder(parent, false);
    if (!volume || File::MovableFolder(folder, true) != volume ||
        File::MovableFolder(FolderOf(folder), true) != volume)
        return false;

    // Each file is opened as a copy opens it (a file held open elsewhere keeps the folder) and
    // read for the record's digest where no verified pin gives it. The files' data and their
    // entries reach the disk in batches of kMostMoves, as moves one by one would.
    std::vector<std::pair<size_t, int64_t>> moving;  // each file once: its index and length
    std::vector<std::string> unflushed;
    const auto flush = [&] {
        File::FlushToDisk(unflushed);
        unflushed.clear();
        return m_record == nullptr || m_record->Flush();
    };
    try {
        for (size_t i : files) {
            const std::string& name = names[i];
            if (leaves.erase(G_AsciiLower(G_StripPath(name))) == 0)
                continue;  // listed twice: one file
            if (File::MovableFile(name) != volume)
                return false;
            std::unique_ptr<File> source =
                G_OpenFile(name.c_str(), File::modeRead | File::typeBinary);
            if (!source)
                return false;
            const int64_t length = G_GetFileLegnth(*source);
            std::optional<plat::Sha256> hash;
            if (m_record != nullptr && digests[i].empty())
                hash.emplace();
            bool inKernel = false;
            const int64_t read =
                !hash ? length
                      : G_MoveBlocks(
                            length,
                            [&](int64_t missing) {
                                return MovePiece(*source, nullptr, missing, &*hash, inKernel);
                            },
                            [](int64_t) {});
            Release(source);
            if (read < length)
                return false;
            if (m_record != nullptr &&
                !m_record->BeforePut(name, length,
                                     hash ? G_DigestHex(hash->Final()) : G_AsciiLower(digests[i]),
                                     true))
                return false;
            moving.emplace_back(i, length);
            unflushed.push_back(name);
            if (unflushed.size() >= kMostMoves && !flush())
                return false;
        }
        if ((!unflushed.empty() && !flush()) ||
            !File::MoveFolder(folder, destination, File::FolderFlush::Later))
            return false;
    } catch (const FileException& e) {
        G_ReportFileException(e, "G_CopyFile");
        return false;
    }
    // Its new name reaches the disk with the next Commit, which fails when it cannot.
    if (std::find(m_movedInto.begin(), m_movedInto.end(), parent) == m_movedInto.end())
        m_movedInto.push_back(parent);
    for (const auto& [i, length] : moving)
        G_RunState().files.movedAway[names[i]] = length;
    return true;
}

// A stale temporary file of an earlier run is emptied and written anew (or deleted, when the
// file is moved). A file listed twice (in any case of its letters, which name one file on
// Windows) has its pending copy committed before it is copied again, so that no two pending
// copies share a temporary file; a file already moved into place is not looked for again.
bool CopyBatch::Copy(const std::string& name, const std::string& verifiedDigest) {
    G_TakeFailureNote();  // what failed before this copy is no reason of its own
    const std::string destination = G_JoinPath(m_folder, name);
    // Files of one folder follow each other in most scripts: their folder is made once.
    const size_t lastSep = G_FindLastSeparator(destination);
    if (lastSep != std::string::npos && destination.compare(0, lastSep, m_madeFolder) != 0) {
        m_madeFolder = destination.substr(0, lastSep);
        if (G_CreateDirectories(m_madeFolder))
            m_newFolders.insert(SlashPath(m_madeFolder));
    }
    // A destination in a folder made just now is not looked for: an add-on's own folders take
    // each of their files without a look at the disk.
    const bool replacesNothing = TakeNothingAt(destination);
    const std::string temporary = G_TempFileName(destination);
    const std::string key = G_AsciiLower(temporary);
    if (m_pendingKeys.count(key) != 0 && !Commit())
        return false;

    const int64_t base = m_overall->GetPos();
    const auto showWhole = [&](int64_t length) {
        m_item->SetPos(length / 1024);
        m_overall->SetPos(base + length / 4096);
        m_item->SetRangeAndPos(1, 1);
        G_Pause(250);
    };
    // A file in place already (its folder moved whole, or a line before this one moved it) is
    // shown as a move shows it.
    auto& movedAway = G_RunState().files.movedAway;
    if (const auto moved = movedAway.find(name);
        m_moves && moved != movedAway.end() && (moved->second >= 0 || !plat::FileExists(name))) {
        const int64_t length =
            moved->second >= 0 ? moved->second : G_GetFileLengthByName(destination);
        moved->second = -1;  // the folder's length is shown once
        m_item->Setup("", length / 1024, 0);
        m_item->SetText("Copying %s", G_StripPath(name).c_str());
        showWhole(length);
        return true;
    }

    std::unique_ptr<File> source = G_OpenFile(name.c_str(), File::modeRead | File::typeBinary);
    if (!source) {
        G_NoteFailure("the add-on's copy cannot be read");
        return false;
    }
    const int64_t length = G_GetFileLegnth(*source);

    m_item->Setup("", length / 1024, 0);
    m_item->SetText("Copying %s", G_StripPath(name).c_str());

    if (!replacesNothing && !DestinationReplaceable(destination)) {
        G_NoteFailure("the file in its place cannot be replaced");
        Release(source);
        return false;
    }
    const bool move = m_moves && CanMove(name, FolderOf(destination));
    std::unique_ptr<File> target;
    if (move) {
        // A cut-off copy of an earlier run has nothing to give a move.
        if (!replacesNothing && plat::FileExists(temporary) && !plat::IsFileHeld(temporary))
            plat::DeleteFile(temporary);
    } else {
        target =
            G_OpenFile(temporary.c_str(), File::modeCreate | File::modeWrite | File::typeBinary |
                                              File::modeTemporary | File::modeDeferredFlush);
        if (!target) {
            G_NoteFailure("its temporary file cannot be written beside its place");
            Release(source);
            return false;
        }
    }

    // The record notes the new file's digest: the one the caller checked, else read as the bytes
    // pass (a moved file is read for it, nothing written).
    std::optional<plat::Sha256> hash;
    if (m_record != nullptr && verifiedDigest.empty())
        hash.emplace();
    int64_t count = length;
    if (!move || hash) {
        // The data moves in pieces of many blocks; the lines still show every block of 4096
        // bytes, as a copy block by block would.
        int64_t shown = 0;
        bool inKernel = true;
        count = G_MoveBlocks(
            length,
            [&](int64_t missing) {
                return MovePiece(*source, target.get(), missing, hash ? &*hash : nullptr, inKernel);
            },
            [&](int64_t moved) {
                while (shown < moved) {
                    shown = std::min<int64_t>(shown + kBlockSize, moved);
                    m_item->SetPos(shown / 1024);
                    m_overall->SetPos(base + shown / 4096);
                }
            });
    }

    Release(source);
    bool whole = count >= length;
    if (target) {
        try {
            target->Close();  // writes out what the file layer still buffers
        } catch (const FileException& e) {
            G_ReportFileException(e, "G_CopyFile");
            whole = false;
        }
        target.reset();
    }
    if (!whole) {
        G_NoteFailure(move ? "the add-on's copy cannot be read"
                           : "the copy could not be written whole");
        if (!move)
            plat::DeleteFile(temporary);
        return false;
    }
    const std::string digest = hash                  ? G_DigestHex(hash->Final())
                               : m_record != nullptr ? G_AsciiLower(verifiedDigest)
                                                     : "";
    Pending pending{name, move, temporary, destination, length, digest, replacesNothing};
    m_pending.push_back(std::move(pending));
    m_pendingKeys.insert(key);
    if (!move) {
        m_pendingBytes += length;
        ++m_pendingCopies;
    }

    if (move)
        showWhole(length);
    else {
        m_item->SetRangeAndPos(1, 1);
        G_Pause(250);
    }
    return true;
}

bool CopyBatch::Commit() {
    if (m_pending.empty() && m_movedInto.empty())
        return true;
    // The folders that whole folders moved into are flushed with the next batch's.
    std::vector<std::string> flushed, folders = m_movedInto;
    for (const Pending& p : m_pending) {
        // A staged file to be moved reaches the disk where it is, with the copies.
        flushed.push_back(p.move ? p.name : p.temporary);
        const std::string folder = FolderOf(p.destination);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    // Once on the disk, each copy takes its destination's place; a failed rename keeps the copies
    // before it in place and deletes the rest.
    size_t placed = 0;
    try {
        File::FlushToDisk(flushed);
        // The old files are kept and the new ones noted before any of them takes its place.
        if (m_record != nullptr && !m_pending.empty() && !RecordPending()) {
            DeletePending();
            return false;
        }
        for (; placed < m_pending.size(); ++placed) {
            const Pending& p = m_pending[placed];
            if (p.move)
                Place(p);
            else
                File::Rename(p.temporary, p.destination, File::FolderFlush::Later);
        }
        for (const std::string& folder : folders)
            File::FlushFolder(folder);
    } catch (const FileException& e) {
        G_ReportFileException(e, "G_CopyFile");
        G_NoteFailure("the copies could not be put on the disk and in place");
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<ptrdiff_t>(placed));
        DeletePending();
        return false;
    }
    m_movedInto.clear();
    m_pending.clear();
    m_pendingKeys.clear();
    m_pendingBytes = 0;
    m_pendingCopies = 0;
    return true;
}

void CopyBatch::Place(const Pending& p) {
    if (File::Move(p.name, p.destination, File::FolderFlush::Later,
                   p.replacesNothing ? File::Replacing::Nothing : File::Replacing::Unknown)) {
        G_RunState().files.movedAway.emplace(p.name, -1);
        return;
    }
    // The host refused the rename after all: the file is copied, flushed as it closes, and
    // renamed into place; the staged file stays for the removal.
    std::unique_ptr<File> source = G_OpenFile(p.name.c_str(), File::modeRead | File::typeBinary);
    std::unique_ptr<File> target =
        source ? G_OpenFile(p.temporary.c_str(), File::modeCreate | File::modeWrite |
                                                     File::typeBinary | File::modeTemporary)
               : nullptr;
    if (!target) {
        Release(source);
        throw FileException(FileException::accessDenied, "The file cannot be copied into place.",
                            p.destination);
    }
    bool inKernel = true;
    const int64_t count = G_MoveBlocks(
        p.size,
        [&](int64_t missing) {
            return MovePiece(*source, target.get(), missing, nullptr, inKernel);
        },
        [](int64_t) {});
    Release(source);
    if (count < p.size) {
        Release(target);
        throw FileException(FileException::hardIO, "The copy could not be written whole.",
                            p.destination);
    }
    target->Close();  // throws when the data did not reach the disk
    target.reset();
    File::Rename(p.temporary, p.destination, File::FolderFlush::Later);
}

bool CopyBatch::RecordPending() {
    for (const Pending& p : m_pending)
        if (!m_record->BeforePut(p.name, p.size, p.digest, p.replacesNothing))
            return false;
    return m_record->Flush();
}

// A pending move leaves its staged file alone: only a temporary file beside the destination, made
// by a copy, goes.
void CopyBatch::DeletePending() {
    for (const Pending& p : m_pending)
        if (!p.move || plat::FileExists(p.temporary))
            plat::DeleteFile(p.temporary);
    m_pending.clear();
    m_pendingKeys.clear();
    m_pendingBytes = 0;
    m_pendingCopies = 0;
}

bool G_RemoveFile(const std::string& folder, const std::string& name, ProgressLine* item,
                  InstallRecord* record) {
    const std::string path = G_JoinPath(folder, name);
    item->Setup("", 1, 0);
    item->SetText("Removing %s", G_StripPath(name).c_str());
    // A staged file moved into the game folder went from here with its move: nothing of this
    // run puts a staged file back, so it is not looked for.
    const bool movedAway = folder == "." && G_RunState().files.movedAway.erase(name) != 0;
    if (!movedAway && !(record != nullptr ? record->DeleteToBackup(name) : plat::DeleteFile(path)))
        return false;
    item->SetPos(1);
    G_Pause(250);
    return true;
}
