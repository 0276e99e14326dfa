// The sound of a caller-ID line, built up piece by piece, for recordings that test the
// receiver: bursts of FSK (spandsp's fsk_tx, 8N1 characters framed here, each burst at exactly
// the given level), quiet between them, and white noise at an in-band signal-to-noise ratio
// over all of it. 8 kHz, full scale ±32767.
#pragma once

#include "audio/FskStandard.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CSpandspLibrary;

class CFskLineSignal {
public:
    // level: the bursts' power in dBm0 (a full-scale sine is +3.14 dBm0).
    // Throws std::runtime_error when spandsp cannot be loaded ("sound is not available: ...").
    CFskLineSignal(EFskStandard standard, double levelDbm0);

    // A transmitter off its nominal figures, from the next burst on: both tones this fraction
    // above (below, when negative) their frequencies, the bits this fraction faster.
    void SetDeviation(double toneFraction, double bitRateFraction);

    // The carrier comes up (if it is not up) and carries these bytes as 8N1 characters.
    void Characters(const std::vector<std::uint8_t>& bytes);
    // The carrier carries mark (steady 1s) for this many bits.
    void MarkBits(std::size_t bits);
    // The carrier goes down (if up) for this long.
    void Quiet(double ms);

    // Seconds from the start to where the next piece goes.
    double Seconds() const;

    // The whole signal: every burst at the level and, with snr, white noise whose power inside
    // 300-3400 Hz is the bursts' power less snr dB (over 0-4 kHz, 4000/3100 of that).
    std::vector<float> Samples(std::optional<double> snrDb, std::uint32_t seed) const;

private:
    void EndBurst();

    std::shared_ptr<const CSpandspLibrary> m_spandsp; // shared by the copies
    EFskStandard m_standard;
    double m_levelDbm0;
    double m_toneFraction = 0;
    double m_bitRateFraction = 0;
    std::vector<float> m_samples;
    std::vector<std::uint8_t> m_bits; // of the burst under way
};
