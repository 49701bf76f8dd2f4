// POSIX files: open(2) plus an exclusive lock, so that a second open of the same file fails from
// this process (a table of open device and inode numbers) and from any other (flock). A staged
// file is moved with rename(2) where it shares the game folder's device; copies go through
// copy_file_range, else sendfile, else File's own loop.
#include "platform/raw_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "platform/file.h"
#include "platform/host.h"
#include "platform/in_flight.h"
#include "platform/posix/errors.h"

namespace {

using FileKey = std::pair<dev_t, ino_t>;

// Never destroyed: a worker may still hold a file while the process ends.
std::mutex& TableMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::set<FileKey>& OpenTable() {
    static auto* t = new std::set<FileKey>;
    return *t;
}

// Flushes the file's data and size to the disk; 0 or the error. A file system that cannot
// flush (EINVAL: a special file) has nothing more to give.
int SyncToDisk(int fd) {
    while (::fsync(fd) != 0) {
        if (errno == EINTR)
            continue;
        return errno == EINVAL ? 0 : errno;
    }
    return 0;
}

// Flushes the folder that holds path to the disk, so that a new name in it survives a power cut.
void SyncFolderOf(const std::string& path, const std::string& name) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;  // a folder that cannot be read cannot be flushed either; the rename stands
    const int error = SyncToDisk(fd);
    ::close(fd);
    if (error != 0)
        throw plat::posix::FileError(error, name);
}

class PosixFile final : public plat::RawFile {
  public:
    PosixFile(int fd, FileKey key, std::string path, bool flushOnClose, bool temporary)
        : m_fd(fd),
          m_key(key),
          m_path(std::move(path)),
          m_flushOnClose(flushOnClose),
          m_temporary(temporary) {}
    ~PosixFile() override { Release(); }

    size_t Read(void* buffer, size_t count) override {
        for (;;) {
            ssize_t n = ::read(m_fd, buffer, count);
            if (n >= 0)
                return static_cast<size_t>(n);
            if (errno != EINTR)
                throw plat::posix::FileError(errno, m_path);
        }
    }

    void Write(const void* buffer, size_t count) override {
        const char* p = static_cast<const char*>(buffer);
        while (count > 0) {
            ssize_t n = ::write(m_fd, p, count);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw plat::posix::FileError(errno, m_path);
            }
            if (n == 0)
                throw plat::posix::FileError(ENOSPC, m_path);
            p += n;
            count -= static_cast<size_t>(n);
        }
    }

    uint64_t Seek(int64_t offset, int from) override {
        int whence = from == File::begin ? SEEK_SET : from == File::end ? SEEK_END : SEEK_CUR;
        off_t r = ::lseek(m_fd, static_cast<off_t>(offset), whence);
        if (r < 0)
            throw FileException(FileException::badSeek, std::strerror(errno), m_path);
        return static_cast<uint64_t>(r);
    }

    void Close() override {
        if (m_fd < 0)
            return;
        const int synced = m_flushOnClose ? SyncToDisk(m_fd) : 0;
        const int closed = Release();
        if (synced != 0 || closed != 0)
            throw plat::posix::FileError(synced != 0 ? synced : closed, m_path);
    }

    void Discard() override { Release(); }

    // copy_file_range within a file system (a clone where the file system shares blocks), else
    // sendfile, which copies between any two regular files without the bytes leaving the kernel.
    bool CopyFrom(plat::RawFile& source, size_t count, size_t& copied) override {
        copied = 0;
        auto* from = dynamic_cast<PosixFile*>(&source);
        if (from == nullptr || from->m_fd < 0 || m_fd < 0)
            return false;
        for (; !m_noRangeCopy;) {
            const ssize_t n = ::copy_file_range(from->m_fd, nullptr, m_fd, nullptr, count, 0);
            if (n >= 0) {
                copied = static_cast<size_t>(n);
                return true;
            }
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
                errno != EPERM && errno != EBADF)
                throw plat::posix::FileError(errno, m_path);
            m_noRangeCopy = true;  // not between these two: the next pieces go to sendfile
        }
        for (;;) {
            const ssize_t n = ::sendfile(m_fd, from->m_fd, nullptr, count);
            if (n >= 0) {
                copied = static_cast<size_t>(n);
                return true;
            }
            if (errno == EINTR)
                continue;
            if (errno == EINVAL || errno == ENOSYS)
                return false;
            throw plat::posix::FileError(errno, m_path);
        }
    }

    // A name can go while the file is open; the data goes with the last descriptor.
    void DeleteAtExit() override { ::unlink(plat::NativePath(m_path).c_str()); }

  private:
    // Closes the descriptor; 0 or the error close reported (EINTR leaves it closed on Linux).
    // The lock goes with the descriptor (no other process shares it: the descriptor is closed on
    // exec, and the program forks nothing while it works); the file leaves the table only once
    // it is closed, so that another open of it in this process never meets the lock.
    int Release() {
        if (m_fd < 0)
            return 0;
        if (m_temporary)
            plat::in_flight::Closing(this);
        std::lock_guard<std::mutex> lock(TableMutex());
        const int error = ::close(m_fd) == 0 || errno == EINTR ? 0 : errno;
        m_fd = -1;
        OpenTable().erase(m_key);
        return error;
    }

    int m_fd;
    FileKey m_key;
    std::string m_path;
    bool m_flushOnClose;
    bool m_temporary;
    bool m_noRangeCopy = false;  // copy_file_range refused a copy into this file
};

}  // namespace

