// Reads a file forwards on threads of its own, a piece at a time, so that the walk over one
// piece overlaps the reading of the next ones: the copy out of the system's cache (and, for a
// fresh image, the kernel's clearing of new memory) runs beside the checks instead of before
// them. Where the system reads a file on several threads at once and the machine has the cores
// for it, two readers share the pieces, since a copy into fresh memory is slower than the
// checks it feeds. The readers stay at most Depth() pieces ahead of what the owner has taken,
// so a walk that stops early has read little past its stop, and a file cut short meanwhile is
// seen as the walk reaches the cut. Where no thread can be started, each piece is read when
// it is taken.
#pragma once

#include "platform/CFile.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CLogReadAhead {
public:
    // A piece as the reader left it: the bytes read, fewer than asked where the file ended
    // early (no piece after it is then taken), or the failure of its read (likewise).
    struct CPiece {
        std::size_t size = 0;
        bool shortRead = false;
        std::exception_ptr error;
    };
    // Where piece index goes; called on the readers' threads, so it must only compute. The
    // places of Depth() + 1 pieces in a row must not overlap: the owner's piece and those
    // being read.
    using FPlace = std::function<std::uint8_t*(std::size_t index)>;

    // How many pieces the readers may be ahead of the owner on this machine, and how many
    // readers there are: 1 or 2.
    static std::size_t Depth();

    // Reads [start, end) of file in pieces of pieceSize bytes, piece k at start + k * pieceSize
    // into place(k), with depth readers at most depth pieces ahead. file is read by the
    // readers alone until this object is gone.
    CLogReadAhead(CFile& file, std::uint64_t start, std::uint64_t end, std::size_t pieceSize,
                  FPlace place, std::size_t depth = Depth());
    // Stops the readers (after the reads they are in) and waits for them.
    ~CLogReadAhead();
    CLogReadAhead(const CLogReadAhead&) = delete;
    CLogReadAhead& operator=(const CLogReadAhead&) = delete;

    // Waits for the next piece, which the owner then holds until it takes another. Taking
    // pieces past the end, or past a piece read short or failed, gives an empty piece.
    CPiece Take();

private:
    struct CSlot {
        std::size_t index = 0; // the piece it holds, when ready
        bool ready = false;
        CPiece piece;
    };

    std::uint64_t PieceStart(std::size_t index) const;
    CPiece ReadPiece(std::size_t index);
    void Run();
    void StopReaders();

    CFile& m_file;
    const std::uint64_t m_start;
    const std::uint64_t m_end;
    const std::size_t m_pieceSize;
    const std::size_t m_pieces; // in [start, end)
    const FPlace m_place;
    const std::size_t m_depth;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_taken = 0;   // pieces the owner has taken
    std::size_t m_claimed = 0; // pieces a reader has begun
    std::size_t m_last;        // no piece after this one is taken: the last, or one read short
    bool m_bStop = false;
    std::vector<CSlot> m_slots;         // piece k, once read, in slot k % depth until taken
    std::vector<std::thread> m_readers; // none where no thread could be started
};
