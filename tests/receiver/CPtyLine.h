// A pseudo-terminal standing in for the demodulator's serial line in tests: the code under
// test opens the slave path; the test plays bytes into the master at 1200-baud 8N1 pacing
// (one byte per 8.333 ms, each at an absolute moment, so lateness never stretches the rate).
#pragma once

#include "decoder/ClipMessageFormat.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <windows.h>
// The profile's own names, not the Win32 macros for the old INI functions.
#undef GetProfileString
#undef WriteProfileString
#else
#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>
#endif

// The 1200-baud pacing of the bytes played into a line, whatever carries them: one byte per
// 8.333 ms, each at an absolute moment, so that lateness never stretches the rate.
class CPacedLine {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kByteTime = std::chrono::nanoseconds(8'333'333);

    // Plays the bytes, continuing the byte clock of the previous Play unless Quiet came between.
    void Play(const std::vector<std::uint8_t>& bytes) {
        for (const std::uint8_t b : bytes) {
            std::this_thread::sleep_until(m_next);
            Write(&b, 1);
            m_next += kByteTime;
        }
    }

    // The next byte comes at least this long after the last one actually written.
    void Quiet(std::chrono::nanoseconds gap) { m_next = std::max(m_lastWrite + gap, Clock::now()); }

    // Writes all bytes at once (as a fast sender or a full driver queue would hand them over).
    void Block(const std::vector<std::uint8_t>& bytes) { Write(bytes.data(), bytes.size()); }

    Clock::time_point LastWrite() const { return m_lastWrite; }

protected:
    CPacedLine() : m_next(Clock::now()) {}
    ~CPacedLine() = default;

    // Writes every byte into the line, or throws.
    virtual void WriteAll(const std::uint8_t* data, std::size_t n) = 0;

private:
    void Write(const std::uint8_t* data, std::size_t n) {
        WriteAll(data, n);
        m_lastWrite = Clock::now();
        m_next = std::max(m_next, m_lastWrite);
    }

    Clock::time_point m_next;
    Clock::time_point m_lastWrite;
};

