// The two-line dump of raw bytes that the decoder's error texts show: the bytes in upper-case
// hexadecimal, then between brackets the bytes as characters (0x20 to 0xFE as themselves, the
// rest as a full stop). The lines are separated by CR LF; the text has 3n + 6 characters.
#pragma once

#include <cstdint>
#include <string>

std::string MakeHexDump(std::uint8_t n, const void* bytes);

// Appends MakeHexDump(n, bytes) to text without a temporary.
void AppendHexDump(std::string& text, std::uint8_t n, const void* bytes);
