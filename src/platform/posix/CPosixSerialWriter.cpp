/*
 * Sets a terminal device to raw 1200 baud, 8N1, and hands back a writer that owns the descriptor
 * and closes it when destroyed.
 */
#include "platform/CWritableLine.h"

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A serial device node in raw 1200 8N1 with blocking writes, so that each write waits for
// the UART.
class CPosixSerialWriter final : public CWritableLine {
public:
    explicit CPosixSerialWriter(int fd) : m_fd(fd) {}
    ~CPosixSerialWriter() override { ::close(m_fd); }
    CPosixSerialWriter(const CPosixSerialWriter&) = delete;
    CPosixSerialWriter& operator=(const CPosixSerialWriter&) = delete;

    int WriteByte(std::uint8_t byte) override { return ::write(m_fd, &byte, 1) == 1 ? 0 : errno; }
    void Drain() override { ::tcdrain(m_fd); }

private:
    int m_fd;
};

} // namespace

std::unique_ptr<CWritableLine> OpenWritableSerialLine(const std::string& devicePath, int& error) {
    // O_NONBLOCK keeps the open from waiting for a carrier; it is cleared below, once CLOCAL makes
    // the line ignore modem status.
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    termios t{};
    if (!::isatty(fd) || ::tcgetattr(fd, &t) != 0) {
        ::close(fd);
        // Either failed check is reported as ENOTTY, whatever errno says.
        error = ENOTTY;
        return nullptr;
    }
    ::cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    ::cfsetispeed(&t, B1200);
    ::cfsetospeed(&t, B1200);
    ::tcsetattr(fd, TCSANOW, &t);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); // writes wait for the UART
    error = 0;
    // From here the writer owns fd; the earlier failure paths close it themselves.
    return std::make_unique<CPosixSerialWriter>(fd);
}
