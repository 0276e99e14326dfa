// A lock file as QLockFile keeps it, so that QSettings and this program exclude each other: made
// with O_EXCL, holding "pid\nprogram\nhost\nmachine id\nboot id\n", removed when released. A lock
// left by a process that is gone (on this machine, since this boot), or older than QLockFile's
// stale time, is taken over the way QLockFile does it (under "<lock>.rmlock").
#pragma once

#include <chrono>
#include <string>

class CPosixLockFile {
public:
    explicit CPosixLockFile(std::string path);
    ~CPosixLockFile();
    CPosixLockFile(const CPosixLockFile&) = delete;
    CPosixLockFile& operator=(const CPosixLockFile&) = delete;

    // Waits at most wait for the lock; false when it stays held or cannot be made.
    bool Lock(std::chrono::milliseconds wait);
    void Unlock();

    // QLockFile's stale time: a lock file older than this is taken over whoever made it.
    static constexpr std::chrono::seconds kStaleTime{30};

private:
    enum class ETry { Locked, Held, Failed };
    static ETry TryCreate(const std::string& path);
    static bool IsStale(const std::string& path);

    std::string m_path;
    bool m_locked = false;
};
