#include "platform/posix/CPosixSerialDevice.h"

#include "platform/CReadDeadline.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

// Each wait is at most this long: the kernel widens longer poll time-outs by up to 0.1 %
// (capped at 100 ms), which would stretch the line's 32-second limit.
constexpr auto kLongestWait = std::chrono::milliseconds(100);

bool IsLineSetUp(const termios& t) {
    return cfgetispeed(&t) == B1200 && cfgetospeed(&t) == B1200 &&
           (t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS)) == CS8 &&
           (t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 &&
           (t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP)) == 0;
}

} // namespace

std::unique_ptr<CSerialDevice> MakeSystemSerialDevice() {
    return std::make_unique<CPosixSerialDevice>();
}

CPosixSerialDevice::CPosixSerialDevice() : m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CPosixSerialDevice::~CPosixSerialDevice() {
    Close();
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
    }
}

int CPosixSerialDevice::OpenPort(const std::string& devicePath) {
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const auto fail = [fd](int error) {
        ::close(fd);
        return error;
    };
    if (!::isatty(fd)) {
        return fail(ENOTTY);
    }
    // Exclusive use: TIOCEXCL keeps other users out, the lock keeps out other programs that
    // respect it (TIOCEXCL does not stop root).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return fail(errno == EWOULDBLOCK ? EBUSY : errno);
    }
    termios saved{};
    if (::tcgetattr(fd, &saved) != 0) {
        return fail(errno);
    }
    ::ioctl(fd, TIOCEXCL);

    termios line = saved;
    ::cfmakeraw(&line);
    line.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    line.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    line.c_cc[VMIN] = 1; // with O_NONBLOCK: an empty read is EAGAIN, 0 means hang-up
    line.c_cc[VTIME] = 0;
    ::cfsetispeed(&line, B1200);
    ::cfsetospeed(&line, B1200);
    termios check{};
    int error = 0;
    if (::tcsetattr(fd, TCSANOW, &line) != 0 || ::tcgetattr(fd, &check) != 0) {
        error = errno;
    } else if (!IsLineSetUp(check)) {
        error = EINVAL; // the device cannot carry 1200 8N1 raw
    }
    if (error != 0) {
        ::tcsetattr(fd, TCSANOW, &saved);
        ::ioctl(fd, TIOCNXCL);
        return fail(error);
    }
    ::tcflush(fd, TCIOFLUSH);
    ::ioctl(fd, TIOCCBRK);
    // A device without modem lines (a pty) refuses this with ENOTTY; it carries the line all
    // the same.
    const int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines);

    m_fd = fd;
    m_savedSettings = saved;
    return 0;
}

void CPosixSerialDevice::ReleasePort() {
    if (m_fd < 0) {
        return;
    }
    ::tcflush(m_fd, TCIOFLUSH);
    ::tcsetattr(m_fd, TCSANOW, &m_savedSettings);
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd); // releases the lock too
    m_fd = -1;
}

void CPosixSerialDevice::FlushPort() {
    if (m_fd >= 0) {
        ::tcflush(m_fd, TCIOFLUSH);
    }
}

void CPosixSerialDevice::WakeReader() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

void CPosixSerialDevice::ForgetWakeups() {
    std::uint64_t value = 0;
    [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &value, sizeof value);
}

CReadResult CPosixSerialDevice::ReadPort(std::uint64_t generation, unsigned char* buffer,
                                         std::size_t count, const CReadTimeouts& timeouts) {
    const int fd = m_fd; // stays open while a read runs
    const auto start = SteadyClock::now();
    const CReadDeadline deadline(timeouts, count, start);
    std::size_t got = 0;
    auto lastArrival = start;
    for (;;) {
        if (Aborted(generation)) {
            return {got, EReadEnd::Aborted, ECANCELED};
        }
        const auto now = SteadyClock::now();
        if (const auto end = deadline.EndAt(now, got, lastArrival)) {
            return {got, *end, 0};
        }
        timespec wait{};
        const timespec* waitPtr = nullptr; // no limit: a silent port costs no wake-ups
        if (const auto next = deadline.Next(got, lastArrival)) {
            const auto left = std::min<SteadyClock::duration>(*next - now, kLongestWait);
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            wait.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            wait.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            waitPtr = &wait;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = ::ppoll(fds, 2, waitPtr, nullptr);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {got, EReadEnd::Lost, errno};
        }
        if (fds[1].revents != 0) {
            ForgetWakeups(); // a kick for an earlier read is stale: the generation tells
            continue;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            const ssize_t n = ::read(fd, buffer + got, count - got);
            if (n > 0) {
                lastArrival = SteadyClock::now();
                if (CLineTap* tap = Tap()) {
                    tap->BytesArrived(buffer + got, static_cast<std::size_t>(n), lastArrival);
                }
                got += static_cast<std::size_t>(n);
                if (got == count) {
                    return {got, EReadEnd::Full, 0};
                }
                continue;
            }
            if (n == 0) {
                return {got, EReadEnd::Lost, EIO}; // hang-up
            }
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            return {got, EReadEnd::Lost, errno};
        }
        if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            return {got, EReadEnd::Lost, EIO};
        }
    }
}
