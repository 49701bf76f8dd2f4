// The host's side of File: an unbuffered, exclusively opened file. Each host implements
// OpenRawFile and RenameRawFile; File adds buffering and text translation on top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace plat {

class RawFile {
  public:
    virtual ~RawFile() = default;
    // Each throws FileException on failure.
    virtual size_t Read(void* buffer, size_t count) = 0;
    virtual void Write(const void* buffer, size_t count) = 0;
    virtual uint64_t Seek(int64_t offset, int from) = 0;  // File::SeekPosition
    virtual void Close() = 0;                             // idempotent
};

// Opens with File's flags, exclusively; throws FileException.
std::unique_ptr<RawFile> OpenRawFile(const std::string& name, unsigned flags);
// Renames, replacing an existing target; throws FileException.
void RenameRawFile(const std::string& from, const std::string& to);
// True while this process or another one holds the file open through File.
bool IsFileHeld(const std::string& name);

}  // namespace plat
