// Files through CreateFileW. Every open shares reading, writing and deleting with the other
// programs: as on POSIX, the log's lock (LockFileEx) is what keeps its writers and readers
// apart, and a shared delete lets a rewrite rename a log that another program holds open, so
// that it finds the new log at the path as it does on POSIX. Win32 error codes are the
// exceptions' system codes.
#include "platform/CFile.h"

#include "platform/win32/WideText.h"

#include <algorithm>
#include <utility>

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The most one ReadFile or WriteFile call is given.
constexpr std::size_t kLargestTransfer = 1u << 30;

int LastError() {
    return static_cast<int>(::GetLastError());
}

CFileStatus StatusOf(HANDLE h, int* osError) {
    CFileStatus status;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(h, &info) == 0) {
        // A device or pipe has no file information: neither a plain file nor a folder.
        if (osError != nullptr) {
            *osError = ::GetFileType(h) == FILE_TYPE_DISK ? LastError() : 0;
        }
        return status;
    }
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.m_bDirectory = folder;
    status.m_bRegular = !folder && ::GetFileType(h) == FILE_TYPE_DISK;
    status.m_size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    status.m_device = info.dwVolumeSerialNumber;
    status.m_inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    if (osError != nullptr) {
        *osError = 0;
    }
    return status;
}

OVERLAPPED AtOffset(std::uint64_t position) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    return at;
}

} // namespace

bool CFile::Open(const std::string& path, unsigned flags, CFileException* error) {
    Abort();
    DWORD access = GENERIC_READ;
    switch (flags & 3u) {
    case MODE_WRITE:
        access = GENERIC_WRITE;
        break;
    case MODE_READ_WRITE:
        access = GENERIC_READ | GENERIC_WRITE;
        break;
    default:
        break;
    }
    DWORD creation = OPEN_EXISTING;
    if ((flags & MODE_CREATE) != 0) {
        creation = (flags & MODE_NO_TRUNCATE) != 0 ? OPEN_ALWAYS : CREATE_ALWAYS;
    }
    const HANDLE h = ::CreateFileW(Utf8ToWide(path).c_str(), access, kShareAll, nullptr, creation,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (error != nullptr) {
            *error = CFileException::FromErrno(LastError(), path);
        }
        return false;
    }
    m_fd = HandleToInt(h);
    m_strPath = path;
    return true;
}

void CFile::ThrowErrno(int err) const {
    throw CFileException::FromErrno(err, m_strPath);
}

