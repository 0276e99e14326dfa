/*
 * Keeps a flag that a poll on the descriptor can wait for; Set raises it, Reset lowers it, and
 * neither blocks.
 */
#include "platform/CWakeEvent.h"

#include <cerrno>
#include <sys/eventfd.h>
#include <unistd.h>

// An eventfd: readable while its counter is not zero.

CWakeEvent::CWakeEvent() {
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) {
        m_error = errno;
    }
    m_handle = fd;
}

CWakeEvent::~CWakeEvent() {
    if (m_handle >= 0) {
        ::close(static_cast<int>(m_handle));
    }
}

void CWakeEvent::Set() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(static_cast<int>(m_handle), &one, sizeof one);
}

void CWakeEvent::Reset() const {
    // One read zeroes the whole counter, so a single Reset clears several Sets.
    std::uint64_t value = 0;
    [[maybe_unused]] const ssize_t n = ::read(static_cast<int>(m_handle), &value, sizeof value);
}
