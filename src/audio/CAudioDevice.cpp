/*
 * Serves Read calls with bytes demodulated from a recording or a live capture, on a clock that
 * counts samples. Open builds the source, the demodulator and a fresh clock; Read then alternates
 * between handing over queued bytes, testing its deadline and taking one more block of sound,
 * which Hear passes through the demodulator and the frame watch into m_bytes. Purge and Close may
 * come from other threads: they raise m_purges under m_lock and wake the reader, which compares
 * the count with the one it started from. Close also waits for the reader to leave before it frees
 * anything.
 */
#include "audio/CAudioDevice.h"

#include "audio/AudioDeviceName.h"
#include "platform/CReadDeadline.h"

#include <algorithm>
#include <cerrno>

namespace {

constexpr std::size_t kBlock = CFskDemodulator::kStampSamples;
constexpr std::int64_t kNsPerSample = 1'000'000'000 / CFskDemodulator::kSampleRate;
// Quiet fed after a recording's end, so that the receiver completes its last character and
// sees the carrier go.
constexpr std::uint64_t kEndQuietSamples = CFskDemodulator::kSampleRate / 2;
// Paced, the sound runs at most this far ahead of the wall clock.
constexpr std::uint64_t kPaceSlack = CFskDemodulator::kSampleRate / 100;

} // namespace

CAudioDevice::CAudioDevice(EPace pace, std::function<void()> atEnd)
    : m_pace(pace), m_atEnd(std::move(atEnd)) {}

CAudioDevice::~CAudioDevice() {
    Close();
}

CAudioDevice::TimePoint CAudioDevice::AtSample(std::uint64_t sample) {
    return TimePoint{} + std::chrono::nanoseconds(static_cast<std::int64_t>(sample) * kNsPerSample);
}

// Rounds up, so the sample returned is never before the given time: two sample lengths plus 1 ns
// gives 3, exactly two gives 2. Rounding down could leave the clock just short of a deadline.
std::uint64_t CAudioDevice::SampleAt(TimePoint at) {
    const auto ns = (at - TimePoint{}).count();
    return static_cast<std::uint64_t>((ns + kNsPerSample - 1) / kNsPerSample);
}

// On a device already open this returns 0 without looking at the name. The source is opened before
// other state changes, so a failure alters only m_problem.
int CAudioDevice::Open(const std::string& deviceName) {
    std::unique_lock lock(m_lock);
    if (m_open) {
        return 0;
    }
    const auto name = CAudioDeviceName::Parse(deviceName);
    if (!name || !name->valid) {
        m_problem = "'" + deviceName +
                    "' is not a sound device (wav:PATH, audio:, audio:NAME, each with "
                    "?standard=bell202 for Bell 202)";
        return EINVAL;
    }
    std::unique_ptr<CRecording> recording;
    std::unique_ptr<CPulseCapture> capture;
    if (name->kind == CAudioDeviceName::EKind::Capture) {
        CPulseCapture::CProblem problem;
        capture = CPulseCapture::Open(name->source, problem);
        if (!capture) {
            m_problem = problem.text;
            return problem.error;
        }
    } else {
        CRecording::CProblem problem;
        recording = CRecording::Open(name->path, problem);
        if (!recording) {
            m_problem = problem.text;
            return problem.error != 0 ? problem.error : EINVAL;
        }
    }
    m_problem.clear();
    m_recording = std::move(recording);
    m_capture = std::move(capture);
    m_source = name->source;
    m_lost = false;
    m_demodulator = std::make_unique<CFskDemodulator>(name->standard);
    m_bytes.clear();
    m_watch = CClipFrameWatch();
    m_seenPurges = m_purges.load();
    m_now = m_quietSince = m_pacedTo = m_lastCarrier = 0;
    m_soundEnded = m_endTold = false;
    m_wallStart = std::chrono::steady_clock::now();
    m_open = true;
    return 0;
}

