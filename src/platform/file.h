// Host file objects: the file that G_OpenFile hands out, with the open flags of the installer.
//
// Every open is exclusive: while one File holds a path, a second open of it fails, from this
// process or another one. Text mode turns "\n" into "\r\n" on write and "\r\n" back into "\n" on
// read on every host, so a text file has the same bytes everywhere. Binary mode moves bytes as
// they are. Failures throw FileException; the destructor never throws.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/exceptions.h"

class File {
  public:
    // Flag bits, with the values the Windows class library gives them.
    static constexpr unsigned modeRead = 0x0000;
    static constexpr unsigned modeWrite = 0x0001;
    static constexpr unsigned modeReadWrite = 0x0002;
    static constexpr unsigned modeCreate = 0x1000;
    static constexpr unsigned typeText = 0x4000;
    static constexpr unsigned typeBinary = 0x8000;
    // With modeCreate: a temporary file that is to be renamed into place or deleted. If the
    // process ends (plat::ExitProcess) before either happens, the file is removed, also while it
    // is still open.
    static constexpr unsigned modeTemporary = 0x100000;
    // With modeWrite: Close does not wait for the data to reach the disk. FlushToDisk must be
    // called on the closed file before it is renamed into place, so that many files can be put on
    // the disk at once.
    static constexpr unsigned modeDeferredFlush = 0x200000;

    enum SeekPosition { begin = 0, current = 1, end = 2 };

    // Opens the file or throws FileException. modeCreate creates or empties it.
    File(const std::string& name, unsigned flags);
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    const std::string& GetFilePath() const;

    // Reads up to count bytes; returns how many arrived, 0 at the end.
    unsigned Read(void* buffer, unsigned count);
    // Writes all bytes or throws.
    void Write(const void* buffer, unsigned count);
    // Moves the position; returns the new position from the start.
    uint64_t Seek(int64_t offset, SeekPosition from);
    // Reads one line without its line end; false at the end of the file.
    bool ReadString(std::string& line);
    // Writes text as it stands (text mode translates its line feeds).
    void WriteString(const std::string& text);

    // Flushes and closes. A file opened for writing has reached the disk when Close returns.
    // Throws FileException when the data could not be written or the close failed; a failed
    // close is a failed write.
    void Close();
    // Closes without reporting anything (used on paths that already failed).
    void Abort();

    // Renames a closed file; an existing file of the new name is replaced. Throws on failure.
    // The new name has reached the disk when Rename returns, unless the folder's flush is left
    // to a later FlushFolder (FolderFlush::Later, for many renames in one folder).
    enum class FolderFlush { Now, Later };
    static void Rename(const std::string& from, const std::string& to,
                       FolderFlush flush = FolderFlush::Now);
    // The two ends of a Move: a file that a rename can move (a regular file of one name) and a
    // folder it can leave (leaving) or enter, each with the file system (volume) it is on. A
    // file moves without copying its bytes where the three share one. nullopt: none such.
    static std::optional<uint64_t> MovableFile(const std::string& path);
    static std::optional<uint64_t> MovableFolder(const std::string& path, bool leaving);
    // Moves the closed file from to to, replacing an existing file; its data must be on the disk
    // first (FlushToDisk). It keeps the permission bits of the file it replaces, or takes those
    // of a new file. False when the host refuses the move for that place (nothing moved: copy
    // instead); other failures throw. Replacing::Nothing: the caller knows that no file stands
    // at to, which is then not looked at.
    enum class Replacing { Unknown, Nothing };
    static bool Move(const std::string& from, const std::string& to,
                     FolderFlush flush = FolderFlush::Now,
                     Replacing replacing = Replacing::Unknown);
    // Moves the folder from, with everything in it, to to, which must not exist, in one rename:
    // the data of its files must be on the disk first (FlushToDisk). False when the host refuses
    // it (nothing moved); other failures throw. to's folder is flushed like a Move's.
    static bool MoveFolder(const std::string& from, const std::string& to,
                           FolderFlush flush = FolderFlush::Now);
    // Copies up to count bytes from source's position to target's inside the kernel where the
    // host can (copy_file_range, sendfile); copied is what was copied, 0 at source's end. False
    // when it cannot between these files: nothing was copied, Read and Write must do it.
    static bool CopyRange(File& source, File& target, unsigned count, unsigned& copied);
    // Puts the data of closed files (modeDeferredFlush) on the disk; throws FileException, naming
    // a file that could not be flushed.
    static void FlushToDisk(const std::vector<std::string>& paths);
    // Puts the names in a folder on the disk after renames with FolderFlush::Later; throws.
    static void FlushFolder(const std::string& folder);

    struct Impl;

  private:
    std::unique_ptr<Impl> m_impl;
};
