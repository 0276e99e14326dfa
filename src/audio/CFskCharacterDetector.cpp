#include "audio/CFskCharacterDetector.h"

#include "audio/CFskDemodulator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kBitRate = 1200;
constexpr int kBits = 10; // start, eight data bits, stop

CFskCharacterDetector::CTones TonesOf(EFskStandard standard) {
    using CTones = CFskCharacterDetector::CTones;
    return standard == EFskStandard::Bell202 ? CTones{1200, 2200} : CTones{1300, 2100};
}

std::complex<float> StepOf(double hz) {
    const double w = -2 * std::numbers::pi * hz / CFskDemodulator::kSampleRate;
    return {static_cast<float>(std::cos(w)), static_cast<float>(std::sin(w))};
}

// The rotating phasors are brought back to unit length this often, against rounding drift.
constexpr std::int64_t kRenormalize = 256;
// Where the start bit's edge is looked for, in samples before and after the sample at which
// the line turned to space (there the bit time holds about half mark, half space: the edge is
// some half a bit time earlier, less when the mark was a single stop bit).
constexpr int kEdgeSearch = 7;
constexpr int kEdgeAfter = 2;
// The character's timing is looked for this far (samples) on either side of its edge, in
// quarter samples.
constexpr double kTimingSpan = 2.5;
constexpr double kTimingStep = 0.25;
// A character whose edge lies this near (samples) to where the one before ended follows it
// straight; its timing is then looked for this near to that end.
constexpr double kBackToBack = 3;
constexpr double kFollowSpan = 1.5;
// The tones followed: within this fraction of their nominal frequencies, their turn averaged
// over some 30 ms of each, the correlators retuned every 8 ms.
constexpr double kMostToneOff = 0.07;
constexpr float kTurnSmoothing = 1.0F / 256;
constexpr std::int64_t kRetune = 64;
// The bit rate followed: within this fraction of the nominal one, over some thirty characters
// (a seizure's worth).
constexpr double kMostOff = 0.05;
constexpr double kRateSmoothing = 1.0 / 32;
// The line's decision level follows the characters' mean over about eight of them. A bit
// decided this close to 0, against that level, makes its character unsure: two such bits
// that flip the checksum's sum each way let a wrong frame pass it (at 6-10 dB in-band SNR);
// closer to 0, fewer of them are caught; further, more frames that were right are dropped.
constexpr float kLevelSmoothing = 1.0F / 8;
constexpr float kWeakBit = 0.12F;

} // namespace

CFskCharacterDetector::CFskCharacterDetector(EFskStandard standard)
    : m_nominalBitSamples(CFskDemodulator::kSampleRate / kBitRate),
      m_bitSamples(m_nominalBitSamples), m_tones(TonesOf(standard)),
      m_markStep(StepOf(m_tones.markHz)), m_spaceStep(StepOf(m_tones.spaceHz)) {}

float CFskCharacterDetector::DecisionAt(double at) const {
    const auto whole = static_cast<std::int64_t>(std::floor(at));
    const auto part = static_cast<float>(at - static_cast<double>(whole));
    return Decision(whole) * (1 - part) + Decision(whole + 1) * part;
}

float CFskCharacterDetector::SurenessAt(double at) const {
    const auto whole = static_cast<std::int64_t>(std::floor(at));
    const auto part = static_cast<float>(at - static_cast<double>(whole));
    const float energy = m_energy[static_cast<std::size_t>(whole) & kMask] * (1 - part) +
                         m_energy[static_cast<std::size_t>(whole + 1) & kMask] * part;
    return energy > 0 ? std::abs(DecisionAt(at)) / energy : 0.0F;
}

