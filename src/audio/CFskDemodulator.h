// One line's FSK receiver: 8 kHz samples in, the bytes of 8N1 characters out, each stamped with
// the sample at which it came, as a demodulator box hands them to its serial port. The bits
// and characters come from CFskCharacterDetector; beside it a carrier gate: a byte is let
// through only while the signal's power lies in the tones' band (not spread over the line's
// band as noise is, nor low as speech, ring and dial tone are) and above the line's quietest
// level. No I/O; any block size.
#pragma once

#include "audio/CBiquad.h"
#include "audio/CFskCharacterDetector.h"
#include "audio/FskStandard.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// A byte as the line delivered it.
struct CFskByte {
    std::uint64_t sample = 0;       // the sample count when the byte's stop bit was in
    std::uint64_t carrierSince = 0; // the sample at which the carrier that brought it came up
    std::uint8_t value = 0;
    bool unsure = false; // its stop bit was not a mark (a framing error)
};

class CFskDemodulator {
public:
    static constexpr int kSampleRate = 8000;
    // Bytes are stamped to the end of the block of this many samples that completed them.
    static constexpr std::size_t kStampSamples = 8;

    explicit CFskDemodulator(EFskStandard standard);

    // Takes n samples and appends the bytes they completed while the carrier was present.
    void Process(const std::int16_t* pcm, std::size_t n, std::vector<CFskByte>& bytes);

    std::uint64_t SampleCount() const { return m_samples; }
    bool CarrierPresent() const { return m_gateOpen; }

private:
    static constexpr float kUnknownPower = 3.4e38F;

    void ProcessBlock(const std::int16_t* pcm, std::size_t n, std::vector<CFskByte>& bytes);
    void UpdateGate(float raw, float band);

    CFskCharacterDetector m_characters;
    CBiquad m_bandLow, m_bandHigh; // the tones' band
    CBiquad m_lineHigh;            // the line without its hum and offset
    float m_bandPower = 0, m_linePower = 0, m_fastBandPower = 0;
    float m_carrierPower = 0;            // the band's power since the carrier came, at its highest
    float m_floorPower = 0;              // the band's power, smoothed for the noise floor
    float m_pieceLowest = 0;             // its lowest in the current quarter second
    std::array<float, 16> m_pieceLows{}; // and in each of the last 16
    std::size_t m_pieces = 0;            // quarter seconds seen
    float m_floor = 0;                   // the line's noise floor, 0 while unknown
    bool m_gateOpen = false;
    bool m_opening = false; // the carrier's signs hold since m_openingSince
    std::uint64_t m_openingSince = 0;
    std::uint64_t m_gateSince = 0;
    std::uint64_t m_gateClosedAt = 0;
    std::uint64_t m_samples = 0;
    std::vector<CFskCharacter> m_pending; // characters of the block being processed
};
