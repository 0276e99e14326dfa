// Hex text of the commands of ringtrace-cli: bytes shown as upper-case hex, and message bytes
// given on the command line as hex digits read back, each command with its own separators and
// its own error messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The bytes as upper-case hexadecimal digits, two per byte, without separators.
std::string HexUpper(const void* bytes, std::size_t n);

// What ParseHex read: the whole bytes, how many digits, and where it stopped.
struct CHexBytes {
    std::vector<std::uint8_t> bytes; // each two digits in turn, separators between them or not
    std::size_t digits = 0;          // the hex digits read
    std::optional<char> notHex;      // the first character that is neither digit nor separator

    // No stray character and no half byte.
    bool Whole() const { return !notHex && digits % 2 == 0; }
};

// Reads hex digits (either case) into bytes, passing over every character of separators; it
// stops at the first other character.
CHexBytes ParseHex(std::string_view text, std::string_view separators);
