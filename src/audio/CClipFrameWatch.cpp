/*
 * Take passes a byte straight on or gathers it in m_held until the length byte shows the message
 * whole, when Judge drops or releases it. Tick releases a message whose bytes stop coming, so it
 * must be called as the line's time advances.
 */
#include "audio/CClipFrameWatch.h"

#include <numeric>

namespace {

constexpr std::uint8_t kCallSetup = 0x80;
// A pause longer than this before a byte begins a message (the mark after the seizure lasts
// 150 ms); within a message a byte comes every 8.3 ms, so a pause this long ends one.
constexpr std::uint64_t kPause = CFskDemodulator::kSampleRate * 40 / 1000;

} // namespace

bool ClipParametersFill(const std::uint8_t* message, std::size_t count) {
    if (count < 2 || std::size_t{message[1]} + 2 != count) {
        return false;
    }
    std::size_t at = 2;
    while (at < count) {
        // A lone last byte has no length byte to read.
        if (at + 2 > count) {
            return false;
        }
        // With count 7, a parameter of 3 values moves at from 2 to 7; a longer one overshoots and
        // fails below.
        at += 2 + std::size_t{message[at + 1]};
    }
    return at == count;
}

void CClipFrameWatch::Take(const CFskByte& byte, std::deque<CFskByte>& out) {
    const bool afterPause = !m_last || byte.sample >= *m_last + kPause;
    m_last = byte.sample;
    // Released first, as this byte may itself begin a new message.
    if (!m_held.empty() && afterPause) {
        Release(out); // the message stopped short
    }
    if (m_held.empty() && !(afterPause && byte.value == kCallSetup)) {
        out.push_back(byte);
        return;
    }
    m_held.push_back(byte);
    m_unsure = m_unsure || byte.unsure;
    // Type, length and checksum add 3: a length of 5 completes at 8 bytes.
    if (m_held.size() >= 2 && m_held.size() == std::size_t{m_held[1].value} + 3) {
        Judge(out);
    }
}

void CClipFrameWatch::Judge(std::deque<CFskByte>& out) {
    std::vector<std::uint8_t> message;
    for (const CFskByte& b : m_held) {
        message.push_back(b.value);
    }
    const bool sumHolds = std::accumulate(message.begin(), message.end(), 0u) % 256 == 0;
    // A wrong sum goes on even when unsure, since the checksum itself gives it away.
    if (sumHolds && (m_unsure || !ClipParametersFill(message.data(), message.size() - 1))) {
        ++m_dropped;
        Clear();
        return;
    }
    Release(out);
}

void CClipFrameWatch::Tick(std::uint64_t now, std::deque<CFskByte>& out) {
    if (!m_held.empty() && m_last && now >= *m_last + kPause) {
        Release(out);
    }
}

std::optional<std::uint64_t> CClipFrameWatch::HeldSince() const {
    if (m_held.empty()) {
        return std::nullopt;
    }
    return m_held.front().sample;
}

void CClipFrameWatch::Release(std::deque<CFskByte>& out) {
    out.insert(out.end(), m_held.begin(), m_held.end());
    Clear();
}

// m_last stays, so a 0x80 soon after a purge is not held.
void CClipFrameWatch::Clear() {
    m_held.clear();
    m_unsure = false;
}
