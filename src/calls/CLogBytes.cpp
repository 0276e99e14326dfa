#include "calls/CLogBytes.h"

#include "platform/PageBlocks.h"

#include <algorithm>
#include <cstring>

CLogFileBytes::CLogFileBytes(CFile& file, std::uint64_t length) : m_file(file), m_length(length) {}

CLogFileBytes::~CLogFileBytes() {
    m_ahead.reset(); // the readers are done with the block
    FreePageBlock(m_block, m_blockSize);
}

std::span<const std::uint8_t> CLogFileBytes::At(std::uint64_t offset) {
    if (offset >= m_length) {
        return {};
    }
    if (m_length <= PIECE) {
        return WholeFileAt(offset);
    }
    if (!m_ahead || offset < m_dataStart || offset > m_dataEnd) {
        // The first read, or a walk that starts again elsewhere: the reading starts at offset.
        m_ahead.reset();
        if (m_block == nullptr) {
            m_buffers = CLogReadAhead::Depth() + 1;
            // Whole huge pages where the system has them: a fault for each of the buffers'
            // small pages costs more than the walk over what they hold.
            m_block =
                NewBlock((m_buffers * (FRONT + PIECE) + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE);
        }
        m_taken = 0;
        m_ahead.emplace(m_file, offset, m_length, PIECE,
                        [this](std::size_t index) { return PieceBuffer(index); });
        m_dataStart = m_dataEnd = offset;
        TakeNextPiece(offset);
    } else if (m_dataEnd - offset < LOOKAHEAD && !m_bAtEnd) {
        TakeNextPiece(offset);
    }
    return {m_data + (offset - m_dataStart), static_cast<std::size_t>(m_dataEnd - offset)};
}

std::uint8_t* CLogFileBytes::NewBlock(std::size_t size) {
    auto* const block = static_cast<std::uint8_t*>(AllocatePageBlock(size));
    m_blockSize = size;
    return block;
}

std::span<const std::uint8_t> CLogFileBytes::WholeFileAt(std::uint64_t offset) {
    if (m_block == nullptr) {
        const auto length = static_cast<std::size_t>(m_length);
        std::uint8_t* const block = NewBlock(length);
        try {
            m_wholeSize = m_file.ReadAt(0, block, length);
        } catch (...) {
            FreePageBlock(block, m_blockSize); // the next request reads again
            throw;
        }
        m_block = block;
        m_bShrank = m_wholeSize < length;
    }
    if (offset >= m_wholeSize) {
        return {};
    }
    return {m_block + offset, m_wholeSize - static_cast<std::size_t>(offset)};
}

void CLogFileBytes::TakeNextPiece(std::uint64_t offset) {
    // The bytes still needed from the current piece go in front of the next one, before the
    // reader may reuse the current piece's buffer.
    const auto have = static_cast<std::size_t>(m_dataEnd - offset);
    std::uint8_t* const next = PieceBuffer(m_taken);
    if (have > 0) {
        std::memcpy(next - have, m_data + (offset - m_dataStart), have);
    }
    CLogReadAhead::CPiece piece = m_ahead->Take();
    ++m_taken;
    if (piece.error) {
        m_ahead.reset(); // the next request starts the reading again
        std::rethrow_exception(piece.error);
    }
    m_data = next - have;
    m_dataStart = offset;
    m_dataEnd = offset + have + piece.size;
    m_bShrank = m_bShrank || piece.shortRead;
    m_bAtEnd = piece.shortRead || piece.size == 0 || m_dataEnd >= m_length;
}

std::span<const std::uint8_t> CLogImageBytes::At(std::uint64_t offset) {
    if (offset >= m_length) {
        return {};
    }
    const std::uint64_t wanted = std::min<std::uint64_t>(m_length, offset + LOOKAHEAD);
    while (m_read < wanted && !m_bShrank) {
        if (m_length <= 2 * PIECE) {
            // A piece at a time, and always up to what the walk needs from offset.
            const std::uint64_t end =
                std::min<std::uint64_t>(m_length, std::max(wanted, m_read + PIECE));
            const auto want = static_cast<std::size_t>(end - m_read);
            const std::size_t read = m_file.ReadAt(m_read, m_image + m_read, want);
            m_read += read;
            m_bShrank = read < want;
            continue;
        }
        if (!m_ahead) {
            m_ahead.emplace(
                m_file, m_read, m_length, PIECE,
                [image = m_image + m_read](std::size_t index) { return image + index * PIECE; });
        }
        const CLogReadAhead::CPiece piece = m_ahead->Take();
        if (piece.error) {
            m_ahead.reset(); // the next request starts the reading again
            std::rethrow_exception(piece.error);
        }
        m_read += piece.size;
        m_bShrank = piece.shortRead || piece.size == 0;
    }
    if (offset >= m_read) {
        return {};
    }
    return {m_image + offset, static_cast<std::size_t>(m_read - offset)};
}