// While a carrier is present, each tone's correlation turns from one sample to the next by as
// much as the tone lies off the frequency looked for; the turn, averaged over the bits of that
// tone, retunes the correlator (a sender's tones may lie some per cent off).
void CFskCharacterDetector::FollowTones(const std::complex<float>& mark,
                                        const std::complex<float>& space, float decision) {
    if (decision > 0) {
        m_markTurn += (mark * std::conj(m_lastMark) - m_markTurn) * kTurnSmoothing;
    } else {
        m_spaceTurn += (space * std::conj(m_lastSpace) - m_spaceTurn) * kTurnSmoothing;
    }
    m_lastMark = mark;
    m_lastSpace = space;
    if (m_now % kRetune != 0) {
        return;
    }
    const auto retune = [](double nominalHz, const std::complex<float>& turn) {
        const double offHz = std::arg(turn) * CFskDemodulator::kSampleRate / (2 * std::numbers::pi);
        return StepOf(nominalHz +
                      std::clamp(offHz, -kMostToneOff * nominalHz, kMostToneOff * nominalHz));
    };
    m_markStep = retune(m_tones.markHz, m_markTurn);
    m_spaceStep = retune(m_tones.spaceHz, m_spaceTurn);
}

void CFskCharacterDetector::Step(float x, bool carrier, std::vector<CFskCharacter>& out) {
    ++m_now;
    const std::size_t slot = static_cast<std::size_t>(m_now) % kWindow;
    m_mark[slot] = x * m_markPhase;
    m_space[slot] = x * m_spacePhase;
    m_markPhase *= m_markStep;
    m_spacePhase *= m_spaceStep;
    if (m_now % kRenormalize == 0) {
        m_markPhase /= std::abs(m_markPhase);
        m_spacePhase /= std::abs(m_spacePhase);
    }
    // Each tone's correlation over the last bit time: its whole samples, and the fraction of
    // the one before.
    const auto whole = static_cast<std::size_t>(m_bitSamples);
    const auto lastWeight = static_cast<float>(m_bitSamples - static_cast<double>(whole));
    std::complex<float> mark = m_mark[(slot + kWindow - whole) % kWindow] * lastWeight;
    std::complex<float> space = m_space[(slot + kWindow - whole) % kWindow] * lastWeight;
    for (std::size_t i = 0; i < whole; ++i) {
        mark += m_mark[(slot + kWindow - i) % kWindow];
        space += m_space[(slot + kWindow - i) % kWindow];
    }
    m_decision[static_cast<std::size_t>(m_now) & kMask] = std::norm(mark) - std::norm(space);
    m_energy[static_cast<std::size_t>(m_now) & kMask] = std::norm(mark) + std::norm(space);
    if (carrier) {
        FollowTones(mark, space, Decision(m_now));
    }

    for (;;) {
        if (!m_inCharacter) {
            Hunt();
            if (!m_inCharacter) {
                return;
            }
        }
        // The whole character must be in, at the latest timing looked at.
        const double needed =
            static_cast<double>(m_candidate + kEdgeAfter) + kTimingSpan + kBits * m_bitSamples + 1;
        if (static_cast<double>(m_now) < needed) {
            return;
        }
        if (!Character(out)) {
            // No start bit: the dip was noise.
            m_scan = m_candidate + 1;
            m_sawMark = false;
        }
        m_inCharacter = false;
    }
}

// Looks through the samples not yet looked at for the line turning from mark to space.
void CFskCharacterDetector::Hunt() {
    m_scan = std::max(m_scan, m_now - static_cast<std::int64_t>(kHistory) + 1);
    for (; m_scan <= m_now; ++m_scan) {
        if (Decision(m_scan) >= 0) {
            m_sawMark = true;
        } else if (m_sawMark) {
            m_candidate = m_scan;
            m_inCharacter = true;
            return;
        }
    }
}

float CFskCharacterDetector::Clarity(double edge) const {
    float clarity = DecisionAt(edge + kBits * m_bitSamples) - DecisionAt(edge + m_bitSamples);
    for (int bit = 1; bit < kBits - 1; ++bit) {
        clarity += std::abs(DecisionAt(edge + (bit + 1) * m_bitSamples));
    }
    return clarity;
}

