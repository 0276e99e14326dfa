/*
 * Reader threads claim piece numbers in order under one mutex, read outside it, and leave each
 * result in a slot from which Take hands them out in file order. Readers and owner wait on the
 * same condition variable, so a filled slot, a taken piece and a stop are each followed by a
 * notify_all. Once a piece is short or fails, m_last drops to it and no later piece is taken.
 * Without readers, Take does the reading itself.
 */
#include "calls/CLogReadAhead.h"

#include <algorithm>
#include <system_error>
#include <utility>

std::size_t CLogReadAhead::Depth() {
    // Two readers where they can read at once beside the walk's own core, one elsewhere.
    return CFile::ReadsAtOnce() && std::thread::hardware_concurrency() >= 3 ? 2 : 1;
}

// The piece count rounds up: 10 bytes in pieces of 4 make 3 pieces, the last asking for 2 bytes.
CLogReadAhead::CLogReadAhead(CFile& file, std::uint64_t start, std::uint64_t end,
                             std::size_t pieceSize, FPlace place, std::size_t depth)
    : m_file(file), m_start(start), m_end(end), m_pieceSize(pieceSize),
      m_pieces(end > start ? static_cast<std::size_t>((end - start + pieceSize - 1) / pieceSize)
                           : 0),
      m_place(std::move(place)), m_depth(std::max<std::size_t>(depth, 1)),
      m_last(m_pieces == 0 ? 0 : m_pieces - 1), m_slots(m_depth) {
    try {
        for (std::size_t i = 0; i < m_depth; ++i) {
            m_readers.emplace_back(&CLogReadAhead::Run, this);
        }
    } catch (const std::system_error&) {
        // No threads to be had: each piece is read when it is taken.
        StopReaders();
        // One reader may have started before the next failed; m_taken is still 0, so Take reads
        // from the first piece again.
        m_bStop = false;
    }
}

CLogReadAhead::~CLogReadAhead() {
    StopReaders();
}

void CLogReadAhead::StopReaders() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, or a reader between its check and its sleep would miss the wake-up
        // and join would hang.
        m_bStop = true;
    }
    m_changed.notify_all();
    for (std::thread& reader : m_readers) {
        reader.join();
    }
    m_readers.clear();
}

std::uint64_t CLogReadAhead::PieceStart(std::size_t index) const {
    return m_start + static_cast<std::uint64_t>(index) * m_pieceSize;
}

CLogReadAhead::CPiece CLogReadAhead::ReadPiece(std::size_t index) {
    const std::uint64_t at = PieceStart(index);
    CPiece piece;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(m_pieceSize, m_end - at));
    try {
        piece.size = m_file.ReadAt(at, m_place(index), want);
        piece.shortRead = piece.size < want;
    } catch (...) {
        // An exception leaving a thread's function would end the process, so it travels in the
        // piece.
        piece.error = std::current_exception();
    }
    return piece;
}

CLogReadAhead::CPiece CLogReadAhead::Take() {
    if (m_readers.empty()) {
        if (m_taken >= m_pieces || m_taken > m_last) {
            return {};
        }
        CPiece piece = ReadPiece(m_taken);
        if (piece.shortRead || piece.error) {
            m_last = m_taken;
        }
        ++m_taken;
        return piece;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_taken >= m_pieces || m_taken > m_last) {
        return {}; // nothing more to read
    }
    CSlot& slot = m_slots[m_taken % m_depth];
    // This piece is sure to come: an earlier short or failed one lowered m_last under the same
    // lock that made its slot ready, before it was taken.
    m_changed.wait(lock, [&] { return slot.ready && slot.index == m_taken; });
    CPiece piece = std::move(slot.piece);
    slot = {};
    ++m_taken;
    lock.unlock();
    m_changed.notify_all();
    return piece;
}

void CLogReadAhead::Run() {
    for (;;) {
        std::size_t index = 0;
        {
            // At most depth pieces beyond the one the owner holds: their places are free.
            std::unique_lock<std::mutex> lock(m_mutex);
            // With depth 2 and one piece taken, pieces 1 and 2 may be claimed while the owner
            // holds piece 0; piece 3 waits for the next Take.
            m_changed.wait(lock, [&] { return m_bStop || m_claimed < m_taken + m_depth; });
            if (m_bStop || m_claimed >= m_pieces || m_claimed > m_last) {
                return;
            }
            index = m_claimed++;
        }
        CPiece piece = ReadPiece(index);
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (piece.shortRead || piece.error) {
                // Two readers can finish out of order, so the lowest failing index is kept.
                m_last = std::min(m_last, index);
            }
            CSlot& slot = m_slots[index % m_depth];
            slot.index = index;
            slot.ready = true;
            slot.piece = std::move(piece);
        }
        m_changed.notify_all();
    }
}
