/*
 * Puts one 64 KiB buffer between callers and a raw host file, and translates line ends for files
 * opened in text mode. The buffer serves either reading or writing at a given time, and a state
 * field says which. Reads pull bytes through Fill, writes gather in PutBytes, and each side
 * settles the other's leftovers before it touches the buffer. Seek and CopyRange settle both, so
 * that the host's position matches the one the caller sees. The static functions for renaming,
 * moving and flushing work on paths and use no buffer.
 */
#include "platform/file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/raw_file.h"

namespace {
constexpr size_t kBufferSize = 64 * 1024;
}

struct File::Impl {
    enum class State { Idle, Reading, Writing };

    std::string path;
    bool text = false;
    // Null once Close or Abort has taken it, which is how CheckOpen tells a closed file.
    std::unique_ptr<plat::RawFile> raw;
    // kBufferSize bytes, made at the first read or write that goes through it (most opens only
    // measure a file, or read it in pieces bigger than the buffer) and never cleared.
    std::unique_ptr<char[]> buffer;
    size_t readPos = 0;   // next unread byte while Reading
    size_t readLen = 0;   // bytes in the buffer while Reading
    size_t writeLen = 0;  // bytes waiting while Writing
    State state = State::Idle;

    char* Buffer() {
        if (!buffer)
            buffer.reset(new char[kBufferSize]);
        return buffer.get();
    }

    void CheckOpen() const {
        if (!raw)
            throw FileException(FileException::invalidFile, "The file is not open.", path);
    }

    // Writes out the waiting bytes and leaves the write state; does nothing while reading or idle.
    void FlushWrite() {
        if (state == State::Writing && writeLen > 0) {
            size_t n = writeLen;
            // Cleared before the write, so that if it throws, a later flush from Abort does not
            // send the same bytes again.
            writeLen = 0;
            raw->Write(buffer.get(), n);
        }
        if (state == State::Writing)
            state = State::Idle;
    }

    // Leaves the read state, moving the host's position back over what was buffered but unread.
    void DropRead() {
        if (state != State::Reading)
            return;
        // After a fill of 65536 bytes of which 100 were taken, 65436 are unread; stepping back
        // that far puts the host at byte 100 of that block.
        size_t unread = readLen - readPos;
        readPos = readLen = 0;
        state = State::Idle;
        if (unread > 0)
            raw->Seek(-static_cast<int64_t>(unread), File::current);
    }

    // Replaces the buffer's content, so it is called only when no unread byte is left. False means
    // the host returned nothing, the end of the file.
    bool Fill() {
        FlushWrite();
        state = State::Reading;
        readPos = 0;
        readLen = raw->Read(Buffer(), kBufferSize);
        return readLen > 0;
    }

    // One byte through the read buffer; -1 at the end.
    int GetByte() {
        if (state != State::Reading || readPos >= readLen) {
            if (!Fill())
                return -1;
        }
        // The unsigned cast keeps byte 0xFF at 255, apart from the -1 that marks the end.
        return static_cast<unsigned char>(buffer[readPos++]);
    }

    // Looks at the next byte without taking it; -1 at the end.
    int PeekByte() {
        if (state != State::Reading || readPos >= readLen) {
            if (!Fill())
                return -1;
        }
        return static_cast<unsigned char>(buffer[readPos]);
    }

    // Loops until count bytes have arrived or the file ends, so a short result means the end.
    size_t ReadBinary(char* out, size_t count) {
        size_t done = 0;
        FlushWrite();
        while (done < count) {
            if (state == State::Reading && readPos < readLen) {
                size_t n = std::min(count - done, readLen - readPos);
                std::memcpy(out + done, buffer.get() + readPos, n);
                readPos += n;
                done += n;
                continue;
            }
            // A remainder of at least a full buffer goes straight into the caller's memory. With
            // 100 bytes buffered and 70000 asked for, 100 are copied and the other 69900 are
            // requested directly. By now the buffer is used up, so going idle loses nothing.
            if (count - done >= kBufferSize) {
                state = State::Idle;
                size_t n = raw->Read(out + done, count - done);
                if (n == 0)
                    break;
                done += n;
                continue;
            }
            if (!Fill())
                break;
        }
        return done;
    }

    size_t ReadText(char* out, size_t count) {
        size_t done = 0;
        while (done < count) {
            int c = GetByte();
            if (c < 0)
                break;
            // Drops a carriage return only before a line feed; a lone one is kept. Peeking may
            // refill the buffer, which is harmless because c is already taken out.
            if (c == '\r' && PeekByte() == '\n')
                continue;
            out[done++] = static_cast<char>(c);
        }
        return done;
    }

    void PutBytes(const char* data, size_t count) {
        DropRead();
        state = State::Writing;
        // With 65000 bytes waiting, 1000 more would not fit, so the waiting ones go out first.
        // That also keeps the order right when a large block then bypasses the buffer.
        if (writeLen + count > kBufferSize) {
            FlushWrite();
            // FlushWrite went idle; without this, the bytes added below would never be flushed.
            state = State::Writing;
            if (count >= kBufferSize) {
                raw->Write(data, count);
                return;
            }
        }
        std::memcpy(Buffer() + writeLen, data, count);
        writeLen += count;
    }

    // In text mode "a\nb" goes out as "a", "\r\n", "b". A carriage return already in the data
    // stays, so "\r\n" is stored as "\r\r\n" and reads back as "\r\n".
    void WriteData(const char* data, size_t count) {
        if (!text) {
            PutBytes(data, count);
            return;
        }
        size_t start = 0;
        for (size_t i = 0; i < count; ++i) {
            if (data[i] == '\n') {
                PutBytes(data + start, i - start);
                PutBytes("\r\n", 2);
                start = i + 1;
            }
        }
        PutBytes(data + start, count - start);
    }
};

