#include "files/copy_remove.h"

#include <algorithm>
#include <memory>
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

// The copy goes into a temporary file beside the destination ("~name.tmp"), which replaces the
// destination only once every byte has arrived and reached the disk. A copy that fails or is cut
// off leaves the destination as it was, and no temporary file: a failure deletes it, and leaving
// the program in the middle removes it on the way out. A stale one of an earlier run is emptied
// and written anew.
bool G_CopyFile(const std::string& installFolder, const std::string& name, ProgressLine* item,
                ProgressLine* overall) {
    const std::string destination = G_JoinPath(installFolder, name);
    const size_t lastSep = G_FindLastSeparator(destination);
    if (lastSep != std::string::npos)
        G_CreateDirectories(destination.substr(0, lastSep));
    const std::string temporary = G_TempFileName(destination);

    std::unique_ptr<File> source = G_OpenFile(name.c_str(), File::modeRead | File::typeBinary);
    if (!source)
        return false;
    const int64_t length = G_GetFileLegnth(*source);

    item->Setup("", length / 1024, 0);
    item->SetText("Copying %s", G_StripPath(name).c_str());

    std::unique_ptr<File> target;
    if (DestinationReplaceable(destination)) {
        target = G_OpenFile(temporary.c_str(), File::modeCreate | File::modeWrite |
                                                   File::typeBinary | File::modeTemporary);
    }
    if (!target) {
        Release(source);
        return false;
    }

    // The data moves in pieces of many blocks; the lines still show every block of 4096 bytes,
    // as a copy block by block would.
    const int64_t base = overall->GetPos();
    int64_t shown = 0;
    const int64_t count = G_MoveBlocks(
        length, [&](int64_t missing) { return MovePiece(*source, *target, missing); },
        [&](int64_t moved) {
            while (shown < moved) {
                shown = std::min<int64_t>(shown + kBlockSize, moved);
                item->SetPos(shown / 1024);
                overall->SetPos(base + shown / 4096);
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

    if (whole) {
        try {
            File::Rename(temporary, destination);
        } catch (const FileException& e) {
            G_ReportFileException(e, "G_CopyFile");
            whole = false;
        }
    }
    if (!whole) {
        plat::DeleteFile(temporary);
        return false;
    }

    item->SetRangeAndPos(1, 1);
    G_Pause(250);
    return true;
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
