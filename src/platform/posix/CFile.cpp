/*
 * File access straight over POSIX descriptors, with failures thrown as exceptions that carry the
 * path, except where a method returns a result instead. Open sets the descriptor and path that the
 * member operations share, and Close or Abort gives the descriptor up. Reads and writes loop until
 * the whole count is done, across short transfers and signals. The static functions work on paths
 * alone and need no open file.
 */
#include "platform/CFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result can always be opened as
// a folder.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

CFileStatus StatusOf(const struct stat& st) {
    CFileStatus status;
    status.m_size = static_cast<std::uint64_t>(st.st_size);
    status.m_bRegular = S_ISREG(st.st_mode);
    status.m_bDirectory = S_ISDIR(st.st_mode);
    status.m_device = static_cast<std::uint64_t>(st.st_dev);
    status.m_inode = static_cast<std::uint64_t>(st.st_ino);
    return status;
}

} // namespace

// A file still open is dropped first, without an error report. When opening fails the object stays
// closed.
bool CFile::Open(const std::string& path, unsigned flags, CFileException* error) {
    Abort();
    int oflags = O_CLOEXEC | O_NONBLOCK; // never wait on a pipe or device at the path
    // The low two bits choose the access; a value that is neither write nor read-write opens for
    // reading only.
    switch (flags & 3u) {
    case MODE_WRITE:
        oflags |= O_WRONLY;
        break;
    case MODE_READ_WRITE:
        oflags |= O_RDWR;
        break;
    default:
        oflags |= O_RDONLY;
        break;
    }
    if ((flags & MODE_CREATE) != 0) {
        oflags |= O_CREAT;
        // Creating empties a file that already exists unless MODE_NO_TRUNCATE is given.
        if ((flags & MODE_NO_TRUNCATE) == 0) {
            oflags |= O_TRUNC;
        }
    }
    int fd;
    do {
        fd = ::open(path.c_str(), oflags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Saved at once, since later calls may change errno.
        const int err = errno;
        if (error != nullptr) {
            *error = CFileException::FromErrno(err, path);
            // Creating a file in a folder that does not exist: the path is wrong, not the file.
            if (err == ENOENT && (flags & MODE_CREATE) != 0) {
                *error = CFileException(CFileException::BAD_PATH, err, path);
            }
        }
        return false;
    }
    // Non-blocking mode was wanted for the open alone; with it left on, reads from a pipe could
    // fail with EAGAIN instead of waiting.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) {
        ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    }
    m_fd = fd;
    m_strPath = path;
    return true;
}

void CFile::ThrowErrno(int err) const {
    throw CFileException::FromErrno(err, m_strPath);
}

std::uint64_t CFile::GetLength() const {
    return GetStatus().m_size;
}

CFileStatus CFile::GetStatus() const {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        ThrowErrno(errno);
    }
    return StatusOf(st);
}

std::uint64_t CFile::SeekToEnd() {
    return SeekTo(0, SEEK_END);
}

void CFile::Seek(std::uint64_t position) {
    SeekTo(static_cast<std::int64_t>(position), SEEK_SET);
}

std::uint64_t CFile::SeekTo(std::int64_t offset, int whence) {
    const off_t pos = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (pos < 0) {
        const int err = errno;
        // EBADF is what a seek on a closed object gives, as m_fd is -1 then.
        throw CFileException(err == EBADF ? CFileException::INVALID_FILE : CFileException::BAD_SEEK,
                             err, m_strPath);
    }
    return static_cast<std::uint64_t>(pos);
}

std::size_t CFile::Read(void* buffer, std::size_t count) {
    return ReadFully(buffer, count, [this](unsigned char* p, std::size_t n, std::size_t) {
        return ::read(m_fd, p, n);
    });
}

std::size_t CFile::ReadAt(std::uint64_t position, void* buffer, std::size_t count) {
    return ReadFully(buffer, count,
                     [this, position](unsigned char* p, std::size_t n, std::size_t done) {
                         // Each round goes on where the last stopped: from position 100 with 30
                         // bytes done, it reads at 130. The file's own position does not move.
                         return ::pread(m_fd, p, n, static_cast<off_t>(position + done));
                     });
}

bool CFile::ReadsAtOnce() {
    return true; // pread keeps no position
}