File::File(const std::string& name, unsigned flags) : m_impl(std::make_unique<Impl>()) {
    m_impl->path = name;
    // Text is the default: only typeBinary is tested, and typeText changes nothing here.
    m_impl->text = (flags & typeBinary) == 0;
    m_impl->raw = plat::OpenRawFile(name, flags);
}

File::~File() {
    Abort();
}

const std::string& File::GetFilePath() const {
    return m_impl->path;
}

unsigned File::Read(void* buffer, unsigned count) {
    m_impl->CheckOpen();
    char* out = static_cast<char*>(buffer);
    return static_cast<unsigned>(m_impl->text ? m_impl->ReadText(out, count)
                                              : m_impl->ReadBinary(out, count));
}

void File::Write(const void* buffer, unsigned count) {
    m_impl->CheckOpen();
    m_impl->WriteData(static_cast<const char*>(buffer), count);
}

uint64_t File::Seek(int64_t offset, SeekPosition from) {
    m_impl->CheckOpen();
    // At most one of these two calls has work to do. Both must come before the raw seek, since an
    // offset from the current position counts from the host's position.
    m_impl->FlushWrite();
    m_impl->DropRead();
    return m_impl->raw->Seek(offset, from);
}

bool File::ReadString(std::string& line) {
    m_impl->CheckOpen();
    line.clear();
    // Tells a last line without a line end from the end of the file: "a\n\nb" gives "a", "", "b",
    // and then false.
    bool any = false;
    for (;;) {
        int c = m_impl->GetByte();
        if (c < 0)
            return any;
        any = true;
        // Binary mode keeps the carriage return in the line.
        if (m_impl->text && c == '\r' && m_impl->PeekByte() == '\n')
            continue;
        if (c == '\n')
            return true;
        line.push_back(static_cast<char>(c));
    }
}

void File::WriteString(const std::string& text) {
    Write(text.data(), static_cast<unsigned>(text.size()));
}

void File::Close() {
    // Closing twice is allowed; the second call does nothing.
    if (!m_impl->raw)
        return;
    std::unique_ptr<plat::RawFile> raw;
    try {
        m_impl->FlushWrite();
    } catch (...) {
        // A failed flush still gives up the handle, so the destructor finds nothing left to do
        // while the caller gets the error.
        raw = std::move(m_impl->raw);
        raw->Discard();
        throw;
    }
    // Taken out of the object before closing, so the file counts as closed even if the raw close
    // throws.
    raw = std::move(m_impl->raw);
    raw->Close();
}

void File::Abort() {
    if (!m_impl || !m_impl->raw)
        return;
    try {
        // Waiting bytes are still written if possible; a FileException here is dropped, as the
        // destructor relies on this function.
        m_impl->FlushWrite();
    } catch (const FileException&) {
    }
    std::unique_ptr<plat::RawFile> raw = std::move(m_impl->raw);
    raw->Discard();
}

void File::Rename(const std::string& from, const std::string& to, FolderFlush flush) {
    plat::RenameRawFile(from, to, flush == FolderFlush::Now);
}

void File::FlushToDisk(const std::vector<std::string>& paths) {
    plat::FlushRawFiles(paths);
}

void File::FlushFolder(const std::string& folder) {
    plat::FlushRawFolder(folder);
}

std::optional<uint64_t> File::MovableFile(const std::string& path) {
    uint64_t volume = 0;
    // The volume is handed on only when the host says yes, so a volume numbered 0 stays distinct
    // from nullopt.
    return plat::MovableRawFile(path, volume) ? std::optional<uint64_t>(volume) : std::nullopt;
}

std::optional<uint64_t> File::MovableFolder(const std::string& path, bool leaving) {
    uint64_t volume = 0;
    return plat::MovableRawFolder(path, leaving, volume) ? std::optional<uint64_t>(volume)
                                                         : std::nullopt;
}

bool File::Move(const std::string& from, const std::string& to, FolderFlush flush,
                Replacing replacing) {
    return plat::MoveRawFile(from, to, flush == FolderFlush::Now, replacing == Replacing::Nothing);
}

bool File::MoveFolder(const std::string& from, const std::string& to, FolderFlush flush) {
    if (!plat::MoveRawFolder(from, to))
        return false;
    if (flush == FolderFlush::Now) {
        // The parent folder holds the new name: "games\\addon" flushes "games", and a bare "addon"
        // flushes the current folder.
        const size_t sep = to.find_last_of("\\/");
        plat::FlushRawFolder(sep == std::string::npos ? "." : to.substr(0, sep));
    }
    return true;
}

bool File::CopyRange(File& source, File& target, unsigned count, unsigned& copied) {
    copied = 0;
    // A raw copy would skip the line-end translation, so both files must be binary.
    if (source.m_impl->text || target.m_impl->text)
        return false;
    source.m_impl->CheckOpen();
    target.m_impl->CheckOpen();
    // Both positions as the caller sees them: nothing buffered on either side.
    source.m_impl->FlushWrite();
    // Without this the copy would start after bytes that were buffered but not yet read. As both
    // positions are now exact, a caller told false can go on with Read and Write from the same
    // place.
    source.m_impl->DropRead();
    target.m_impl->FlushWrite();
    target.m_impl->DropRead();
    size_t done = 0;
    if (!target.m_impl->raw->CopyFrom(*source.m_impl->raw, count, done))
        return false;
    copied = static_cast<unsigned>(done);
    return true;
}
