// A line heard as sound, behind the serial-device seam: Open takes a sound device's name
// (AudioDeviceName.h), Read hands over the bytes the FSK receiver demodulates, by the same
// time-out rules as a serial port, so the receiver above it cannot tell the two apart. The
// sound comes from a recording or live from a sound server's source.
//
// The device keeps the line's own time: the sample count. Each byte carries the moment its
// stop bit was in, and a read's deadlines (CReadDeadline) are met on that time; a read ends
// once the sound has run past its deadline. So a read sees exactly the gaps the line had,
// however late the reader comes and however fast the sound is processed: a recording played in
// real time and one decoded as fast as the machine goes give the same reads.
//
// Paced, the sound of a recording is let in no faster than it was recorded (listen, the
// window); unpaced, as fast as it decodes (decode-audio). After a recording's end the line is
// quiet: reads still end at their deadlines, and a read that only a byte could end waits for
// Purge or Close, once it has told atEnd. Live sound comes at its own pace; when its source or
// the sound server goes away, the read ends Lost and Reopen tries the source again.
//
// Between the demodulator and the reader sits the frame watch (CClipFrameWatch): a message it
// holds back is not yet part of the line's time the reader sees.
//
// Threads: as CSerialDevice.
#pragma once

#include "audio/CClipFrameWatch.h"
#include "audio/CFskDemodulator.h"
#include "audio/CPulseCapture.h"
#include "audio/CRecording.h"
#include "platform/CSerialDevice.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CAudioDevice final : public CSerialDevice {
public:
    enum class EPace { RealTime, AsFastAsItGoes };

    explicit CAudioDevice(EPace pace, std::function<void()> atEnd = {});
    ~CAudioDevice() override;

    // 0, or ENOENT/EACCES/EISDIR for a file that cannot be read, EINVAL for a bad name or a file
    // with no sound in it, ECONNREFUSED when no sound server runs, ENOENT for a source it does
    // not have (Problem() then says what is wrong).
    int Open(const std::string& deviceName) override;
    void Close() override;
    bool IsOpen() const override;
    CReadResult Read(void* buffer, std::size_t count, const CReadTimeouts& timeouts) override;
    void Purge() override;
    // A recording is never lost; a live source is captured anew.
    int Reopen() override;
    bool KeepsOwnTime() const override { return true; }

    // Why the last Open failed, in one line.
    std::string Problem() const;
    // Seconds from the start of the sound to the carrier that brought the last byte read.
    // Read's thread only.
    double LastCarrierStart() const;

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    static TimePoint AtSample(std::uint64_t sample);
    static std::uint64_t SampleAt(TimePoint at);
    // Lets the sound run on to sample `to`: paced, waits until its moment comes. False when a
    // purge or a close came first.
    bool WaitForSound(std::uint64_t to, std::uint32_t purges);
    // Demodulates the next block of sound into m_bytes; after the end, quiet.
    void TakeSound();
    // Demodulates a block of kBlock samples into m_bytes, through the frame watch.
    void Hear(const std::int16_t* block);
    // The line's time as far as the reader may know it: not past a byte held back.
    std::uint64_t KnownTo() const;
    // Demodulates the next block of live sound; false when interrupted or lost (m_lost).
    bool TakeCaptured(std::uint32_t purges);
    // Marks the reading thread at work on the device (Read, Reopen) until it ends; false when
    // the device is not open or closing.
    bool EnterReading();
    void LeaveReading();
    bool Interrupted(std::uint32_t purges) const;

    const EPace m_pace;
    const std::function<void()> m_atEnd;

    mutable std::mutex m_lock;
    std::condition_variable m_change;
    bool m_open = false;
    bool m_closing = false;
    bool m_reading = false;
    std::atomic<std::uint32_t> m_purges{0};
    std::string m_problem;

    // Used by the reading thread while open.
    std::unique_ptr<CRecording> m_recording;
    std::unique_ptr<CPulseCapture> m_capture; // guarded by m_lock where another thread wakes it
    std::string m_source;                     // of a live capture, for Reopen
    bool m_lost = false;
    std::unique_ptr<CFskDemodulator> m_demodulator;
    CClipFrameWatch m_watch;
    std::deque<CFskByte> m_bytes; // demodulated, not yet read
    std::uint32_t m_seenPurges = 0;
    std::uint64_t m_now = 0;        // samples of sound taken
    std::uint64_t m_quietSince = 0; // samples of quiet after the recording's end
    bool m_soundEnded = false;
    bool m_endTold = false;
    std::uint64_t m_pacedTo = 0;
    std::chrono::steady_clock::time_point m_wallStart;
    std::uint64_t m_lastCarrier = 0;
};