namespace plat {

std::unique_ptr<RawFile> OpenRawFile(const std::string& name, unsigned flags) {
    const std::string path = NativePath(name);
    if (path.empty())
        throw FileException(FileException::badPath, "The file name is empty.", name);

    int oflags = O_CLOEXEC;
    if (flags & File::modeReadWrite)
        oflags |= O_RDWR;
    else if (flags & File::modeWrite)
        oflags |= O_WRONLY;
    else
        oflags |= O_RDONLY;
    if (flags & File::modeCreate)
        oflags |= O_CREAT;  // emptied below, once the lock is held

    int fd = ::open(path.c_str(), oflags, 0666);
    if (fd < 0)
        throw posix::FileError(errno, name);

    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        throw posix::FileError(e, name);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw FileException(FileException::accessDenied, "The path names a folder.", name);
    }

    FileKey key{st.st_dev, st.st_ino};
    {
        std::lock_guard<std::mutex> lock(TableMutex());
        if (OpenTable().count(key) != 0) {
            ::close(fd);
            throw FileException(FileException::sharingViolation,
                                "The file is in use by this program.", name);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            throw FileException(FileException::sharingViolation,
                                "The file is in use by another program.", name);
        }
        OpenTable().insert(key);
    }
    const bool temporary = (flags & File::modeTemporary) != 0;
    const bool flushOnClose = (flags & (File::modeWrite | File::modeReadWrite)) != 0 &&
                              (flags & File::modeDeferredFlush) == 0;
    auto file = std::make_unique<PosixFile>(fd, key, name, flushOnClose, temporary);
    if (temporary)
        in_flight::Opened(path, file.get());
    if ((flags & File::modeCreate) && ::ftruncate(fd, 0) != 0)
        throw posix::FileError(errno, name);
    return file;
}

void RenameRawFile(const std::string& from, const std::string& to, bool flushFolder) {
    const std::string source = NativePath(from);
    const std::string target = NativePath(to);
    // A file that replaces another one takes over its permission bits (not set-id or sticky
    // bits, which new contents never inherit), so an update leaves the file as usable as before.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::chmod(source.c_str(), old.st_mode & 0777);
    if (::rename(source.c_str(), target.c_str()) != 0)
        throw posix::FileError(errno, from);
    in_flight::Gone(source);
    if (flushFolder)
        SyncFolderOf(target, to);
}

