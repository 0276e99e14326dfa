#include "calls/CLogBytes.h"

#include <algorithm>

CLogFileBytes::CLogFileBytes(CFile& file, std::uint64_t length) : m_file(file), m_length(length) {}

std::span<const std::uint8_t> CLogFileBytes::At(std::uint64_t offset) {
    if (offset >= m_length) {
        return {};
    }
    const std::uint64_t bufferEnd = m_bufferStart + m_buffer.size();
    const bool inside = offset >= m_bufferStart && offset <= bufferEnd;
    const bool enough =
        inside && (bufferEnd - offset >= LOOKAHEAD || bufferEnd == m_length || m_bShrank);
    if (!enough) {
        // The next piece starts at offset; what is already read of it is kept.
        if (inside) {
            m_buffer.erase(m_buffer.begin(),
                           m_buffer.begin() + static_cast<std::ptrdiff_t>(offset - m_bufferStart));
        } else {
            m_buffer.clear();
        }
        m_bufferStart = offset;
        const std::size_t have = m_buffer.size();
        const auto want = static_cast<std::size_t>(
            std::min<std::uint64_t>(std::max(PIECE, LOOKAHEAD), m_length - offset));
        m_buffer.resize(want);
        const std::size_t read = m_file.ReadAt(offset + have, m_buffer.data() + have, want - have);
        if (have + read < want) {
            m_bShrank = true;
            m_buffer.resize(have + read);
        }
    }
    return std::span<const std::uint8_t>(m_buffer).subspan(
        static_cast<std::size_t>(offset - m_bufferStart));
}
