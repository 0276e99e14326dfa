// The serial line as the original drove it: the port opened for this process alone with
// overlapped I/O, 1200 8N1 set by one device-control block with DTR and RTS raised, the read
// time-outs (COMMTIMEOUTS) applied before every read, and a wake event beside the read's own
// completion event, so that a purge or a close ends a pending read at once (CancelIoEx: Wine
// does not end one on PurgeComm alone).
#pragma once

#include "platform/CSerialDevice.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

class CWin32SerialDevice final : public CSerialDevice {
public:
    CWin32SerialDevice();
    ~CWin32SerialDevice() override;
    CWin32SerialDevice(const CWin32SerialDevice&) = delete;
    CWin32SerialDevice& operator=(const CWin32SerialDevice&) = delete;

    int Open(const std::string& devicePath) override;
    void Close() override;
    bool IsOpen() const override;
    CReadResult Read(void* buffer, std::size_t count, const CReadTimeouts& timeouts) override;
    void Purge() override;
    int Reopen() override;

    // The errno value that stands for a Win32 error code of the port.
    static int ErrnoOf(DWORD win32Error);

private:
    // Opens and sets up the port; fills m_port and m_savedTimeouts. Lock held.
    int OpenLocked(const std::string& devicePath);
    // Puts the saved time-outs back and closes the port. Lock held, no read running.
    void ReleaseLocked();
    // The overlapped read itself: the part of Read without the lock.
    CReadResult TimedRead(HANDLE port, std::uint64_t generation, unsigned char* buffer,
                          std::size_t count, const CReadTimeouts& timeouts);

    mutable std::mutex m_lock;
    std::condition_variable m_readDone; // a read has left the port
    HANDLE m_port = INVALID_HANDLE_VALUE;
    HANDLE m_readEvent = nullptr; // the overlapped reads' completion event
    HANDLE m_wakeEvent = nullptr; // set by every purge and close
    bool m_open = false;          // between Open and Close, also while lost
    bool m_closing = false;
    bool m_lost = false;
    int m_lostError = 0;
    int m_readers = 0;
    std::atomic<std::uint64_t> m_abortGeneration{0};
    std::string m_path;
    COMMTIMEOUTS m_savedTimeouts{};
};
