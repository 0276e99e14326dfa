#include "audio/CFskDemodulator.h"

#include <algorithm>
#include <cmath>

namespace {

struct CBand {
    double lowHz, highHz;
};

// The tones' band: 350 Hz beyond each tone, where an exchange's burst has nearly all its power
// and white noise a little under half of the line's.
CBand BandOf(EFskStandard standard) {
    return standard == EFskStandard::Bell202 ? CBand{850, 2550} : CBand{950, 2450};
}

// The gate: band power over line power, smoothed over about 8 ms. A burst gives 0.75 and more
// down to 3 dB in-band SNR; white noise about 0.4; speech, ring and dial tone far less.
constexpr float kSmoothing = 1.0F / 64;
constexpr float kOpenRatio = 0.62F;
constexpr float kCloseRatio = 0.5F;
// The carrier's end: the band's power over about 2 ms falls 6 dB below the carrier's own level.
// A garbage character takes 8.3 ms after the burst; the slow ratio alone notices too late.
constexpr float kFastSmoothing = 1.0F / 16;
constexpr float kEndDrop = 0.25F;
// A carrier is one only when it has held this long (noise may look like one for some ms); it
// counts from when it began, less the smoothing's lag.
constexpr std::uint64_t kOpenHold = 3 * CFskDemodulator::kSampleRate / 125;
constexpr std::uint64_t kOpenLag = 64;
// After a carrier ends, the slow averages remember it for some 40 ms: no carrier opens then.
constexpr std::uint64_t kReopenPause = CFskDemodulator::kSampleRate / 25;
// Below these band powers no carrier is present, whatever the shape (digital silence, a hiss).
constexpr double kOpenDbm0 = -48.0, kCloseDbm0 = -51.0;

// The line's noise floor: the lowest band power (smoothed over some 32 ms) over the last 4 s,
// taken in quarters of a second. A burst lasts 2.5 s at most, so the floor is the noise around
// it; a carrier must stand this far above it (6 dB in-band SNR gives 9 and more). A carrier
// opens against the floor from the first quarter second; it closes against it only once 3 s
// are known, so that a burst at the very start of the sound is not taken for the floor.
constexpr float kFloorSmoothing = 1.0F / 256;
constexpr std::uint64_t kFloorPiece = CFskDemodulator::kSampleRate / 4;
constexpr std::size_t kFloorKnownPieces = 12;
constexpr float kOpenOverFloor = 6.0F;
constexpr float kCloseOverFloor = 3.0F;

// Mean square of int16 samples for a level in dBm0: a full-scale sine is +3.14 dBm0.
float MeanSquareOf(double dbm0) {
    const double fullScaleSine = 32767.0 * 32767.0 / 2;
    return static_cast<float>(fullScaleSine * std::pow(10.0, (dbm0 - 3.14) / 10));
}

const float kOpenPower = MeanSquareOf(kOpenDbm0);
const float kClosePower = MeanSquareOf(kCloseDbm0);

} // namespace

CFskDemodulator::CFskDemodulator(EFskStandard standard)
    : m_characters(standard), m_bandLow(CBiquad::HighPass(BandOf(standard).lowHz, kSampleRate)),
      m_bandHigh(CBiquad::LowPass(BandOf(standard).highHz, kSampleRate)),
      m_lineHigh(CBiquad::HighPass(150, kSampleRate)) {
    m_pieceLows.fill(kUnknownPower);
}

void CFskDemodulator::UpdateGate(float raw, float band) {
    m_linePower += kSmoothing * (raw * raw - m_linePower);
    m_bandPower += kSmoothing * (band * band - m_bandPower);
    m_fastBandPower += kFastSmoothing * (band * band - m_fastBandPower);
    m_floorPower += kFloorSmoothing * (band * band - m_floorPower);
    m_pieceLowest = std::min(m_pieceLowest, m_floorPower);
    if (m_samples % kFloorPiece == kFloorPiece - 1) {
        m_pieceLows[m_pieces++ % m_pieceLows.size()] = m_pieceLowest;
        m_pieceLowest = kUnknownPower;
        m_floor = *std::min_element(m_pieceLows.begin(), m_pieceLows.end());
    }
    const float closeFloor = m_pieces >= kFloorKnownPieces ? m_floor : 0.0F;
    if (m_gateOpen) {
        m_carrierPower = std::max(m_carrierPower, m_bandPower);
        if (m_bandPower < kClosePower || m_bandPower < kCloseRatio * m_linePower ||
            m_bandPower < kCloseOverFloor * closeFloor ||
            m_fastBandPower < kEndDrop * m_carrierPower) {
            m_gateOpen = false;
            m_gateClosedAt = m_samples;
        }
    } else if (m_samples >= m_gateClosedAt + kReopenPause && m_bandPower > kOpenPower &&
               m_bandPower > kOpenRatio * m_linePower && m_bandPower > kOpenOverFloor * m_floor &&
               m_fastBandPower > kOpenRatio * m_bandPower) {
        if (!m_opening) {
            m_opening = true;
            m_openingSince = m_samples;
        }
        if (m_samples >= m_openingSince + kOpenHold) {
            m_gateOpen = true;
            m_opening = false;
            m_gateSince = m_openingSince - std::min(m_openingSince, kOpenLag);
            m_carrierPower = m_bandPower;
        }
    } else {
        m_opening = false;
    }
}

void CFskDemodulator::ProcessBlock(const std::int16_t* pcm, std::size_t n,
                                   std::vector<CFskByte>& bytes) {
    m_pending.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<float>(pcm[i]);
        const float band = m_bandHigh.Step(m_bandLow.Step(x));
        UpdateGate(m_lineHigh.Step(x), band);
        m_characters.Step(band, m_gateOpen, m_pending);
        ++m_samples;
    }
    // A character counts when the carrier was there all through it: bits before it came up are
    // the noise's, and so are those of a carrier that came up again under a character.
    for (const CFskCharacter& c : m_pending) {
        const auto start = static_cast<std::uint64_t>(std::max<std::int64_t>(c.start, 0));
        const auto end = static_cast<std::uint64_t>(std::max<std::int64_t>(c.end, 0));
        if (m_gateSince <= start && (m_gateOpen || m_gateClosedAt >= end)) {
            bytes.push_back({m_samples, m_gateSince, c.value, c.unsure});
        }
    }
}

void CFskDemodulator::Process(const std::int16_t* pcm, std::size_t n,
                              std::vector<CFskByte>& bytes) {
    while (n > 0) {
        // Blocks end on multiples of kStampSamples, whatever the caller's block size.
        const std::size_t room =
            kStampSamples - static_cast<std::size_t>(m_samples % kStampSamples);
        const std::size_t take = std::min(n, room);
        ProcessBlock(pcm, take, bytes);
        pcm += take;
        n -= take;
    }
}