void CAudioDevice::Close() {
    std::unique_lock lock(m_lock);
    if (!m_open) {
        return;
    }
    // m_closing turns new readers away and the raised count ends the one inside. Only when
    // m_reading is false are the objects destroyed, as the reader uses them without the lock.
    m_closing = true;
    ++m_purges;
    m_change.notify_all();
    if (m_capture) {
        m_capture->Wake();
    }
    m_change.wait(lock, [this] { return !m_reading; });
    m_recording.reset();
    m_capture.reset();
    m_demodulator.reset();
    m_open = false;
    m_closing = false;
}

bool CAudioDevice::IsOpen() const {
    std::lock_guard lock(m_lock);
    return m_open;
}

void CAudioDevice::Purge() {
    std::lock_guard lock(m_lock);
    // Raised under m_lock, so that a reader about to sleep on m_change cannot miss the wake-up.
    ++m_purges;
    m_change.notify_all();
    if (m_capture) {
        m_capture->Wake();
    }
}

bool CAudioDevice::EnterReading() {
    std::lock_guard lock(m_lock);
    if (!m_open || m_closing) {
        return false;
    }
    m_reading = true;
    return true;
}

void CAudioDevice::LeaveReading() {
    std::lock_guard lock(m_lock);
    m_reading = false;
    m_change.notify_all();
}

int CAudioDevice::Reopen() {
    if (!EnterReading()) {
        return EBADF;
    }
    int error = 0;
    if (m_lost) {
        {
            // Purge or Close may be calling Wake on the old capture, so it is dropped under the
            // lock. The open that follows runs without the lock and does not block them.
            std::lock_guard lock(m_lock);
            m_capture.reset();
        }
        CPulseCapture::CProblem problem;
        auto capture = CPulseCapture::Open(m_source, problem);
        std::lock_guard lock(m_lock);
        if (capture) {
            m_capture = std::move(capture);
            m_lost = false;
            m_problem.clear();
        } else {
            // m_lost stays set while m_capture is empty; Read tests m_lost first and so does not
            // go on as if it had a recording.
            m_problem = problem.text;
            error = problem.error;
        }
    }
    LeaveReading();
    return error;
}

std::string CAudioDevice::Problem() const {
    std::lock_guard lock(m_lock);
    return m_problem;
}

double CAudioDevice::LastCarrierStart() const {
    return static_cast<double>(m_lastCarrier) / CFskDemodulator::kSampleRate;
}

bool CAudioDevice::Interrupted(std::uint32_t purges) const {
    return m_purges.load() != purges;
}

bool CAudioDevice::WaitForSound(std::uint64_t to, std::uint32_t purges) {
    std::unique_lock lock(m_lock);
    if (m_pace == EPace::RealTime && to > m_pacedTo) {
        const auto wall = m_wallStart + (AtSample(to) - TimePoint{});
        m_change.wait_until(lock, wall, [&] { return Interrupted(purges); });
        // Sound up to 10 ms past this point passes without another wait. Wait targets count from
        // m_wallStart, so lateness in one block does not add up over the recording.
        m_pacedTo = to + kPaceSlack;
    }
    return !Interrupted(purges);
}

void CAudioDevice::TakeSound() {
    std::int16_t block[kBlock] = {};
    const std::size_t got = m_soundEnded ? 0 : m_recording->Read(block, kBlock);
    if (got < kBlock) {
        m_soundEnded = true;
        m_quietSince += kBlock - got; // the rest of the block is quiet (zeroed)
    }
    Hear(block);
}

void CAudioDevice::Hear(const std::int16_t* block) {
    std::vector<CFskByte> bytes;
    m_demodulator->Process(block, kBlock, bytes);
    for (const CFskByte& b : bytes) {
        m_watch.Take(b, m_bytes);
    }
    m_now += kBlock;
    m_watch.Tick(m_now, m_bytes);
}

// With 4800 samples taken and a byte held since sample 4000 this gives 4000, so a deadline at 4400
// cannot expire while that byte may still be released.
std::uint64_t CAudioDevice::KnownTo() const {
    const auto held = m_watch.HeldSince();
    return held ? std::min(m_now, *held) : m_now;
}

