// The serial line as the original drove it: the port opened for this process alone with
// overlapped I/O, 1200 8N1 set by one device-control block with DTR and RTS raised, the read
// time-outs (COMMTIMEOUTS) applied before every read, and a wake event beside the read's own
// completion event, so that a purge or a close ends a pending read at once (CancelIoEx: Wine
// does not end one on PurgeComm alone).
#pragma once

#include "platform/CGatedSerialDevice.h"

#include <windows.h>

#include <cstdint>
#include <string>

class CWin32SerialDevice final : public CGatedSerialDevice {
public:
    CWin32SerialDevice();
    ~CWin32SerialDevice() override;
    CWin32SerialDevice(const CWin32SerialDevice&) = delete;
    CWin32SerialDevice& operator=(const CWin32SerialDevice&) = delete;

    // The errno value that stands for a Win32 error code of the port.
    static int ErrnoOf(DWORD win32Error);
    // The device-control block of the line, built from zeros as the original built it.
    static DCB LineSettings();

private:
    bool CanWait() const override { return m_readEvent != nullptr && m_wakeEvent != nullptr; }
    // Opens and sets up the port; fills m_port and m_savedTimeouts.
    int OpenPort(const std::string& devicePath) override;
    void ReleasePort() override;
    void WakeReader() override;
    void ForgetWakeups() override;
    void FlushPort() override;
    // The overlapped read, waiting on its completion and on the wake event.
    CReadResult ReadPort(std::uint64_t generation, unsigned char* buffer, std::size_t count,
                         const CReadTimeouts& timeouts) override;

    HANDLE m_port = INVALID_HANDLE_VALUE;
    HANDLE m_readEvent = nullptr; // the overlapped reads' completion event
    HANDLE m_wakeEvent = nullptr; // set by every purge and close
    COMMTIMEOUTS m_savedTimeouts{};
};
