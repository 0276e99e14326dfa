// The causes of the POSIX error numbers, and the numbers that say a path names nothing or
// something already.
#include "platform/CFileException.h"

#include <cerrno>

int CFileException::OsErrorToCause(int err) {
    switch (err) {
    case 0:
        return NONE;
    case ENOENT:
        return FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return BAD_PATH;
    case EMFILE:
    case ENFILE:
        return TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
        return ACCESS_DENIED;
    case EBADF:
        return INVALID_FILE;
    case ENOTEMPTY:
        return REMOVE_CURRENT_DIR;
    case EMLINK:
        return DIRECTORY_FULL;
    case ESPIPE:
    case EOVERFLOW:
        return BAD_SEEK;
    case EIO:
    case ENXIO:
        return HARD_IO;
    case EBUSY:
    case ETXTBSY:
        return SHARING_VIOLATION;
    case EAGAIN:
    case EDEADLK:
    case ENOLCK:
        return LOCK_VIOLATION;
    case ENOSPC:
#ifdef EDQUOT // a disk quota; not every system's C library names it
    case EDQUOT:
#endif
    case EFBIG:
        return DISK_FULL;
    default:
        return GENERIC;
    }
}

bool CFileException::IsNotFoundError(int osError) {
    return osError == ENOENT;
}

bool CFileException::IsExistsError(int osError) {
    return osError == EEXIST;
}
