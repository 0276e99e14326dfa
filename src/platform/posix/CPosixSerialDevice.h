// The serial line over POSIX termios: raw 1200 8N1, exclusive while open, reads timed with
// ppoll on the port and a wake-up eventfd against the monotonic clock.
#pragma once

#include "platform/CSerialDevice.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <termios.h>

class CPosixSerialDevice final : public CSerialDevice {
public:
    CPosixSerialDevice();
    ~CPosixSerialDevice() override;
    CPosixSerialDevice(const CPosixSerialDevice&) = delete;
    CPosixSerialDevice& operator=(const CPosixSerialDevice&) = delete;

    int Open(const std::string& devicePath) override;
    void Close() override;
    bool IsOpen() const override;
    CReadResult Read(void* buffer, std::size_t count, const CReadTimeouts& timeouts) override;
    void Purge() override;
    int Reopen() override;

private:
    // Opens and sets up the device; fills m_fd and m_savedSettings. Lock held.
    int OpenLocked(const std::string& devicePath);
    // Puts the saved settings back and closes the descriptor. Lock held, no read running.
    void ReleaseLocked();
    // Ends a wait of the running read.
    void Kick() const;
    void DrainKicks() const;
    // Waits on the port and the wake-up descriptor, then reads; the part of Read without lock.
    CReadResult TimedRead(int fd, std::uint64_t generation, unsigned char* buffer,
                          std::size_t count, const CReadTimeouts& timeouts) const;

    mutable std::mutex m_lock;
    std::condition_variable m_readDone; // a read has left the descriptor
    int m_fd = -1;
    int m_wakeFd = -1;
    bool m_open = false;    // between Open and Close, also while lost
    bool m_closing = false; // Close waits for the running read
    bool m_lost = false;    // the device hung up; reads fail until Reopen
    int m_lostError = 0;
    int m_readers = 0;
    std::atomic<std::uint64_t> m_abortGeneration{0}; // bumped by every purge and close
    std::string m_path;
    termios m_savedSettings{};
};