#ifndef _WIN32
class CPtyLine final : public CPacedLine {
public:
    CPtyLine() {
        char name[256] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        // Programs the test starts must not hold the line's ends: a master kept open in a child
        // would keep the line from ever hanging up.
        ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
        ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
        m_path = name;
        termios t{};
        ::tcgetattr(m_slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(m_slave, TCSANOW, &t);
    }
    ~CPtyLine() {
        CloseMaster();
        if (m_slave >= 0) {
            ::close(m_slave);
        }
    }
    CPtyLine(const CPtyLine&) = delete;
    CPtyLine& operator=(const CPtyLine&) = delete;

    const std::string& SlavePath() const { return m_path; }
    // The harness's own slave descriptor, for looking at the line settings only: reading it
    // would steal bytes from the code under test.
    int SlaveFd() const { return m_slave; }

    void CloseMaster() {
        if (m_master >= 0) {
            ::close(m_master);
            m_master = -1;
        }
    }

    // True while someone else holds the slave's lock (the serial device takes it when it opens).
    bool SlaveLockedByOther() const {
        if (::flock(m_slave, LOCK_EX | LOCK_NB) != 0) {
            return true;
        }
        ::flock(m_slave, LOCK_UN);
        return false;
    }

private:
    void WriteAll(const std::uint8_t* data, std::size_t n) override {
        while (n > 0) {
            const ssize_t w = ::write(m_master, data, n);
            if (w <= 0) {
                throw std::runtime_error("write to the pty failed");
            }
            data += w;
            n -= static_cast<std::size_t>(w);
        }
    }

    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

#else
// On Windows the line is a pair of serial ports joined back to back (under Wine: two pseudo-
// terminals that socat joins, mapped as dosdevices/comN by the test's wrapper): the code under
// test opens the reading port, the test plays into the other one. The ports are named by
// RINGTRACE_TEST_LINE_READ and RINGTRACE_TEST_LINE_WRITE (for example \\.\COM5, \\.\COM6).
class CPtyLine final : public CPacedLine {
public:
    CPtyLine() {
        const char* read = std::getenv("RINGTRACE_TEST_LINE_READ");
        const char* write = std::getenv("RINGTRACE_TEST_LINE_WRITE");
        if (read == nullptr || write == nullptr) {
            throw std::runtime_error("RINGTRACE_TEST_LINE_READ/WRITE name no port pair");
        }
        m_path = read;
        m_master = ::CreateFileA(write, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
        if (m_master == INVALID_HANDLE_VALUE) {
            throw std::runtime_error(std::string("cannot open ") + write);
        }
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        dcb.BaudRate = CBR_1200;
        dcb.ByteSize = 8;
        dcb.fBinary = TRUE;
        ::SetCommState(m_master, &dcb);
        COMMTIMEOUTS none{};
        ::SetCommTimeouts(m_master, &none);
    }
    ~CPtyLine() { CloseMaster(); }
    CPtyLine(const CPtyLine&) = delete;
    CPtyLine& operator=(const CPtyLine&) = delete;

    const std::string& SlavePath() const { return m_path; }

    void CloseMaster() {
        if (m_master != INVALID_HANDLE_VALUE) {
            ::CloseHandle(m_master);
            m_master = INVALID_HANDLE_VALUE;
        }
    }

    // Pulls the line out (the wrapper ends socat: both ports hang up) and puts it back under the
    // same names; each returns once it is done. False when the wrapper did not answer.
    static bool HangUp() { return AskTheWrapper("hangup", "down"); }
    static bool PlugBackIn() { return AskTheWrapper("plug", "up"); }

    // True while someone else holds the reading port: it opens for one program at a time.
    bool SlaveLockedByOther() const {
        const HANDLE probe = ::CreateFileA(m_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                           OPEN_EXISTING, 0, nullptr);
        if (probe == INVALID_HANDLE_VALUE) {
            return true;
        }
        ::CloseHandle(probe);
        return false;
    }

private:
    static bool AskTheWrapper(const char* request, const char* answer) {
        const char* control = std::getenv("RINGTRACE_TEST_LINE_CONTROL");
        if (control == nullptr) {
            return false;
        }
        const std::string folder = std::string(control) + "/";
        const HANDLE ask = ::CreateFileA((folder + request).c_str(), GENERIC_WRITE, 0, nullptr,
                                         CREATE_ALWAYS, 0, nullptr);
        if (ask == INVALID_HANDLE_VALUE) {
            return false;
        }
        ::CloseHandle(ask);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (::GetFileAttributesA((folder + answer).c_str()) == INVALID_FILE_ATTRIBUTES) {
            if (Clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    void WriteAll(const std::uint8_t* data, std::size_t n) override {
        while (n > 0) {
            DWORD w = 0;
            if (::WriteFile(m_master, data, static_cast<DWORD>(n), &w, nullptr) == 0 || w == 0) {
                throw std::runtime_error("write to the line failed");
            }
            data += w;
            n -= w;
        }
    }

    HANDLE m_master = INVALID_HANDLE_VALUE;
    std::string m_path;
};
#endif

// Bytes of one caller-ID burst element.
inline std::vector<std::uint8_t> Seizure(std::size_t n) {
    return std::vector<std::uint8_t>(n, CLIP_SEIZURE_BYTE);
}

// A call-setup message 0x80, length, body, checksum (8-bit sum of all bytes 0).
inline std::vector<std::uint8_t> Message(const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> m;
    m.reserve(body.size() + 3);
    m.push_back(CLIP_CALL_SETUP);
    m.push_back(static_cast<std::uint8_t>(body.size()));
    m.insert(m.end(), body.begin(), body.end());
    m.push_back(ClipChecksum(m.data(), m.size()));
    return m;
}

// A message with a calling number parameter: 0x80, length, 0x02, digits, checksum.
inline std::vector<std::uint8_t> NumberMessage(const std::string& digits) {
    std::vector<std::uint8_t> body(digits.size() + 2);
    body[0] = 0x02;
    body[1] = static_cast<std::uint8_t>(digits.size());
    std::copy(digits.begin(), digits.end(), body.begin() + 2);
    return Message(body);
}
