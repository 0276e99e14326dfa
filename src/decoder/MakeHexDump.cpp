/*
 * Writes bytes as hex and then as bracketed characters, with one function appending and the other
 * wrapping it for a fresh string.
 */
#include "decoder/MakeHexDump.h"

#include "decoder/ClipMessageFormat.h"

void AppendHexDump(std::string& text, std::uint8_t n, const void* bytes) {
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    // Three characters per byte plus six fixed ones: 3 bytes need 15.
    text.reserve(text.size() + 3u * n + 6u);
    for (std::size_t i = 0; i < n; ++i) {
        AppendHexByte(text, b[i]);
    }
    text += "\r\n[ ";
    for (std::size_t i = 0; i < n; ++i) {
        text += b[i] >= 0x20 && b[i] <= 0xFE ? static_cast<char>(b[i]) : '.';
    }
    text += " ]";
}

std::string MakeHexDump(std::uint8_t n, const void* bytes) {
    std::string text;
    AppendHexDump(text, n, bytes);
    return text;
}