namespace {

// The bits a new file gets: 0666 less the process's file mode mask (read without changing it).
mode_t NewFileMode() {
    static const mode_t mode = [] {
        mode_t mask = 022;
        if (FILE* status = std::fopen("/proc/self/status", "re")) {
            char line[256];
            while (std::fgets(line, sizeof line, status) != nullptr) {
                unsigned value = 0;
                if (std::sscanf(line, "Umask: %o", &value) == 1) {
                    mask = static_cast<mode_t>(value);
                    break;
                }
            }
            std::fclose(status);
        }
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

}  // namespace

bool MovableRawFile(const std::string& path, uint64_t& volume) {
    struct stat file {};
    if (::lstat(NativePath(path).c_str(), &file) != 0 || !S_ISREG(file.st_mode) ||
        file.st_nlink != 1)
        return false;
    volume = file.st_dev;
    return true;
}

bool MovableRawFolder(const std::string& path, bool leaving, uint64_t& volume) {
    const std::string folder = NativePath(path);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // A folder on read-only media, or one this process may not change, keeps its files.
    if (leaving && ::access(folder.c_str(), W_OK) != 0)
        return false;
    volume = st.st_dev;
    return true;
}

bool MoveRawFile(const std::string& from, const std::string& to, bool flushFolder, bool toIsNew) {
    const std::string source = NativePath(from);
    const std::string target = NativePath(to);
    struct stat own {
    }, old{};
    if (::stat(source.c_str(), &own) != 0)
        throw posix::FileError(errno, from);
    const mode_t mode = !toIsNew && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)
                            ? old.st_mode & 0777
                            : NewFileMode();
    if ((own.st_mode & 07777) != mode)
        ::chmod(source.c_str(), mode);
    if (::rename(source.c_str(), target.c_str()) != 0) {
        const int error = errno;
        if ((own.st_mode & 07777) != mode)
            ::chmod(source.c_str(), own.st_mode & 07777);
        if (error == EXDEV || error == EPERM || error == EACCES || error == EROFS ||
            error == ENOTSUP || error == EBUSY)
            return false;
        throw posix::FileError(error, from);
    }
    if (flushFolder)
        SyncFolderOf(target, to);
    return true;
}

bool MoveRawFolder(const std::string& from, const std::string& to) {
    const std::string source = NativePath(from);
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // Never over a folder that appeared in the meantime: rename(2) would replace an empty one.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, NativePath(to).c_str(), RENAME_NOREPLACE) ==
        0)
        return true;
    const int error = errno;
    if (error == EXDEV || error == EPERM || error == EACCES || error == EROFS || error == EBUSY ||
        error == EEXIST || error == ENOTEMPTY || error == EINVAL || error == ENOSYS ||
        error == ENOTSUP)
        return false;  // EINVAL, ENOSYS, ENOTSUP: a file system without RENAME_NOREPLACE
    throw posix::FileError(error, from);
}

void FlushRawFiles(const std::vector<std::string>& names) {
    // The first file of each file system stands for all of them: syncfs writes out every file
    // of the file system with one wait for the disk, where an fsync of each would wait once per
    // file. A single file is flushed alone, so that one copy does not wait on other programs'
    // writes.
    std::vector<std::pair<dev_t, const std::string*>> systems;
    for (const std::string& name : names) {
        struct stat st {};
        if (::stat(NativePath(name).c_str(), &st) != 0)
            throw posix::FileError(errno, name);
        if (std::none_of(systems.begin(), systems.end(),
                         [&](const auto& s) { return s.first == st.st_dev; }))
            systems.emplace_back(st.st_dev, &name);
    }
    for (const auto& [device, name] : systems) {
        int fd = ::open(NativePath(*name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw posix::FileError(errno, *name);
        int error = 0;
        if (names.size() == 1)
            error = SyncToDisk(fd);
        else
            do
                error = ::syncfs(fd) == 0 ? 0 : errno;
            while (error == EINTR);
        ::close(fd);
        if (error != 0)
            throw posix::FileError(error, *name);
    }
}

void FlushRawFolder(const std::string& folder) {
    SyncFolderOf(NativePath(folder) + "/", folder);
}

bool IsFileHeld(const std::string& name) {
    const std::string path = NativePath(name);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool held = false;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        std::lock_guard<std::mutex> lock(TableMutex());
        held = OpenTable().count(FileKey{st.st_dev, st.st_ino}) != 0;
        if (!held) {
            held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            if (!held)
                ::flock(fd, LOCK_UN);
        }
    }
    ::close(fd);
    return held;
}

}  // namespace plat
