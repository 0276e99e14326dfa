// A binary file on the disk, opened by path with the open flags of the Windows class library.
// Every failure of an operation that throws is a CFileException carrying the cause number and
// the file's name. Sharing flags are accepted for the callers' sake; they restrict nothing
// (POSIX has no mandatory sharing; on Windows every open shares reading, writing and renaming,
// and the lock keeps the log's programs apart).
#pragma once

#include "platform/CFileException.h"

#include <cstddef>
#include <cstdint>
#include <string>

// What GetStatus tells about a path.
struct CFileStatus {
    std::uint64_t m_size = 0;
    bool m_bRegular = false;    // a plain file (not a folder, device, pipe or socket)
    bool m_bDirectory = false;  // a folder
    std::uint64_t m_device = 0; // with m_inode: which file it is, whatever names it has
    std::uint64_t m_inode = 0;

    bool IsSameFile(const CFileStatus& other) const {
        return m_device == other.m_device && m_inode == other.m_inode;
    }
};

class CFile {
public:
    enum EOpenFlags : unsigned {
        MODE_READ = 0x0000,
        MODE_WRITE = 0x0001,
        MODE_READ_WRITE = 0x0002,
        SHARE_DENY_WRITE = 0x0020,
        SHARE_DENY_NONE = 0x0040,
        MODE_CREATE = 0x1000,      // create the file; an existing one is truncated...
        MODE_NO_TRUNCATE = 0x2000, // ...unless this flag is given too
        TYPE_BINARY = 0x8000,
    };

    CFile() = default;
    // Opens at once; throws CFileException when the open fails.
    CFile(const std::string& path, unsigned flags);
    ~CFile();

    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    CFile(CFile&& other) noexcept;
    CFile& operator=(CFile&& other) noexcept;

    // Opens without throwing: false on failure, with the exception's content in *error.
    bool Open(const std::string& path, unsigned flags, CFileException* error = nullptr);

    bool IsOpen() const { return m_fd >= 0; }
    const std::string& GetFilePath() const { return m_strPath; }
    int GetHandle() const { return m_fd; }

    std::uint64_t GetLength() const;
    // What the open file is and how long it is.
    CFileStatus GetStatus() const;
    // Moves to the end of the file and returns that position.
    std::uint64_t SeekToEnd();
    void Seek(std::uint64_t position);
    // Reads up to count bytes; fewer only at the end of the file.
    std::size_t Read(void* buffer, std::size_t count);
    // Reads up to count bytes from position on, leaving the current position; fewer only at
    // the end of the file.
    std::size_t ReadAt(std::uint64_t position, void* buffer, std::size_t count);
    // Whether ReadAt may be called on several threads at once, and reads at once when it is.
    static bool ReadsAtOnce();
    // Writes all count bytes at the current position, or throws.
    void Write(const void* buffer, std::size_t count);
    // Puts the file's data and size on the disk (fsync).
    void Flush();
    void SetLength(std::uint64_t length);
    // An advisory lock on the whole file, held until Unlock or Close: shared for readers,
    // exclusive for writers; it waits for the programs that hold a lock in the way. Every
    // program writing the log takes it. False (and no lock) where the file system has none.
    bool Lock(bool exclusive);
    void Unlock() noexcept;

    // Closes the file; throws when the system reports an error on closing.
    void Close();
    // Closes the file and ignores every error.
    void Abort() noexcept;

    static void Rename(const std::string& oldPath, const std::string& newPath);
    static void Remove(const std::string& path);
    // Makes newPath a second name of the file at existingPath.
    static void Link(const std::string& existingPath, const std::string& newPath);
    // Whether Rename may replace a file that is open (POSIX); Windows refuses that, but renames
    // an open file away from its path.
    static bool ReplacesOpenFiles();
    // Puts the folder that holds path, with its entries' names, on the disk.
    static void SyncFolderOf(const std::string& path);
    // False when nothing exists at path (or it cannot be examined); errno value in *osError.
    static bool GetStatus(const std::string& path, CFileStatus& status, int* osError = nullptr);
    // The path that symbolic links at path lead to, where a file is written in their stead
    // (also when that file does not exist yet); path itself when it is no link.
    static std::string ResolveLinks(const std::string& path);

private:
    [[noreturn]] void ThrowErrno(int err) const;
    // Reads until count bytes are in or readSome(at, wanted, done) finds the end.
    template <class ReadSome>
    std::size_t ReadFully(void* buffer, std::size_t count, ReadSome readSome);
    std::uint64_t SeekTo(std::int64_t offset, int whence);

    int m_fd = -1;
    std::string m_strPath;
};
