/*
 * Lets a thread sleep until either a stop signal or a wake event comes. The constructor blocks the
 * signals and opens their descriptor, and Wait polls it beside the event.
 */
#include "platform/CBlockedStopSignals.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <system_error>
#include <unistd.h>

// The signals are blocked and read through a signalfd, polled with the event's eventfd.

CBlockedStopSignals::CBlockedStopSignals() {
    // The mask covers the calling thread and those it starts later, so the object must be made
    // before other threads that leave these signals unblocked.
    sigset_t set;
    ::sigemptyset(&set);
    ::sigaddset(&set, SIGINT);
    ::sigaddset(&set, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    const int fd = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0) {
        m_error = errno;
    }
    m_handle = fd;
}

CBlockedStopSignals::~CBlockedStopSignals() {
    if (m_handle >= 0) {
        ::close(static_cast<int>(m_handle));
    }
}

CBlockedStopSignals::EWake CBlockedStopSignals::Wait(const CWakeEvent& event) const {
    for (;;) {
        pollfd fds[2] = {{static_cast<int>(m_handle), POLLIN, 0},
                         {static_cast<int>(event.NativeHandle()), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category());
        }
        // Stop wins when both are ready. Neither descriptor is read here, so a pending signal ends
        // the next Wait as well.
        return fds[0].revents != 0 ? EWake::Stop : EWake::Event;
    }
}
