// Windows files: CreateFileA with share mode 0, so a second open of a file, from this process or
// another one, fails with a sharing violation while the first is held.
#include "platform/win32/win_api.h"

#include <algorithm>

#include "platform/file.h"
#include "platform/in_flight.h"
#include "platform/raw_file.h"
#include "platform/win32/win32_host.h"

namespace {

class Win32File final : public plat::RawFile {
  public:
    Win32File(HANDLE handle, std::string path, bool flushOnClose, bool temporary)
        : m_handle(handle),
          m_path(std::move(path)),
          m_flushOnClose(flushOnClose),
          m_temporary(temporary) {}
    ~Win32File() override { Release(); }

    size_t Read(void* buffer, size_t count) override {
        char* p = static_cast<char*>(buffer);
        size_t done = 0;
        while (done < count) {
            DWORD want = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
            DWORD got = 0;
            if (!::ReadFile(m_handle, p + done, want, &got, nullptr)) {
                DWORD e = ::GetLastError();
                if (e == ERROR_HANDLE_EOF)
                    break;
                throw plat::win32::FileError(e, m_path);
            }
            if (got == 0)
                break;
            done += got;
            if (got < want)
                break;
        }
        return done;
    }

    void Write(const void* buffer, size_t count) override {
        const char* p = static_cast<const char*>(buffer);
        while (count > 0) {
            DWORD want = static_cast<DWORD>(std::min<size_t>(count, 1u << 30));
            DWORD put = 0;
            if (!::WriteFile(m_handle, p, want, &put, nullptr))
                throw plat::win32::FileError(::GetLastError(), m_path);
            if (put == 0)
                throw plat::win32::FileError(ERROR_DISK_FULL, m_path);
            p += put;
            count -= put;
        }
    }

    uint64_t Seek(int64_t offset, int from) override {
        DWORD method = from == File::begin ? FILE_BEGIN
                       : from == File::end ? FILE_END
                                           : FILE_CURRENT;
        LARGE_INTEGER distance{}, position{};
        distance.QuadPart = offset;
        if (!::SetFilePointerEx(m_handle, distance, &position, method)) {
            DWORD e = ::GetLastError();
            throw FileException(FileException::badSeek, plat::win32::ErrorText(e), m_path);
        }
        return static_cast<uint64_t>(position.QuadPart);
    }

    // A file opened for writing reaches the disk (FlushFileBuffers) before it is closed, unless
    // that is left to FlushRawFiles.
    void Close() override {
        if (m_handle == INVALID_HANDLE_VALUE)
            return;
        DWORD error = 0;
        if (m_flushOnClose && !::FlushFileBuffers(m_handle))
            error = ::GetLastError();
        const DWORD closed = Release();
        if (error == 0)
            error = closed;
        if (error != 0)
            throw plat::win32::FileError(error, m_path);
    }

    void Discard() override { Release(); }

    // No other handle may open the file (share mode 0), so it is marked for deletion through
    // this one (opened with DELETE access): the system removes it when the last handle closes,
    // at the latest when the process ends.
    void DeleteAtExit() override {
        FILE_DISPOSITION_INFO disposition{TRUE};  // its one member: delete the file
        ::SetFileInformationByHandle(m_handle, FileDispositionInfo, &disposition,
                                     sizeof disposition);
    }

  private:
    // Closes the handle; 0 or the error of the close.
    DWORD Release() {
        if (m_handle == INVALID_HANDLE_VALUE)
            return 0;
        if (m_temporary)
            plat::in_flight::Closing(this);
        const DWORD error = ::CloseHandle(m_handle) ? 0 : ::GetLastError();
        m_handle = INVALID_HANDLE_VALUE;
        return error;
    }

    HANDLE m_handle;
    std::string m_path;
    bool m_flushOnClose;
    bool m_temporary;
};

}  // namespace

namespace plat {

std::unique_ptr<RawFile> OpenRawFile(const std::string& name, unsigned flags) {
    if (name.empty())
        throw FileException(FileException::badPath, "The file name is empty.", name);
    DWORD access = GENERIC_READ;
    if (flags & File::modeReadWrite)
        access = GENERIC_READ | GENERIC_WRITE;
    else if (flags & File::modeWrite)
        access = GENERIC_WRITE;
    const bool writable = access != GENERIC_READ;
    const bool temporary = (flags & File::modeTemporary) != 0;
    if (temporary)
        access |= DELETE;  // so that the program's end can have it removed through this handle
    const DWORD disposition = (flags & File::modeCreate) ? CREATE_ALWAYS : OPEN_EXISTING;
    HANDLE h = ::CreateFileA(name.c_str(), access, 0 /* no sharing: exclusive */, nullptr,
                             disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw win32::FileError(::GetLastError(), name);
    auto file = std::make_unique<Win32File>(
        h, name, writable && (flags & File::modeDeferredFlush) == 0, temporary);
    if (temporary)
        in_flight::Opened(name, file.get());
    return file;
}

void RenameRawFile(const std::string& from, const std::string& to, bool /*flushFolder*/) {
    // Written through: the move is on the disk when the call returns, folder and all.
    if (!::MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw win32::FileError(::GetLastError(), from);
    in_flight::Gone(from);
}

namespace {

// The volume and the number of names of a file or folder; false when it cannot be opened.
bool VolumeOf(const std::string& path, DWORD& volume, DWORD& names) {
    HANDLE h =
        ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    volume = info.dwVolumeSerialNumber;
    names = info.nNumberOfLinks;
    return ok;
}

}  // namespace

bool MovableRawFile(const std::string& path, uint64_t& volume) {
    // A read-only file would stay read-only in its place, where a copy is an ordinary file.
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
        return false;
    DWORD serial = 0, names = 0;
    if (!VolumeOf(path, serial, names) || names != 1)
        return false;
    volume = serial;
    return true;
}

bool MovableRawFolder(const std::string& path, bool /*leaving*/, uint64_t& volume) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return false;
    DWORD serial = 0, names = 0;
    if (!VolumeOf(path, serial, names))
        return false;
    volume = serial;
    return true;
}

bool MoveRawFile(const std::string& from, const std::string& to, bool /*flushFolder*/,
                 bool /*toIsNew*/) {
    // No MOVEFILE_COPY_ALLOWED: a move that would copy is refused, and the caller copies.
    if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_NOT_SAME_DEVICE || error == ERROR_ACCESS_DENIED ||
        error == ERROR_WRITE_PROTECT || error == ERROR_NOT_SUPPORTED)
        return false;
    throw win32::FileError(error, from);
}

bool MoveRawFolder(const std::string& from, const std::string& to) {
    const DWORD attributes = ::GetFileAttributesA(from.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return false;
    // Without MOVEFILE_REPLACE_EXISTING an existing name is never replaced; without
    // MOVEFILE_COPY_ALLOWED nothing is copied. Any refusal leaves the folder where it was.
    return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

void FlushRawFiles(const std::vector<std::string>& names) {
    // Windows flushes file by file; a closed file is opened again to be flushed.
    for (const std::string& name : names) {
        HANDLE h = ::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            throw win32::FileError(::GetLastError(), name);
        const DWORD error = ::FlushFileBuffers(h) ? 0 : ::GetLastError();
        ::CloseHandle(h);
        if (error != 0)
            throw win32::FileError(error, name);
    }
}

void FlushRawFolder(const std::string& /*folder*/) {}

bool IsFileHeld(const std::string& name) {
    HANDLE h = ::CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        return false;
    }
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace plat
