// errno to the file exception's cause code.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/exceptions.h"

namespace plat::posix {

// Folds the many errno values into a few causes, to which FileError adds the system's text and the
// file's name. Callers pass errno as a value, so it must be saved before a cleanup call can change
// it.
inline int CauseFromErrno(int e) {
    switch (e) {
        case ENOENT:
            return FileException::fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return FileException::badPath;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
            return FileException::accessDenied;
        case EMFILE:
        case ENFILE:
            return FileException::tooManyOpenFiles;
        case ENOSPC:
        // A used-up quota or a file size limit counts as a full disk.
        case EDQUOT:
        case EFBIG:
            return FileException::diskFull;
        case EIO:
            return FileException::hardIO;
        // This is what a non-blocking flock reports when the lock is taken.
        case EWOULDBLOCK:
            return FileException::sharingViolation;
        default:
            return FileException::genericException;
    }
}

inline FileException FileError(int e, const std::string& name) {
    return FileException(CauseFromErrno(e), std::strerror(e), name);
}

}  // namespace plat::posix
