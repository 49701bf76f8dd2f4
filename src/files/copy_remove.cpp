#include "files/copy_remove.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "common/open_file.h"
#include "common/pauses.h"
#include "common/reports.h"
#include "files/file_helpers.h"
#include "platform/host.h"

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

// Moves up to one piece of the copy (no more than missing bytes); the bytes moved, 0 at the end
// or on failure (reported as a failed block).
unsigned MovePiece(File& source, File& target, int64_t missing) {
    std::vector<char>& piece = G_RunState().files.piece;
    if (piece.empty())
        piece.resize(kCopyPieceSize);
    const unsigned most =
        static_cast<unsigned>(std::min<int64_t>(missing, static_cast<int64_t>(piece.size())));
    unsigned count;
    try {
        count = source.Read(piece.data(), most);
    } catch (const FileException& e) {
        G_ReportFileException(e, "G_GetFileBlock");
        return 0;
    }
    return G_WriteFileBlock(target, piece.data(), count) ? count : 0;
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

CopyBatch::CopyBatch(std::string installFolder, ProgressLine* item, ProgressLine* overall)
    : m_folder(std::move(installFolder)), m_item(item), m_overall(overall) {}

CopyBatch::~CopyBatch() {
    DeletePending();
}

bool CopyBatch::Full() const {
    return m_pending.size() >= kMostFiles || m_pendingBytes >= kMostBytes;
}

// A stale temporary file of an earlier run is emptied and written anew. A file listed twice (in
// any case of its letters, which name one file on Windows) has its pending copy committed before
// it is copied again, so that no two pending copies share a temporary file.
bool CopyBatch::Copy(const std::string& name) {
    G_TakeFailureNote();  // what failed before this copy is no reason of its own
    const std::string destination = G_JoinPath(m_folder, name);
    // Files of one folder follow each other in most scripts: their folder is made once.
    const size_t lastSep = G_FindLastSeparator(destination);
    if (lastSep != std::string::npos && destination.compare(0, lastSep, m_madeFolder) != 0) {
        m_madeFolder = destination.substr(0, lastSep);
        G_CreateDirectories(m_madeFolder);
    }
    const std::string temporary = G_TempFileName(destination);
    const std::string key = G_AsciiLower(temporary);
    if (std::any_of(m_pending.begin(), m_pending.end(),
                    [&](const Pending& p) { return p.key == key; }) &&
        !Commit())
        return false;

    std::unique_ptr<File> source = G_OpenFile(name.c_str(), File::modeRead | File::typeBinary);
    if (!source) {
        G_NoteFailure("the add-on's copy cannot be read");
        return false;
    }
    const int64_t length = G_GetFileLegnth(*source);

    m_item->Setup("", length / 1024, 0);
    m_item->SetText("Copying %s", G_StripPath(name).c_str());

    std::unique_ptr<File> target;
    if (!DestinationReplaceable(destination)) {
        G_NoteFailure("the file in its place cannot be replaced");
    } else {
        target =
            G_OpenFile(temporary.c_str(), File::modeCreate | File::modeWrite | File::typeBinary |
                                              File::modeTemporary | File::modeDeferredFlush);
        if (!target)
            G_NoteFailure("its temporary file cannot be written beside its place");
    }
    if (!target) {
        Release(source);
        return false;
    }

    // The data moves in pieces of many blocks; the lines still show every block of 4096 bytes,
    // as a copy block by block would.
    const int64_t base = m_overall->GetPos();
    int64_t shown = 0;
    const int64_t count = G_MoveBlocks(
        length, [&](int64_t missing) { return MovePiece(*source, *target, missing); },
        [&](int64_t moved) {
            while (shown < moved) {
                shown = std::min<int64_t>(shown + kBlockSize, moved);
                m_item->SetPos(shown / 1024);
                m_overall->SetPos(base + shown / 4096);
            }
        });

    Release(source);
    bool whole = count >= length;
    try {
        target->Close();  // writes out what the file layer still buffers
    } catch (const FileException& e) {
        G_ReportFileException(e, "G_CopyFile");
        whole = false;
    }
    target.reset();
    if (!whole) {
        G_NoteFailure("the copy could not be written whole");
        plat::DeleteFile(temporary);
        return false;
    }
    m_pending.push_back({temporary, key, destination});
    m_pendingBytes += length;

    m_item->SetRangeAndPos(1, 1);
    G_Pause(250);
    return true;
}

bool CopyBatch::Commit() {
    if (m_pending.empty())
        return true;
    std::vector<std::string> temporaries, folders;
    for (const Pending& p : m_pending) {
        temporaries.push_back(p.temporary);
        const size_t lastSep = G_FindLastSeparator(p.destination);
        const std::string folder =
            lastSep == std::string::npos ? "." : p.destination.substr(0, lastSep);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    // Once on the disk, each copy takes its destination's place; a failed rename keeps the copies
    // before it in place and deletes the rest.
    size_t placed = 0;
    try {
        File::FlushToDisk(temporaries);
        for (; placed < m_pending.size(); ++placed)
            File::Rename(m_pending[placed].temporary, m_pending[placed].destination,
                         File::FolderFlush::Later);
        for (const std::string& folder : folders)
            File::FlushFolder(folder);
    } catch (const FileException& e) {
        G_ReportFileException(e, "G_CopyFile");
        G_NoteFailure("the copies could not be put on the disk and in place");
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<ptrdiff_t>(placed));
        DeletePending();
        return false;
    }
    m_pending.clear();
    m_pendingBytes = 0;
    return true;
}

void CopyBatch::DeletePending() {
    for (const Pending& p : m_pending)
        plat::DeleteFile(p.temporary);
    m_pending.clear();
    m_pendingBytes = 0;
}

bool G_RemoveFile(const std::string& folder, const std::string& name, ProgressLine* item) {
    const std::string path = G_JoinPath(folder, name);
    item->Setup("", 1, 0);
    item->SetText("Removing %s", G_StripPath(name).c_str());
    if (!plat::DeleteFile(path))
        return false;
    item->SetPos(1);
    G_Pause(250);
    return true;
}
