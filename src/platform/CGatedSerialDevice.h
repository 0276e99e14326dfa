// The part of a system's serial device that every system shares: one reading thread and other
// threads that open, purge, close and reopen, kept apart by a lock and a count of the reads
// under way. Close and Reopen release the port only once no read uses it; every purge and
// close starts a new abort generation, which a read under way sees and ends on. A system's
// device supplies the port itself through the hooks below.
#pragma once

#include "platform/CSerialDevice.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

class CGatedSerialDevice : public CSerialDevice {
public:
    int Open(const std::string& devicePath) final;
    void Close() final;
    bool IsOpen() const final;
    CReadResult Read(void* buffer, std::size_t count, const CReadTimeouts& timeouts) final;
    void Purge() final;
    int Reopen() final;

protected:
    // The system's device calls Close in its own destructor, while its hooks still stand.

    // Whether the device could make what its reads wait on (EMFILE from Open when not).
    virtual bool CanWait() const = 0;
    // Opens and sets up the port at path: 0 or the errno value of the failure. Lock held.
    virtual int OpenPort(const std::string& devicePath) = 0;
    // Puts the port's previous settings back and releases it. Lock held, no read running.
    virtual void ReleasePort() = 0;
    // Ends the wait of a read under way (the generation has changed). Lock held.
    virtual void WakeReader() = 0;
    // Forgets the wake-ups given so far. Lock held.
    virtual void ForgetWakeups() = 0;
    // Clears the port's queues and aborts its pending transfers (the port is open, not lost).
    virtual void FlushPort() = 0;
    // The timed read itself, without the lock; the port stays open until it returns. It ends
    // with Aborted as soon as Aborted(generation) holds.
    virtual CReadResult ReadPort(std::uint64_t generation, unsigned char* buffer, std::size_t count,
                                 const CReadTimeouts& timeouts) = 0;

    bool Aborted(std::uint64_t generation) const { return m_abortGeneration.load() != generation; }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_readDone; // a read has left the port
    bool m_open = false;                // between Open and Close, also while lost
    bool m_closing = false;             // Close waits for the running read
    bool m_lost = false;                // the device hung up; reads fail until Reopen
    int m_lostError = 0;
    int m_readers = 0;
    std::atomic<std::uint64_t> m_abortGeneration{0}; // bumped by every purge and close
    std::string m_path;
};
