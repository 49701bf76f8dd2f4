// The host's side of File: an unbuffered, exclusively opened file. Each host implements
// OpenRawFile and RenameRawFile; File adds buffering and text translation on top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

class RawFile {
  public:
    virtual ~RawFile() = default;
    // Each throws FileException on failure.
    virtual size_t Read(void* buffer, size_t count) = 0;
    virtual void Write(const void* buffer, size_t count) = 0;
    virtual uint64_t Seek(int64_t offset, int from) = 0;  // File::SeekPosition
    // Closes. A file opened for writing is first flushed to the disk, so that a rename that
    // follows never puts a file in place whose data is still only in memory; with
    // File::modeDeferredFlush that is left to FlushRawFiles. A failure of the flush or of the
    // close itself throws; the file is closed either way. Idempotent.
    virtual void Close() = 0;
    // Closes without flushing to the disk and without reporting anything (for a file whose
    // contents are given up). Idempotent.
    virtual void Discard() = 0;
    // For a temporary file (File::modeTemporary) at the process's end: has the file removed
    // although this handle still holds it, and leaves the handle usable. May be called from
    // another thread than the one using the file, while that one is held still.
    virtual void DeleteAtExit() = 0;
    // Copies up to count bytes from source's position to this file's, inside the kernel, moving
    // both positions; copied is what was copied (0 at source's end). False when the host has no
    // such copy between the two files (nothing was copied: the caller moves the bytes itself).
    // Throws FileException when the copy failed.
    virtual bool CopyFrom(RawFile& source, size_t count, size_t& copied) {
        (void)source;
        (void)count;
        copied = 0;
        return false;
    }
};

// Opens with File's flags, exclusively; throws FileException.
std::unique_ptr<RawFile> OpenRawFile(const std::string& name, unsigned flags);
// Renames, replacing an existing target; throws FileException. On POSIX the file keeps the
// permission bits of the file it replaces, and with flushFolder the folder is flushed to the disk
// after the rename; on Windows the move is written through.
void RenameRawFile(const std::string& from, const std::string& to, bool flushFolder);
// What a move by rename asks of its two ends; false says nothing is known against a copy. A
// file: a regular one of one name (no other hard link) that stays an ordinary file in its new
// place; volume is the file system (volume) it is on. A folder: one that exists (with leaving,
// one this process may take files out of); volume is its file system.
bool MovableRawFile(const std::string& path, uint64_t& volume);
bool MovableRawFolder(const std::string& path, bool leaving, uint64_t& volume);
// Renames from to to like RenameRawFile, for a file that was not made beside to: replacing a
// file it takes over its permission bits, replacing none it gets those of a new file. False, with
// nothing moved, when the host refuses the rename for the place (another file system, a
// read-only one, no right to move it); other failures throw FileException. With toIsNew the
// caller knows that nothing stands at to.
bool MoveRawFile(const std::string& from, const std::string& to, bool flushFolder, bool toIsNew);
// Renames the folder from (a folder of its own, not a link to one) to to, which must not exist,
// in one step. False, with nothing moved, when the host refuses it (another file system, no right
// to change either side, a name taken in the meantime, a file in it in use); other failures
// throw FileException.
bool MoveRawFolder(const std::string& from, const std::string& to);
// Puts the data of closed files on the disk. On POSIX the files of one file system are flushed
// together (syncfs) when there are several, one alone with fsync; on Windows each is flushed.
// Throws FileException naming a file whose flush failed.
void FlushRawFiles(const std::vector<std::string>& names);
// Flushes a folder's names to the disk (POSIX; on Windows renames are written through). Throws.
void FlushRawFolder(const std::string& folder);
// True while this process or another one holds the file open through File.
bool IsFileHeld(const std::string& name);

}  // namespace plat
