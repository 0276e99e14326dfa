/*
 * Converts between bytes and hex text; ParseHex reports what it read and leaves it to the caller
 * to reject a stray character or a half byte.
 */
#include "cli/HexText.h"

#include "decoder/ClipMessageFormat.h"

std::string HexUpper(const void* bytes, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    std::string hex;
    hex.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        AppendHexByte(hex, b[i]);
    }
    return hex;
}

CHexBytes ParseHex(std::string_view text, std::string_view separators) {
    CHexBytes hex;
    // The first digit of a pair, or -1 between pairs: "8 0A" gives 0x80 and leaves A counted in
    // digits but absent from bytes.
    int high = -1;
    for (const char c : text) {
        if (separators.find(c) != std::string_view::npos) {
            continue;
        }
        const int v = HexDigitValue(c);
        if (v < 0) {
            hex.notHex = c;
            break;
        }
        ++hex.digits;
        if (high < 0) {
            high = v;
        } else {
            hex.bytes.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return hex;
}
