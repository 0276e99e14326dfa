// The bytes of a call log as the walks over it see them: from any offset, the bytes up to the
// end of the file or at least LOOKAHEAD of them, which is more than the longest record. A file
// is read in pieces as the walk goes, so memory does not grow with the file, and a file that
// becomes shorter while it is read is noticed instead of faulting like a mapping would.
#pragma once

#include "calls/CLogReadAhead.h"
#include "platform/CFile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class CLogBytes {
public:
    // More than a record's 16-bit length can cover: a record's checks never look further.
    static constexpr std::size_t LOOKAHEAD = 0x10000 + 16;
    // What a file is read in, a piece at a time.
    static constexpr std::size_t PIECE = 1u << 20;

    virtual ~CLogBytes() = default;
    // The length the log had when the walk began.
    virtual std::uint64_t Length() const = 0;
    // The bytes from offset on: to the end, or at least LOOKAHEAD of them. Valid until the
    // next call. Shorter than that only where the file has become shorter (see Shrank).
    virtual std::span<const std::uint8_t> At(std::uint64_t offset) = 0;
    // True once a read found the file shorter than its length.
    virtual bool Shrank() const { return false; }
};

// A log image held in memory.
class CLogSpanBytes final : public CLogBytes {
public:
    explicit CLogSpanBytes(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::uint64_t Length() const override { return m_bytes.size(); }
    std::span<const std::uint8_t> At(std::uint64_t offset) override {
        return offset >= m_bytes.size() ? std::span<const std::uint8_t>()
                                        : m_bytes.subspan(static_cast<std::size_t>(offset));
    }

private:
    std::span<const std::uint8_t> m_bytes;
};

// An open log file, read forwards in pieces. Throws CFileException when a read fails. A file
// longer than a piece is read ahead of the walk (CLogReadAhead) while the walk goes forwards;
// a walk that starts again elsewhere starts the reading there.
class CLogFileBytes final : public CLogBytes {
public:
    // Reads file up to length (its length when the walk begins; later growth is not read).
    CLogFileBytes(CFile& file, std::uint64_t length);
    ~CLogFileBytes() override;
    CLogFileBytes(const CLogFileBytes&) = delete;
    CLogFileBytes& operator=(const CLogFileBytes&) = delete;
    std::uint64_t Length() const override { return m_length; }
    std::span<const std::uint8_t> At(std::uint64_t offset) override;
    bool Shrank() const override { return m_bShrank; }

private:
    // Room in front of a piece for what a record starting in the piece before still needs. The
    // pieces are read to whole pages: the system copies into an address a few bytes into a
    // page several times slower.
    static constexpr std::size_t PAGE = 4096;
    static constexpr std::size_t FRONT = (LOOKAHEAD + PAGE - 1) / PAGE * PAGE;
    static constexpr std::size_t HUGE_PAGE = 2u << 20;

    // A block of whole pages, which m_block then holds.
    std::uint8_t* NewBlock(std::size_t size);
    std::span<const std::uint8_t> WholeFileAt(std::uint64_t offset);
    // Takes the next piece behind the kept bytes from offset to the end of the current one.
    void TakeNextPiece(std::uint64_t offset);
    std::uint8_t* PieceBuffer(std::size_t index) const {
        return m_block + (index % m_buffers) * (FRONT + PIECE) + FRONT;
    }

    CFile& m_file;
    std::uint64_t m_length;
    bool m_bShrank = false;
    // A file of at most a piece is read whole into the block, once. A longer one goes through
    // buffers in the block in turn, the readers filling the others while the walk reads one.
    std::uint8_t* m_block = nullptr; // page aligned
    std::size_t m_blockSize = 0;
    std::size_t m_buffers = 0;
    std::size_t m_wholeSize = 0; // bytes of a whole file read
    std::optional<CLogReadAhead> m_ahead;
    std::size_t m_taken = 0;              // pieces taken from the reader since it started
    const std::uint8_t* m_data = nullptr; // bytes at hand: file offsets [m_dataStart, m_dataEnd)
    std::uint64_t m_dataStart = 0;
    std::uint64_t m_dataEnd = 0;
    bool m_bAtEnd = false; // the bytes at hand reach the end of what can be read
};

// An open log file read straight into image, a block of at least length bytes that keeps them
// (the record array's): forwards in pieces as the walk goes, as CLogFileBytes reads, so that
// a file that becomes shorter while it loads is noticed the same way. Throws CFileException
// when a read fails.
class CLogImageBytes final : public CLogBytes {
public:
    CLogImageBytes(CFile& file, std::uint64_t length, std::uint8_t* image)
        : m_file(file), m_length(length), m_image(image) {}
    std::uint64_t Length() const override { return m_length; }
    std::span<const std::uint8_t> At(std::uint64_t offset) override;
    bool Shrank() const override { return m_bShrank; }

private:
    CFile& m_file;
    std::uint64_t m_length;
    std::uint8_t* m_image;
    std::uint64_t m_read = 0; // bytes read into the image, from the start of the file
    bool m_bShrank = false;
    // Reads a file longer than two pieces ahead of the walk.
    std::optional<CLogReadAhead> m_ahead;
};
