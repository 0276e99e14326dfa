#include "calls/CLogReadAhead.h"

#include <algorithm>
#include <system_error>
#include <utility>

CLogReadAhead::CLogReadAhead(CFile& file, std::uint64_t start, std::uint64_t end,
                             std::size_t pieceSize, FPlace place)
    : m_file(file), m_start(start), m_end(end), m_pieceSize(pieceSize), m_place(std::move(place)) {
    try {
        m_thread = std::thread(&CLogReadAhead::Run, this);
    } catch (const std::system_error&) {
        // No thread to be had: each piece is read when it is taken.
    }
}

CLogReadAhead::~CLogReadAhead() {
    if (!m_thread.joinable()) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_changed.notify_all();
    m_thread.join();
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
        piece.error = std::current_exception();
    }
    return piece;
}

CLogReadAhead::CPiece CLogReadAhead::Take() {
    if (!m_thread.joinable()) {
        if (m_bFinished || PieceStart(m_taken) >= m_end) {
            return {};
        }
        CPiece piece = ReadPiece(m_taken++);
        m_bFinished = piece.shortRead || piece.error;
        return piece;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_read > m_taken || m_bFinished; });
    if (m_read == m_taken) {
        return {}; // nothing more to read
    }
    ++m_taken;
    CPiece piece = std::move(m_next);
    m_next = {};
    lock.unlock();
    m_changed.notify_all();
    return piece;
}

void CLogReadAhead::Run() {
    for (std::size_t index = 0;; ++index) {
        {
            // One piece beyond those taken: its place is free once the one before is taken.
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [&] { return m_bStop || m_read == m_taken; });
            if (m_bStop || PieceStart(index) >= m_end) {
                m_bFinished = true;
                lock.unlock();
                m_changed.notify_all();
                return;
            }
        }
        CPiece piece = ReadPiece(index);
        const bool last = piece.shortRead || piece.error;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_next = std::move(piece);
            ++m_read;
            m_bFinished = last;
        }
        m_changed.notify_all();
        if (last) {
            return;
        }
    }
}
