#include "calls/CLogBytes.h"

#include <algorithm>
#include <cstring>

CLogFileBytes::CLogFileBytes(CFile& file, std::uint64_t length)
    : m_file(file), m_length(length),
      m_buffer(
          new std::uint8_t[static_cast<std::size_t>(std::min<std::uint64_t>(CAPACITY, length))]) {}

std::span<const std::uint8_t> CLogFileBytes::At(std::uint64_t offset) {
    if (offset >= m_length) {
        return {};
    }
    const std::uint64_t bufferEnd = m_bufferStart + m_size;
    const bool inside = offset >= m_bufferStart && offset <= bufferEnd;
    const bool enough =
        inside && (bufferEnd - offset >= LOOKAHEAD || bufferEnd == m_length || m_bShrank);
    if (!enough) {
        // The next piece starts at offset; what is already read of it is kept.
        const std::size_t have = inside ? static_cast<std::size_t>(bufferEnd - offset) : 0;
        if (have > 0) {
            std::memmove(m_buffer.get(), m_buffer.get() + (offset - m_bufferStart), have);
        }
        m_bufferStart = offset;
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(CAPACITY, m_length - offset));
        const std::size_t read = m_file.ReadAt(offset + have, m_buffer.get() + have, want - have);
        m_size = have + read;
        if (m_size < want) {
            m_bShrank = true;
        }
    }
    const auto from = static_cast<std::size_t>(offset - m_bufferStart);
    return {m_buffer.get() + from, m_size - from};
}

std::span<const std::uint8_t> CLogImageBytes::At(std::uint64_t offset) {
    if (offset >= m_length) {
        return {};
    }
    const std::uint64_t wanted = std::min<std::uint64_t>(m_length, offset + LOOKAHEAD);
    if (m_read < wanted && !m_bShrank) {
        // A piece at a time, and always up to what the walk needs from offset.
        const std::uint64_t end =
            std::min<std::uint64_t>(m_length, std::max(wanted, m_read + PIECE));
        const auto want = static_cast<std::size_t>(end - m_read);
        const std::size_t read = m_file.ReadAt(m_read, m_image + m_read, want);
        m_read += read;
        if (read < want) {
            m_bShrank = true;
        }
    }
    if (offset >= m_read) {
        return {};
    }
    return {m_image + offset, static_cast<std::size_t>(m_read - offset)};
}
