#include "platform/CStopSignalPipe.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

// The handler writes the signal's number into a non-blocking pipe (the self-pipe): the only
// thing a signal handler may safely do here.

namespace {

// The pipe's writing end for the handler, which can reach nothing else.
volatile std::sig_atomic_t g_signalPipe = -1;

extern "C" void OnStopSignal(int signalNumber) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    const ssize_t written = ::write(g_signalPipe, &byte, 1); // never blocks: O_NONBLOCK
    static_cast<void>(written);
    errno = savedErrno;
}

} // namespace

struct CStopSignalPipe::CPrevious {
    struct sigaction term {};
    struct sigaction interrupt {};
};

CStopSignalPipe::CStopSignalPipe(ECalls calls) {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return; // the signals keep their default action
    }
    m_read = fds[0];
    m_write = fds[1];
    g_signalPipe = fds[1];
    m_previous = std::make_unique<CPrevious>();
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = calls == ECalls::Restart ? SA_RESTART : 0;
    ::sigaction(SIGTERM, &action, &m_previous->term);
    ::sigaction(SIGINT, &action, &m_previous->interrupt);
}

CStopSignalPipe::~CStopSignalPipe() {
    if (m_read < 0) {
        return;
    }
    ::sigaction(SIGTERM, &m_previous->term, nullptr);
    ::sigaction(SIGINT, &m_previous->interrupt, nullptr);
    g_signalPipe = -1;
    ::close(static_cast<int>(m_read));
    ::close(static_cast<int>(m_write));
}

std::vector<int> CStopSignalPipe::Take() {
    std::vector<int> signals;
    if (m_read < 0) {
        return signals;
    }
    unsigned char numbers[16];
    ssize_t count = 0;
    while ((count = ::read(static_cast<int>(m_read), numbers, sizeof numbers)) > 0) {
        signals.insert(signals.end(), numbers, numbers + count);
    }
    if (!signals.empty()) {
        m_requested = true;
    }
    return signals;
}

bool CStopSignalPipe::Requested() {
    if (!m_requested) {
        Take();
    }
    return m_requested;
}

bool CStopSignalPipe::SleepUntil(std::chrono::steady_clock::time_point at) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    const timespec deadline{static_cast<time_t>(ns / 1'000'000'000),
                            static_cast<long>(ns % 1'000'000'000)};
    // The steady clock is the monotonic one.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
        if (Requested()) {
            return false;
        }
    }
    return !Requested();
}
