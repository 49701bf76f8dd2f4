// File helpers shared by the copy, the download and the links: lengths, 4096-byte block moves
// and directory creation (the path helpers they build on are in common/paths.h). Failures are
// caught here, reported, and turned into 0 or false.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/progress_line.h"
#include "common/run_state.h"
#include "platform/file.h"

// The length of an open file (64 bits: files of 4 GiB and more); the file is left at its start.
// 0 when it cannot be taken.
int64_t G_GetFileLegnth(File& file);
// The length of the named file, 0 when it cannot be opened or measured.
int64_t G_GetFileLengthByName(const std::string& path);
// The worker's piece buffer (RunState::files.piece), kCopyPieceSize bytes made at its first use:
// a copy's pieces, the comparison of two files and the reading of a digest take it in turn.
std::vector<char>& G_PieceBuffer();
// True when every byte was written.
bool G_WriteFileBlock(File& file, const void* data, unsigned count);
// Moves at most 4096 bytes from source to destination; the count moved, 0 at the end or on failure.
unsigned G_GetFileBlock(File& source, File& destination);
// One block move through buffer from any source with Read(buffer, count) (a local file or a
// remote one), of most bytes at the most: a read that throws Exception is reported under
// G_GetFileBlock and moves nothing.
template <class Exception, class Source>
unsigned G_MoveBlock(Source& source, File& destination, std::array<char, kBlockSize>& buffer,
                     void (*report)(const Exception&, std::string), unsigned most = kBlockSize) {
    unsigned count;
    try {
        count = source.Read(buffer.data(), most < kBlockSize ? most : kBlockSize);
    } catch (const Exception& e) {
        report(e, "G_GetFileBlock");
        return 0;
    }
    return G_WriteFileBlock(destination, buffer.data(), count) ? count : 0;
}
// Creates every directory along the path; the first component is the root and never created.
// True when the last directory was made by this call: it was not there before, so it holds
// nothing that this program did not put there since.
bool G_CreateDirectories(std::string path);

// The temporary files ("~name.tmp") that runs cut off may have left, found by listing each folder
// once instead of looking for each file's own. MayBeThere(path) is false when path's folder held
// no entry of path's name (in any case of its letters) when it was first asked about.
class LeftTemporaries {
  public:
    bool MayBeThere(const std::string& path);

  private:
    std::map<std::string, std::set<std::string>> m_folders;  // the names there, in lower case
};

// Whether two files hold the same bytes: Same, Different, or Unknown when either cannot be read
// (not there, held open elsewhere, or the same file under two names, which an exclusive open
// refuses the second time).
enum class Likeness { Same, Different, Unknown };
Likeness G_CompareFiles(const std::string& a, const std::string& b);

// The block loop of the copy and the download: moves blocks with nextBlock(missing), which is told
// how many bytes are still missing and returns the bytes it moved (0 at the end or on failure),
// until length bytes have arrived or a block moves nothing, and calls progress(count) after each
// block; the lines then show what progress told them last (G_FlushProgress). Returns the count
// moved.
template <class Count, class NextBlock, class Progress>
Count G_MoveBlocks(Count length, NextBlock nextBlock, Progress progress) {
    Count count = 0;
    while (count < length) {
        const unsigned moved = nextBlock(length - count);
        if (moved == 0)
            break;
        count += static_cast<Count>(moved);
        progress(count);
    }
    G_FlushProgress();
    return count;
}
