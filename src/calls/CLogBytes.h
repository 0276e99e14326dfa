// The bytes of a call log as the walks over it see them: from any offset, the bytes up to the
// end of the file or at least LOOKAHEAD of them, which is more than the longest record. A file
// is read in pieces as the walk goes, so memory does not grow with the file, and a file that
// becomes shorter while it is read is noticed instead of faulting like a mapping would.
#pragma once

#include "platform/CFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class CLogBytes {
public:
    // More than a record's 16-bit length can cover: a record's checks never look further.
    static constexpr std::size_t LOOKAHEAD = 0x10000 + 16;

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

// An open log file, read forwards in pieces. Throws CFileException when a read fails.
class CLogFileBytes final : public CLogBytes {
public:
    // Reads file up to length (its length when the walk begins; later growth is not read).
    CLogFileBytes(CFile& file, std::uint64_t length);
    std::uint64_t Length() const override { return m_length; }
    std::span<const std::uint8_t> At(std::uint64_t offset) override;
    bool Shrank() const override { return m_bShrank; }

private:
    static constexpr std::size_t PIECE = 1u << 20;
    static constexpr std::size_t CAPACITY = PIECE > LOOKAHEAD ? PIECE : LOOKAHEAD;

    CFile& m_file;
    std::uint64_t m_length;
    // CAPACITY bytes, or the whole file when it is shorter; never cleared: all are read.
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_size = 0;          // bytes read into it
    std::uint64_t m_bufferStart = 0; // file offset of m_buffer[0]
    bool m_bShrank = false;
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
    static constexpr std::size_t PIECE = 1u << 20;

    CFile& m_file;
    std::uint64_t m_length;
    std::uint8_t* m_image;
    std::uint64_t m_read = 0; // bytes read into the image, from the start of the file
    bool m_bShrank = false;
};
