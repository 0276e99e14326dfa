// Reads a file forwards on a thread of its own, a piece at a time, so that the walk over one
// piece overlaps the reading of the next: the copy out of the system's cache (and, for a fresh
// image, the kernel's clearing of new memory) runs beside the checks instead of before them.
// The reader stays at most one piece ahead of what the owner has taken, so a walk that stops
// early has read little past its stop, and a file cut short meanwhile is seen as the walk
// reaches the cut. Where no thread can be started, each piece is read when it is taken.
#pragma once

#include "platform/CFile.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class CLogReadAhead {
public:
    // A piece as the reader left it: the bytes read, fewer than asked where the file ended
    // early (the reader then stops), or the failure of its read (likewise).
    struct CPiece {
        std::size_t size = 0;
        bool shortRead = false;
        std::exception_ptr error;
    };
    // Where piece index goes; called on the reader's thread, so it must only compute.
    using FPlace = std::function<std::uint8_t*(std::size_t index)>;

    // Reads [start, end) of file in pieces of pieceSize bytes, piece k at start + k * pieceSize
    // into place(k). file is read by the reader alone until this object is gone.
    CLogReadAhead(CFile& file, std::uint64_t start, std::uint64_t end, std::size_t pieceSize,
                  FPlace place);
    // Stops the reader (after the read it is in) and waits for it.
    ~CLogReadAhead();
    CLogReadAhead(const CLogReadAhead&) = delete;
    CLogReadAhead& operator=(const CLogReadAhead&) = delete;

    // Waits for the next piece, which the owner then holds: the reader may go on to the one
    // after it, into a place it no longer shares with a piece the owner holds. Taking pieces
    // past the last one read gives an empty piece.
    CPiece Take();

private:
    std::uint64_t PieceStart(std::size_t index) const;
    CPiece ReadPiece(std::size_t index);
    void Run();

    CFile& m_file;
    const std::uint64_t m_start;
    const std::uint64_t m_end;
    const std::size_t m_pieceSize;
    const FPlace m_place;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_taken = 0;  // pieces the owner has taken
    std::size_t m_read = 0;   // pieces the reader has finished
    bool m_bFinished = false; // the reader has read its last piece
    bool m_bStop = false;
    CPiece m_next;        // the piece read and not yet taken (m_read == m_taken + 1)
    std::thread m_thread; // the reader; none where no thread could be started
};
