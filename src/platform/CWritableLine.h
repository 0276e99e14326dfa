// A line that bytes are played into, as the simulator plays caller-ID bursts: a serial device
// opened for writing, or the master of a pseudo-terminal (CPseudoTerminal).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CWritableLine {
public:
    virtual ~CWritableLine() = default;

    // Writes one byte, waiting while the line's output queue is full. 0, or the error number
    // of the failure (EINTR when a signal came first: the byte is not written then).
    virtual int WriteByte(std::uint8_t byte) = 0;

    // Waits until every byte written has left the line.
    virtual void Drain() = 0;
};

// Opens a serial device for writing at 1200 baud 8N1, raw, without flow control. Null on
// failure, with the error number in error: ENOTTY when the device is not a serial line.
std::unique_ptr<CWritableLine> OpenWritableSerialLine(const std::string& devicePath, int& error);
