// A lock that one process at a time holds on a file and that the system drops when its holder
// ends in any way (exit, crash, kill), so that it never goes stale: one running instance per
// user. The file is opened close-on-exec, so that a program started meanwhile never inherits
// the lock.
#pragma once

#include <cstdint>
#include <string>

class CInstanceLock {
public:
    enum class ETake {
        Held,       // the lock is ours
        Busy,       // another process holds it
        CannotOpen, // the lock file cannot be opened or made
        CannotLock, // the file system refused the lock for another reason
    };

    CInstanceLock() = default;
    // Releases the lock.
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // Opens or makes the file at path (UTF-8; readable by the user alone) and takes the lock
    // without waiting. Anything but Held leaves nothing open.
    ETake Take(const std::string& path);

    bool IsHeld() const { return m_handle >= 0; }

private:
    std::intptr_t m_handle = -1;
};
