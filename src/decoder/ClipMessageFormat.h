// The call-setup message as it crosses the line, and the text that stands in for one: its
// layout, its checksum, the hex digits its dumps show and the test for a reception error
// text. Every layer that builds, hunts, checks or shows messages takes them from here.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

// The channel seizure before each message: a run of this byte (alternating bits).
inline constexpr std::uint8_t CLIP_SEIZURE_BYTE = 0x55;
// The message type of a call setup, its first byte; the second is the body's length.
inline constexpr std::uint8_t CLIP_CALL_SETUP = 0x80;
// The shortest and the longest body a call setup is accepted with.
inline constexpr std::uint8_t CLIP_MIN_BODY = 10;
inline constexpr std::uint8_t CLIP_MAX_BODY = 253;
// Type, length, the longest body and the checksum.
inline constexpr std::size_t CLIP_MAX_MESSAGE = 3u + CLIP_MAX_BODY;

// The 8-bit sum of the n bytes. Eight bytes are added at a time (four 16-bit lanes of byte
// pairs, which cannot overflow within a block of 256 bytes), as every message is summed once on
// arrival and once more each time it is decoded.
constexpr unsigned ClipByteSum(const std::uint8_t* bytes, std::size_t n) {
    unsigned sum = 0;
    std::size_t i = 0;
    if (!std::is_constant_evaluated()) {
        constexpr std::uint64_t kLowBytes = 0x00FF00FF00FF00FFull;
        while (n - i >= 8) {
            const std::size_t blockEnd = i + std::min<std::size_t>((n - i) / 8, 32) * 8;
            std::uint64_t lanes = 0;
            for (; i < blockEnd; i += 8) {
                std::uint64_t word;
                std::memcpy(&word, bytes + i, sizeof word);
                lanes += (word & kLowBytes) + ((word >> 8) & kLowBytes);
            }
            sum += static_cast<unsigned>((lanes * 0x0001000100010001ull) >> 48);
        }
    }
    for (; i < n; ++i) {
        sum += bytes[i];
    }
    return sum & 0xFFu;
}

// The byte that, put behind the n bytes, makes the 8-bit sum of the message zero.
constexpr std::uint8_t ClipChecksum(const std::uint8_t* bytes, std::size_t n) {
    return static_cast<std::uint8_t>((0x100u - ClipByteSum(bytes, n)) & 0xFFu);
}

// True when the 8-bit sum of the n bytes (a whole message, checksum included) is zero.
constexpr bool ClipSumIsZero(const std::uint8_t* bytes, std::size_t n) {
    return ClipByteSum(bytes, n) == 0;
}

// Upper-case hex digits, as every dump and hex text shows bytes.
inline constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// Appends the byte as two upper-case hex digits ("%02X").
inline void AppendHexByte(std::string& text, std::uint8_t b) {
    text += HEX_DIGITS[b >> 4];
    text += HEX_DIGITS[b & 0x0F];
}

// The value of one hex digit (either case), or -1 for any other character.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// True when the count bytes at the start of a frame are a reception error text that the line
// delivered in place of a message: it begins with "***".
inline bool IsClipErrorText(const void* bytes, std::size_t count) {
    const auto* b = static_cast<const unsigned char*>(bytes);
    return count >= 3 && b[0] == '*' && b[1] == '*' && b[2] == '*';
}