bool CAudioDevice::TakeCaptured(std::uint32_t purges) {
    std::int16_t block[kBlock];
    switch (m_capture->Take(block, kBlock, [&] { return Interrupted(purges); })) {
    case CPulseCapture::ETake::Samples:
        break;
    case CPulseCapture::ETake::Lost:
        m_lost = true;
        return false;
    case CPulseCapture::ETake::Interrupted:
        return false;
    }
    Hear(block);
    return true;
}

CReadResult CAudioDevice::Read(void* buffer, std::size_t count, const CReadTimeouts& timeouts) {
    if (!EnterReading()) {
        return {0, EReadEnd::NotOpen, 0};
    }
    // Runs on every return below; without it m_reading would stay true and Close would wait for
    // ever.
    struct CLeave {
        CAudioDevice& device;
        ~CLeave() { device.LeaveReading(); }
    } leave{*this};
    if (m_lost) {
        return {0, EReadEnd::Lost, EIO};
    }

    auto* out = static_cast<std::uint8_t*>(buffer);
    // A purge between reads empties what was demodulated before it.
    const std::uint32_t purges = m_purges.load();
    if (purges != m_seenPurges) {
        m_bytes.clear();
        m_watch.Clear();
        m_seenPurges = purges;
    }
    const std::uint64_t start = KnownTo();
    const CReadDeadline deadline(timeouts, count, AtSample(start));
    std::size_t got = 0;
    std::uint64_t last = start;
    for (;;) {
        if (Interrupted(purges)) {
            m_bytes.clear();
            m_watch.Clear();
            m_seenPurges = m_purges.load();
            return {got, EReadEnd::Aborted, 0};
        }
        while (!m_bytes.empty() && got < count) {
            const CFskByte& b = m_bytes.front();
            // A byte left queued by an earlier read may be older than this read's start. It counts
            // as arriving at the start, so the deadline never sees time run backwards.
            const std::uint64_t at = std::max(b.sample, start);
            // Tested before the byte is taken, so one that came too late stays queued for the next
            // read.
            if (const auto end = deadline.EndAt(AtSample(at), got, AtSample(last))) {
                return {got, *end, 0};
            }
            out[got++] = b.value;
            last = at;
            m_lastCarrier = b.carrierSince;
            if (CLineTap* tap = Tap()) {
                tap->BytesArrived(&b.value, 1, m_wallStart + (AtSample(at) - TimePoint{}));
            }
            m_bytes.pop_front();
        }
        if (const auto end = deadline.EndAt(AtSample(KnownTo()), got, AtSample(last))) {
            return {got, *end, 0};
        }
        if (m_capture) {
            // An interruption also gives false, but without m_lost; the test at the top of the
            // loop then ends the read.
            if (!TakeCaptured(purges) && m_lost) {
                return {got, EReadEnd::Lost, EIO};
            }
            continue;
        }
        if (m_quietSince < kEndQuietSamples) {
            if (WaitForSound(m_now + kBlock, purges)) {
                TakeSound();
            }
            continue;
        }
        // The recording is over and its last sounds are taken: nothing more comes, and the
        // line's time runs on to the read's deadline.
        if (const auto next = deadline.Next(got, AtSample(last))) {
            // The clock jumps straight to the deadline with nothing more demodulated, and the next
            // turn of the loop tests it there.
            const std::uint64_t to = std::max(m_now, SampleAt(*next));
            if (WaitForSound(to, purges)) {
                m_now = to;
                m_watch.Tick(m_now, m_bytes);
            }
            continue;
        }
        if (!m_endTold) {
            m_endTold = true;
            if (m_atEnd) {
                // Runs on the reading thread with m_lock free, so it may call Purge; Close from
                // here would wait for this very read.
                m_atEnd();
            }
        }
        std::unique_lock lock(m_lock);
        m_change.wait(lock, [&] { return Interrupted(purges); });
    }
}
