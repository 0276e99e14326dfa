/*
 * Converts text between cp1251 and UTF-8 at run time, in both directions by way of a Unicode code
 * point, over the same table that the compile-time literals use.
 */
#include "platform/Cp1251.h"

std::string Cp1251ToUtf8(std::string_view cp1251Text) {
    std::string out;
    out.reserve(cp1251Text.size() * 2);
    for (const char c : cp1251Text) {
        const auto b = static_cast<unsigned char>(c);
        const char32_t cp = b < 0x80 ? b : cp1251::kHighHalf[b - 0x80u];
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            // Byte 0xC0 is U+0410 and leaves as D0 90.
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            // The table's largest code point is U+2122, so three bytes suffice.
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string Utf8ToCp1251(std::string_view utf8Text) {
    std::string out;
    out.reserve(utf8Text.size());
    for (std::size_t i = 0; i < utf8Text.size();) {
        // NextCodePoint moves i on by at least one byte, so the loop ends on malformed text too.
        const int b = cp1251::ByteOf(cp1251::NextCodePoint(utf8Text, i));
        out += b < 0 ? '?' : static_cast<char>(static_cast<unsigned char>(b));
    }
    return out;
}
