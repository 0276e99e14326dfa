// The serial line over POSIX termios: raw 1200 8N1, exclusive while open, reads timed with
// ppoll on the port and a wake-up eventfd against the monotonic clock.
#pragma once

#include "platform/CGatedSerialDevice.h"

#include <cstdint>
#include <string>
#include <termios.h>

class CPosixSerialDevice final : public CGatedSerialDevice {
public:
    CPosixSerialDevice();
    ~CPosixSerialDevice() override;
    CPosixSerialDevice(const CPosixSerialDevice&) = delete;
    CPosixSerialDevice& operator=(const CPosixSerialDevice&) = delete;

private:
    bool CanWait() const override { return m_wakeFd >= 0; }
    // Opens and sets up the device; fills m_fd and m_savedSettings.
    int OpenPort(const std::string& devicePath) override;
    void ReleasePort() override;
    void WakeReader() override;
    void ForgetWakeups() override;
    void FlushPort() override;
    // Waits on the port and the wake-up descriptor, then reads.
    CReadResult ReadPort(std::uint64_t generation, unsigned char* buffer, std::size_t count,
                         const CReadTimeouts& timeouts) override;

    int m_fd = -1;
    int m_wakeFd = -1;
    termios m_savedSettings{};
};