// Returns less than count only at the end of the file. An error throws even when some bytes are
// already in the buffer.
template <class ReadSome>
std::size_t CFile::ReadFully(void* buffer, std::size_t count, ReadSome readSome) {
    auto* p = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = readSome(p + done, count - done, done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno(errno);
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// When this throws, the first part of the data may already be in the file.
void CFile::Write(const void* buffer, std::size_t count) {
    const auto* p = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno(errno);
        }
        if (n == 0) {
            // No progress without an error would repeat forever, so it is reported as an I/O
            // error.
            ThrowErrno(EIO);
        }
        done += static_cast<std::size_t>(n);
    }
}

void CFile::Flush() {
    if (::fsync(m_fd) != 0) {
        ThrowErrno(errno);
    }
}

// The file position stays where it was: after shortening, a write without a Seek first may leave a
// gap of zeros.
void CFile::SetLength(std::uint64_t length) {
    int rc;
    do {
        rc = ::ftruncate(m_fd, static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ThrowErrno(errno);
    }
}

// Waits until the lock is granted. The lock belongs to this opening of the file, so a second Open
// of the same file, even in this process, competes with it. It is advisory: only those who also
// call flock are held off.
bool CFile::Lock(bool exclusive) {
    int rc;
    do {
        rc = ::flock(m_fd, exclusive ? LOCK_EX : LOCK_SH);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

void CFile::Unlock() noexcept {
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
    }
}

void CFile::Close() {
    if (m_fd < 0) {
        return;
    }
    // Cleared before the close, so that the object counts as closed even when this throws.
    const int fd = std::exchange(m_fd, -1);
    // The descriptor is gone even when close reports an error, so it is never retried.
    if (::close(fd) != 0 && errno != EINTR) {
        ThrowErrno(errno);
    }
}

void CFile::Abort() noexcept {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// An existing file at newPath is replaced in one step. The exception names oldPath whichever of
// the two paths was at fault.
void CFile::Rename(const std::string& oldPath, const std::string& newPath) {
    if (::rename(oldPath.c_str(), newPath.c_str()) != 0) {
        throw CFileException::FromErrno(errno, oldPath);
    }
}

void CFile::Remove(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        throw CFileException::FromErrno(errno, path);
    }
}

// Unlike Rename, this fails when newPath exists, and leaves that file as it is.
void CFile::Link(const std::string& existingPath, const std::string& newPath) {
    if (::link(existingPath.c_str(), newPath.c_str()) != 0) {
        throw CFileException::FromErrno(errno, newPath);
    }
}

// Rename works over a file that others have open; they keep the old contents through their
// descriptors.
bool CFile::ReplacesOpenFiles() {
    return true;
}

// A new or renamed entry is part of the folder's data, so syncing the file alone need not make its
// name survive a power cut.
void CFile::SyncFolderOf(const std::string& path) {
    const std::string folder = FolderOf(path);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw CFileException::FromErrno(errno, folder);
    }
    const int rc = ::fsync(fd);
    // Taken before close, which may overwrite errno.
    const int err = errno;
    ::close(fd);
    // Some file systems cannot sync a folder at all; that is no failure of ours.
    if (rc != 0 && err != EINVAL && err != EROFS) {
        throw CFileException::FromErrno(err, folder);
    }
}

// Follows symbolic links. On failure status is left untouched and the reason goes to osError.
bool CFile::GetStatus(const std::string& path, CFileStatus& status, int* osError) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (osError != nullptr) {
            *osError = errno;
        }
        return false;
    }
    status = StatusOf(st);
    if (osError != nullptr) {
        *osError = 0;
    }
    return true;
}

std::string CFile::ResolveLinks(const std::string& path) {
    std::string current = path;
    // A link whose target is missing still names where the file will be: its links are
    // followed one by one, as far as the system itself would.
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            break;
        }
        char target[PATH_MAX];
        // readlink adds no terminating zero, so the text's length comes from n.
        const ssize_t n = ::readlink(current.c_str(), target, sizeof target - 1);
        if (n <= 0) {
            break;
        }
        const std::string next(target, static_cast<std::size_t>(n));
        // A relative target counts from the link's own folder: /a/link pointing to b/c becomes
        // /a/b/c.
        current = next.front() == '/' ? next : FolderOf(current) + "/" + next;
    }
    // A path that is no link itself comes back as given, even when it is relative or a folder
    // above it is a link.
    if (current == path) {
        return path;
    }
    char resolved[PATH_MAX];
    // realpath needs the file to exist; for a missing target the path followed so far is the
    // answer.
    return ::realpath(current.c_str(), resolved) != nullptr ? std::string(resolved) : current;
}