// Characters back to back are ten bits apart: their edges tell the transmitter's own bit rate
// (off by up to some per cent), which the bit times then follow.
void CFskCharacterDetector::FollowBitRate(double stepEdge) {
    const double apart = stepEdge - m_lastStepEdge;
    m_lastStepEdge = stepEdge;
    if (std::abs(apart - kBits * m_nominalBitSamples) > kBits * m_nominalBitSamples * kMostOff) {
        return;
    }
    m_bitSamples += (apart / kBits - m_bitSamples) * kRateSmoothing;
    m_bitSamples = std::clamp(m_bitSamples, m_nominalBitSamples * (1 - kMostOff),
                              m_nominalBitSamples * (1 + kMostOff));
}

bool CFskCharacterDetector::Character(std::vector<CFskCharacter>& out) {
    // The edge: where a bit time of mark is followed best by a bit time of space.
    const auto step = [this](std::int64_t e) {
        return Decision(e) - DecisionAt(static_cast<double>(e) + m_bitSamples);
    };
    const std::int64_t first = std::max(m_candidate - kEdgeSearch, m_earliestEdge);
    const std::int64_t last = m_candidate + kEdgeAfter;
    std::int64_t best = first;
    float bestStep = step(best);
    for (std::int64_t e = first + 1; e <= last; ++e) {
        if (const float s = step(e); s > bestStep) {
            best = e;
            bestStep = s;
        }
    }
    if (DecisionAt(static_cast<double>(best) + m_bitSamples) >= 0) {
        return false;
    }
    // The timing: where the character's bits are clearest, near the edge; a character sent
    // straight after the one before begins where that one's stop bit ends, give or take a
    // sample (its own bits alone may tell little: 0x80 has one transition after its start).
    const double follows = m_lastEdge + kBits * m_bitSamples;
    const bool backToBack = std::abs(static_cast<double>(best) - follows) <= kBackToBack;
    const double around = backToBack ? follows : static_cast<double>(best);
    const double span = backToBack ? kFollowSpan : kTimingSpan;
    double edge = around;
    float clearest = Clarity(edge);
    for (double shift = -span; shift <= span; shift += kTimingStep) {
        const double at = std::max(around + shift, static_cast<double>(m_earliestEdge));
        if (const float c = Clarity(at); c > clearest) {
            edge = at;
            clearest = c;
        }
    }
    std::uint8_t value = 0;
    float weakest = std::abs(DecisionAt(edge + m_bitSamples));
    float sum = weakest;
    for (int bit = 1; bit <= 8; ++bit) {
        const float d = DecisionAt(edge + (bit + 1) * m_bitSamples);
        if (d > 0) {
            value = static_cast<std::uint8_t>(value | 1u << (bit - 1));
        }
        weakest = std::min(weakest, std::abs(d));
        sum += std::abs(d);
    }
    const double end = edge + kBits * m_bitSamples;
    const float stopDecision = DecisionAt(end);
    const bool stop = stopDecision > 0;
    weakest = std::min(weakest, std::abs(stopDecision));
    sum += std::abs(stopDecision);
    const bool weak = weakest < kWeakBit * m_level;
    m_level += (sum / kBits - m_level) * kLevelSmoothing;
    out.push_back({value, !stop || weak, static_cast<std::int64_t>(std::floor(edge)),
                   static_cast<std::int64_t>(std::ceil(end))});
    // The rate from the steps alone: the timing leans on the rate, so it would only confirm it.
    FollowBitRate(static_cast<double>(best));
    m_lastEdge = edge;
    // The next start bit may follow at once: its edge is where this stop bit ends.
    m_scan = static_cast<std::int64_t>(std::floor(end));
    m_earliestEdge = m_scan - 4;
    m_sawMark = stop;
    return true;
}
