#include "calls/CLogReadAhead.h"

#include <algorithm>
#include <utility>

CLogReadAhead::CLogReadAhead(CFile& file, std::uint64_t start, std::uint64_t end,
                             std::size_t pieceSize, FPlace place)
    : m_file(file), m_start(start), m_end(end), m_pieceSize(pieceSize), m_place(std::move(place)),
      m_thread(&CLogReadAhead::Run, this) {}

CLogReadAhead::~CLogReadAhead() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

CLogReadAhead::CPiece CLogReadAhead::Take() {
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
        const std::uint64_t at = m_start + static_cast<std::uint64_t>(index) * m_pieceSize;
        {
            // One piece beyond those taken: its place is free once the one before is taken.
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [&] { return m_bStop || m_read == m_taken; });
            if (m_bStop || at >= m_end) {
                m_bFinished = true;
                lock.unlock();
                m_changed.notify_all();
                return;
            }
        }
        CPiece piece;
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(m_pieceSize, m_end - at));
        try {
            piece.size = m_file.ReadAt(at, m_place(index), want);
            piece.shortRead = piece.size < want;
        } catch (...) {
            piece.error = std::current_exception();
        }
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
