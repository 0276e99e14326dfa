// The bit decisions and 8N1 framing of one FSK line, 8 kHz samples in, characters out: a
// non-coherent matched filter (each tone correlated over one bit time, its energy compared
// with the other's), the start bit's edge found where the mark-to-space step fits best, then
// the character's timing set where its ten bits are decided most clearly (the start bit a
// space, the stop bit a mark, each data bit either), and each bit decided over its own whole
// bit time. A character whose stop bit is no mark (as a UART reports a framing error), or one
// with a bit decided barely, is handed over marked unsure.
#pragma once

#include "audio/FskStandard.h"

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

struct CFskCharacter {
    std::uint8_t value = 0;
    bool unsure = false;    // the stop bit was not a mark, or a bit was barely decided
    std::int64_t start = 0; // the sample at which its start bit began (counting from 0)
    std::int64_t end = 0;   // and its stop bit ended
};

class CFskCharacterDetector {
public:
    explicit CFskCharacterDetector(EFskStandard standard);

    struct CTones {
        double markHz, spaceHz;
    };

    // Takes one sample, and whether a carrier is present; appends the characters it completed.
    void Step(float x, bool carrier, std::vector<CFskCharacter>& out);

private:
    void FollowTones(const std::complex<float>& mark, const std::complex<float>& space,
                     float decision);
    // Mark energy less space energy over the bit time that ended at sample `at` (fractional:
    // the two nearest are interpolated), at most kHistory samples back.
    float DecisionAt(double at) const;
    float Decision(std::int64_t at) const {
        return m_decision[static_cast<std::size_t>(at) & kMask];
    }
    // How sure the decision at `at` is: mark less space over mark and space, 0 to 1.
    float SurenessAt(double at) const;
    void Hunt();
    // Finds the edge and the timing of the character whose start bit began near m_candidate,
    // and decides its bits; false when there was no start bit.
    bool Character(std::vector<CFskCharacter>& out);
    // How clearly the ten bits of a character that began at `edge` are decided.
    float Clarity(double edge) const;

    static constexpr std::size_t kHistory = 128;
    static constexpr std::size_t kMask = kHistory - 1;
    static constexpr std::size_t kWindow = 8; // samples kept for the bit-time sums

    void FollowBitRate(double stepEdge);

    double m_nominalBitSamples;   // samples per bit (6.67 at 1200 bit/s)
    double m_bitSamples;          // and as the transmitter sends them
    double m_lastEdge = -1e9;     // the last character's edge, as timed
    double m_lastStepEdge = -1e9; // and as its mark-to-space step showed it
    CTones m_tones;
    std::complex<float> m_markStep, m_spaceStep;
    std::complex<float> m_lastMark{}, m_lastSpace{}; // the correlations a sample before
    std::complex<float> m_markTurn{}, m_spaceTurn{}; // their turn per sample, averaged
    std::complex<float> m_markPhase{1, 0}, m_spacePhase{1, 0};
    std::array<std::complex<float>, kWindow> m_mark{}, m_space{};
    std::array<float, kHistory> m_decision{};
    std::array<float, kHistory> m_energy{}; // mark and space energy of the same bit times
    std::int64_t m_now = -1;                // the last sample taken

    bool m_inCharacter = false;      // a start bit was seen at m_candidate
    std::int64_t m_candidate = 0;    // the sample where the line turned to space
    std::int64_t m_scan = 0;         // the next sample the hunt for a start bit looks at
    std::int64_t m_earliestEdge = 0; // no start bit's edge is put before this sample
    bool m_sawMark = false;          // the line was mark since the hunt began
    float m_level = 0;               // how far from 0 the recent characters' decisions lay
};
