/*
 * Takes an exclusive flock without waiting and holds it through the open descriptor until the
 * object is destroyed; the file itself stays on the disk.
 */
#include "platform/CInstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// An flock on the file: the kernel drops it with the last descriptor.

CInstanceLock::~CInstanceLock() {
    if (m_handle >= 0) {
        ::close(static_cast<int>(m_handle));
    }
}

CInstanceLock::ETake CInstanceLock::Take(const std::string& path) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return ETake::CannotOpen;
    }
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_handle = fd;
        return ETake::Held;
    }
    // The reason is read from errno before close, which may overwrite it.
    const ETake why = errno == EWOULDBLOCK ? ETake::Busy : ETake::CannotLock;
    ::close(fd);
    // A refused lock leaves m_handle untouched.
    return why;
}
