/*
 * Measures and compares files, moves blocks between them and makes folders for the steps that work
 * on the script's files. A FileException caught here is reported and comes back as 0, false or
 * Unknown, so a caller cannot tell an empty file from one that could not be measured. The buffers
 * belong to the run state and are shared: a caller must be done with a piece before it calls
 * anything else that fills the same buffer.
 */
#include "files/file_helpers.h"

#include <cstring>
#include <vector>

#include "common/open_file.h"
#include "common/reports.h"
#include "platform/host.h"

int64_t G_GetFileLegnth(File& file) {
    try {
        uint64_t length = file.Seek(0, File::end);
        file.Seek(0, File::begin);
        return static_cast<int64_t>(length);
    } catch (const FileException& e) {
        G_ReportFileException(e, "G_GetFileLegnth");
        return 0;
    }
}

int64_t G_GetFileLengthByName(const std::string& path) {
    std::unique_ptr<File> file = G_OpenFile(path.c_str(), File::modeRead | File::typeBinary);
    if (!file)
        return 0;
    int64_t length = G_GetFileLegnth(*file);
    file->Abort();
    return length;
}

std::vector<char>& G_PieceBuffer() {
    std::vector<char>& piece = G_RunState().files.piece;
    if (piece.empty())
        piece.resize(kCopyPieceSize);
    return piece;
}

bool G_WriteFileBlock(File& file, const void* data, unsigned count) {
    try {
        file.Write(data, count);
        return true;
    } catch (const FileException& e) {
        G_ReportFileException(e, "G_WriteFileBlock");
        return false;
    }
}

unsigned G_GetFileBlock(File& source, File& destination) {
    // The local block buffer; only the install worker moves blocks, one file after another.
    return G_MoveBlock(source, destination, G_RunState().files.block, G_ReportFileException);
}

bool G_CreateDirectories(std::string path) {
    // The added separator ends the last component, so that the loop makes that directory as well.
    path += '\\';
    std::string head;
    if (!G_SplitFirstComponent(head, path))
        return false;  // the root is never created
    bool made = false;
    while (G_SplitFirstComponent(head, path)) {
        const bool now = plat::CreateDirectory(head);
        // Two separators in a row name the directory before them again.
        const bool again = head.size() >= 2 && G_IsSeparator(head[head.size() - 2]);
        // The second attempt on such a directory finds it there, so the earlier answer has to
        // count: a path given as "C:\a\" now ends in two separators, and the true for "a" must
        // outlast the second round.
        made = again ? made || now : now;
    }
    return made;
}

bool LeftTemporaries::MayBeThere(const std::string& path) {
    std::string folder, name;
    G_SplitDirectory(path, folder, name);
    const auto [at, added] = m_folders.try_emplace(folder);
    if (added) {
        for (const std::string& entry : plat::FolderEntries(folder.empty() ? "." : folder)) {
            const std::string lower = G_AsciiLower(entry);
            // More than five characters, as "~.tmp" alone has five and holds no name between its
            // ends.
            if (lower.size() > 5 && lower.front() == '~' && lower.ends_with(".tmp"))
                at->second.insert(lower);
        }
    }
    return at->second.count(G_AsciiLower(name)) != 0;
}

Likeness G_CompareFiles(const std::string& a, const std::string& b) {
    std::unique_ptr<File> first = G_OpenFile(a.c_str(), File::modeRead | File::typeBinary);
    if (!first)
        return Likeness::Unknown;
    std::unique_ptr<File> second = G_OpenFile(b.c_str(), File::modeRead | File::typeBinary);
    if (!second) {
        first->Abort();
        return Likeness::Unknown;
    }
    Likeness result = Likeness::Same;
    if (G_GetFileLegnth(*first) != G_GetFileLegnth(*second))
        result = Likeness::Different;
    // The two halves of the piece buffer.
    constexpr unsigned kPiece = kCopyPieceSize / 2;
    char* const x = G_PieceBuffer().data();
    char* const y = x + kPiece;
    try {
        while (result == Likeness::Same) {
            const unsigned got = first->Read(x, kPiece);
            // A file may hand over less than was asked before its end; the other is read to the
            // same count.
            unsigned other = 0;
            // If the first file gives 1000 bytes and the second 600, this asks for the 400 still
            // missing, so that equal files read in uneven pieces do not look different.
            while (other < got) {
                const unsigned n = second->Read(y + other, got - other);
                if (n == 0)
                    break;
                other += n;
            }
            // At the end of both files got and other are 0 and nothing is compared, so the next
            // branch leaves the loop with Same. A second file that ends early is a difference.
            if (other != got || std::memcmp(x, y, got) != 0)
                result = Likeness::Different;
            else if (got == 0)
                break;
        }
    } catch (const FileException& e) {
        G_ReportFileException(e, "G_CompareFiles");
        result = Likeness::Unknown;
    }
    first->Abort();
    second->Abort();
    return result;
}
