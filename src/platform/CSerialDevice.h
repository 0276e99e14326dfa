// The serial line as the receiver uses it: open a device node, read with the line's time-out
// rules, purge, close. The receiver drives it through this interface so that tests can put a
// fake in place of the system's device (MakeSystemSerialDevice).
//
// Threads: Read runs on one thread (the receiver's); Open, Close, Purge and Reopen may run on
// another. Close and Purge end a pending Read within milliseconds, and Close returns only once
// no Read uses the descriptor any more.
#pragma once

#include "platform/CReadTimeouts.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Why a read ended.
enum class EReadEnd {
    Full,     // every byte asked for is in
    Interval, // the interval time passed after a byte without a further byte
    Total,    // the total time of the read passed
    Aborted,  // a purge or a close ended it
    Lost,     // the device hung up or failed (unplugged adapter, closed pty); see Reopen
    NotOpen,  // the device is not open
};

struct CReadResult {
    std::size_t count = 0; // bytes stored in the buffer, also when the read failed
    EReadEnd end = EReadEnd::NotOpen;
    int error = 0; // errno of a failure, else 0
};

// Sees the bytes read from the line as they arrive, for showing what a demodulator delivers.
// Called by Read on its thread, once for each batch the system hands over, with the moment it
// came; it must return at once.
class CLineTap {
public:
    virtual ~CLineTap() = default;
    virtual void BytesArrived(const std::uint8_t* bytes, std::size_t count,
                              std::chrono::steady_clock::time_point at) = 0;
};

class CSerialDevice {
public:
    virtual ~CSerialDevice() = default;

    // Where the bytes read are shown besides the buffer; none (the default) costs nothing. The
    // tap must outlive every read.
    void SetTap(CLineTap* tap) { m_pTap.store(tap); }

    // Opens the device node for the caller-ID line: raw 1200 baud 8N1, no flow control, DTR and
    // RTS raised (a device without modem lines, such as a pty, is still usable), for this
    // process alone while open, input and output queues cleared. Returns 0, or the errno of the
    // failure (EBUSY when another program holds the port). Does nothing when already open.
    virtual int Open(const std::string& devicePath) = 0;

    // Ends a pending read, puts the device's previous line settings back and releases it.
    // Nothing when not open.
    virtual void Close() = 0;

    virtual bool IsOpen() const = 0;

    // Reads up to count bytes into buffer by the time-out rules.
    virtual CReadResult Read(void* buffer, std::size_t count, const CReadTimeouts& timeouts) = 0;

    // Aborts a pending read and clears the input and output queues. Nothing when not open.
    virtual void Purge() = 0;

    // After a read reported Lost: releases the dead descriptor and opens the same device node
    // again. Returns 0, or the errno of the failure (the device then stays lost). Nothing is
    // done, and EBADF returned, when the device is not open.
    virtual int Reopen() = 0;

    // True for a device whose bytes carry the line's own time (sound demodulated in software):
    // its reads end on that time, so a pause between reads delays them and changes nothing,
    // and the caller need not make one. A serial port keeps the wall clock's time: false.
    virtual bool KeepsOwnTime() const { return false; }

protected:
    CLineTap* Tap() const { return m_pTap.load(std::memory_order_acquire); }

private:
    std::atomic<CLineTap*> m_pTap{nullptr};
};

// The system's serial device (termios on POSIX).
std::unique_ptr<CSerialDevice> MakeSystemSerialDevice();

// True when devicePath (a symlink is followed) is a serial device that can carry the line: a
// port with a UART or a USB serial adapter, or a pseudo-terminal. A bare /dev/ttyS node without
// a UART, a virtual console and the system console are not. Looks, never opens.
bool SerialDeviceExists(const std::string& devicePath);