std::uint64_t CFile::GetLength() const {
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(IntToHandle(m_fd), &size) == 0) {
        ThrowErrno(LastError());
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

CFileStatus CFile::GetStatus() const {
    int osError = 0;
    const CFileStatus status = StatusOf(IntToHandle(m_fd), &osError);
    if (osError != 0) {
        ThrowErrno(osError);
    }
    return status;
}

std::uint64_t CFile::SeekToEnd() {
    return SeekTo(0, FILE_END);
}

void CFile::Seek(std::uint64_t position) {
    SeekTo(static_cast<std::int64_t>(position), FILE_BEGIN);
}

std::uint64_t CFile::SeekTo(std::int64_t offset, int whence) {
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    LARGE_INTEGER at{};
    if (::SetFilePointerEx(IntToHandle(m_fd), distance, &at, static_cast<DWORD>(whence)) == 0) {
        ThrowErrno(LastError());
    }
    return static_cast<std::uint64_t>(at.QuadPart);
}

std::size_t CFile::Read(void* buffer, std::size_t count) {
    return ReadFully(buffer, count, [this](unsigned char* p, std::size_t n, std::size_t) {
        DWORD got = 0;
        if (::ReadFile(IntToHandle(m_fd), p, static_cast<DWORD>(n), &got, nullptr) == 0) {
            return ::GetLastError() == ERROR_HANDLE_EOF ? 0L : -1L;
        }
        return static_cast<long>(got);
    });
}

std::size_t CFile::ReadAt(std::uint64_t position, void* buffer, std::size_t count) {
    // A read at an offset moves the position of a file opened for plain reads: it is put back.
    const std::uint64_t current = SeekTo(0, FILE_CURRENT);
    const std::size_t done = ReadFully(
        buffer, count, [this, position](unsigned char* p, std::size_t n, std::size_t already) {
            OVERLAPPED at = AtOffset(position + already);
            DWORD got = 0;
            if (::ReadFile(IntToHandle(m_fd), p, static_cast<DWORD>(n), &got, &at) == 0) {
                return ::GetLastError() == ERROR_HANDLE_EOF ? 0L : -1L;
            }
            return static_cast<long>(got);
        });
    Seek(current);
    return done;
}

bool CFile::ReadsAtOnce() {
    // A read at an offset goes through the handle's own position (put back after it), and the
    // system takes one read at a time on a handle opened for plain reads.
    return false;
}

template <class ReadSome>
std::size_t CFile::ReadFully(void* buffer, std::size_t count, ReadSome readSome) {
    auto* p = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const long n = readSome(p + done, std::min(count - done, kLargestTransfer), done);
        if (n < 0) {
            ThrowErrno(LastError());
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void CFile::Write(const void* buffer, std::size_t count) {
    const auto* p = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const auto chunk = static_cast<DWORD>(std::min(count - done, kLargestTransfer));
        DWORD written = 0;
        if (::WriteFile(IntToHandle(m_fd), p + done, chunk, &written, nullptr) == 0) {
            ThrowErrno(LastError());
        }
        if (written == 0) {
            ThrowErrno(ERROR_WRITE_FAULT);
        }
        done += written;
    }
}

void CFile::Flush() {
    if (::FlushFileBuffers(IntToHandle(m_fd)) == 0) {
        ThrowErrno(LastError());
    }
}

void CFile::SetLength(std::uint64_t length) {
    const std::uint64_t current = SeekTo(0, FILE_CURRENT);
    Seek(length);
    if (::SetEndOfFile(IntToHandle(m_fd)) == 0) {
        const int err = LastError();
        Seek(current);
        ThrowErrno(err);
    }
    Seek(current);
}

bool CFile::Lock(bool exclusive) {
    OVERLAPPED whole{};
    const DWORD mode = exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    return ::LockFileEx(IntToHandle(m_fd), mode, 0, MAXDWORD, MAXDWORD, &whole) != 0;
}

void CFile::Unlock() noexcept {
    if (m_fd >= 0) {
        OVERLAPPED whole{};
        ::UnlockFileEx(IntToHandle(m_fd), 0, MAXDWORD, MAXDWORD, &whole);
    }
}

void CFile::Close() {
    if (m_fd < 0) {
        return;
    }
    const HANDLE h = IntToHandle(std::exchange(m_fd, -1));
    if (::CloseHandle(h) == 0) {
        ThrowErrno(LastError());
    }
}

void CFile::Abort() noexcept {
    if (m_fd >= 0) {
        ::CloseHandle(IntToHandle(m_fd));
        m_fd = -1;
    }
}

void CFile::Rename(const std::string& oldPath, const std::string& newPath) {
    if (::MoveFileExW(Utf8ToWide(oldPath).c_str(), Utf8ToWide(newPath).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        throw CFileException::FromErrno(LastError(), oldPath);
    }
}

void CFile::Remove(const std::string& path) {
    if (::DeleteFileW(Utf8ToWide(path).c_str()) == 0) {
        throw CFileException::FromErrno(LastError(), path);
    }
}

void CFile::Link(const std::string& existingPath, const std::string& newPath) {
    if (::CreateHardLinkW(Utf8ToWide(newPath).c_str(), Utf8ToWide(existingPath).c_str(), nullptr) ==
        0) {
        throw CFileException::FromErrno(LastError(), newPath);
    }
}

bool CFile::ReplacesOpenFiles() {
    return false;
}

void CFile::SyncFolderOf(const std::string&) {
    // A folder cannot be flushed on Windows; the renames are written through instead.
}

bool CFile::GetStatus(const std::string& path, CFileStatus& status, int* osError) {
    // Opened for no access at all, which every sharing mode allows; folders too.
    const HANDLE h = ::CreateFileW(Utf8ToWide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (osError != nullptr) {
            *osError = LastError();
        }
        return false;
    }
    int error = 0;
    status = StatusOf(h, &error);
    ::CloseHandle(h);
    if (osError != nullptr) {
        *osError = error;
    }
    return error == 0;
}

std::string CFile::ResolveLinks(const std::string& path) {
    // Symbolic links need a privilege on Windows and no log is kept behind one: the path is
    // the file's own.
    return path;
}
