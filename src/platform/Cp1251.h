// Windows-1251 text helpers. Every text the system keeps (records, notes, the log file, the
// decoder's output) is a cp1251 byte string; conversion to UTF-8 happens only at the edges.
//
// "Ошибка"_cp is the cp1251 form of a UTF-8 literal, converted while compiling: a character
// that cp1251 cannot hold is a compile error, so every Russian literal in the source is exact.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cp1251 {

// Unicode code point of each byte from 0x80 to 0xFF. 0x98 has no character in cp1251; it maps
// to U+0098 so that every byte survives a round trip through UTF-8.
inline constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // F8
};

// The cp1251 byte of a code point, or -1 when cp1251 has none.
constexpr int ByteOf(char32_t cp) {
    if (cp < 0x80) {
        return static_cast<int>(cp);
    }
    if (cp >= 0x0410 && cp <= 0x044F) {
        return static_cast<int>(cp - 0x0410 + 0xC0);
    }
    for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
        if (kHighHalf[i] == cp) {
            return static_cast<int>(0x80 + i);
        }
    }
    return -1;
}

// Decodes one UTF-8 sequence at s[i]; advances i. Returns U+FFFD for a malformed sequence
// (one byte is consumed then).
constexpr char32_t NextCodePoint(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1Fu;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0Fu;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07u;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3Fu);
    }
    constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

// A string literal as a template argument, for the _cp literal operator.
template <std::size_t N> struct Utf8Literal {
    char chars[N]{};
    consteval Utf8Literal(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) {
            chars[i] = s[i];
        }
    }
    constexpr std::string_view View() const { return {chars, N - 1}; }
};

template <Utf8Literal S> consteval std::size_t EncodedLength() {
    std::size_t n = 0;
    for (std::size_t i = 0; i < S.View().size(); ++n) {
        NextCodePoint(S.View(), i);
    }
    return n;
}

template <Utf8Literal S> struct Encoded {
    static constexpr std::size_t kLength = EncodedLength<S>();
    static constexpr std::array<char, kLength + 1> Make() {
        std::array<char, kLength + 1> out{};
        std::size_t n = 0;
        for (std::size_t i = 0; i < S.View().size();) {
            const int b = ByteOf(NextCodePoint(S.View(), i));
            if (b < 0) {
                throw "character not representable in Windows-1251";
            }
            out[n++] = static_cast<char>(static_cast<unsigned char>(b));
        }
        return out;
    }
    static constexpr std::array<char, kLength + 1> kBytes = Make();
};

} // namespace cp1251

// cp1251 bytes of a UTF-8 literal, zero-terminated, with static storage.
template <cp1251::Utf8Literal S> constexpr std::string_view operator""_cp() {
    return {cp1251::Encoded<S>::kBytes.data(), cp1251::Encoded<S>::kLength};
}

// Converts cp1251 bytes to UTF-8. Lossless: every byte has a code point.
std::string Cp1251ToUtf8(std::string_view cp1251Text);

// Converts UTF-8 to cp1251; a character cp1251 lacks, or a malformed sequence, becomes "?".
std::string Utf8ToCp1251(std::string_view utf8Text);
