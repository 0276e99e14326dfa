// Keeps back from the receiver the call-setup messages (MDMF, type 0x80) that pass their
// checksum and yet are not what was sent: a character of the message whose stop bit was no
// mark, or parameters that do not fill the message's length exactly. Noise makes such frames
// about once in a hundred at 6-8 dB, and the checksum alone would let them through as valid
// calls; dropped, the line is as if no message had come. Every other byte passes unchanged
// and in order, with its own stamp.
//
// A message is held from its type byte (the first byte after a pause of a mark or more, as
// after the seizure) until it is complete; one that stops short passes as it is, once the
// line is quiet for longer than a character takes.
#pragma once

#include "audio/CFskDemodulator.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

class CClipFrameWatch {
public:
    // Takes the next byte demodulated; appends to out what may go on.
    void Take(const CFskByte& byte, std::deque<CFskByte>& out);
    // The line's time has come to sample `now`.
    void Tick(std::uint64_t now, std::deque<CFskByte>& out);
    // The stamp of the first byte held back, while one is.
    std::optional<std::uint64_t> HeldSince() const;
    // Forgets what is held (a purge).
    void Clear();
    // Messages dropped so far.
    std::size_t Dropped() const { return m_dropped; }

private:
    void Release(std::deque<CFskByte>& out);
    void Judge(std::deque<CFskByte>& out);

    std::vector<CFskByte> m_held;
    bool m_unsure = false;
    std::optional<std::uint64_t> m_last; // the stamp of the byte before
    std::size_t m_dropped = 0;
};

// True when the parameters of an MDMF message (type, length, parameters; no checksum) fill its
// length exactly: each an identifier, a length byte and that many value bytes.
bool ClipParametersFill(const std::uint8_t* message, std::size_t count);
