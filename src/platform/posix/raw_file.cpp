// POSIX files: open(2) plus an exclusive lock, so that a second open of the same file fails from
// this process (a table of open device and inode numbers) and from any other (flock).
#include "platform/raw_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "platform/file.h"
#include "platform/host.h"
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

class PosixFile final : public plat::RawFile {
  public:
    PosixFile(int fd, FileKey key, std::string path)
        : m_fd(fd), m_key(key), m_path(std::move(path)) {}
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

    void Close() override { Release(); }

  private:
    void Release() {
        if (m_fd < 0)
            return;
        {
            std::lock_guard<std::mutex> lock(TableMutex());
            OpenTable().erase(m_key);
        }
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }

    int m_fd;
    FileKey m_key;
    std::string m_path;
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
    auto file = std::make_unique<PosixFile>(fd, key, name);
    if ((flags & File::modeCreate) && ::ftruncate(fd, 0) != 0)
        throw posix::FileError(errno, name);
    return file;
}

void RenameRawFile(const std::string& from, const std::string& to) {
    if (::rename(NativePath(from).c_str(), NativePath(to).c_str()) != 0)
        throw posix::FileError(errno, from);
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
