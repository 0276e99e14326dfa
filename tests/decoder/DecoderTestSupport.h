// Byte-level helpers for the decoder's tests: building call-setup messages with their checksum,
// and handing the decoder exactly the bytes a caller would, in a heap block of exactly that
// size, so that AddressSanitizer catches any read outside the input.
#pragma once

#include "decoder/ClipMessageFormat.h"
#include "decoder/DecodeClipMessage.h"
#include "platform/Cp1251.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace decoder_test {

inline std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (const int b : bytes) {
        out += static_cast<char>(static_cast<unsigned char>(b));
    }
    return out;
}

// One parameter: identifier, length byte, value.
inline std::string Param(int id, const std::string& value) {
    return Bytes({id, static_cast<int>(value.size())}) + value;
}

// Type 0x80, the body's length, the body and the checksum that makes the sum zero.
inline std::string CallSetup(const std::string& body, int type = CLIP_CALL_SETUP) {
    std::string message = Bytes({type, static_cast<int>(body.size())}) + body;
    message += static_cast<char>(
        ClipChecksum(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()));
    return message;
}

// The parameters of a result, for whole-list comparisons.
struct Entry {
    int id;
    std::string text;
    bool operator==(const Entry&) const = default;
};

// Failure output: the identifier and the text in UTF-8, line breaks shown as escapes.
inline void PrintTo(const Entry& entry, std::ostream* os) {
    *os << "{" << entry.id << ", \"";
    for (const char c : Cp1251ToUtf8(entry.text)) {
        if (c == '\r') {
            *os << "\\r";
        } else if (c == '\n') {
            *os << "\\n";
        } else {
            *os << c;
        }
    }
    *os << "\"}";
}

inline std::vector<Entry> Entries(const CClipFieldArray& fields) {
    std::vector<Entry> out;
    for (const auto& field : fields) {
        out.push_back({field.id, field.text});
    }
    return out;
}

// Decodes the first count bytes of input from a heap block of exactly count bytes.
inline std::vector<Entry> DecodeExact(const std::string& input, std::uint16_t count,
                                      const CClock& clock = CClock::System()) {
    const auto block = std::make_unique<unsigned char[]>(count);
    std::memcpy(block.get(), input.data(), count);
    return Entries(DecodeClipMessage(block.get(), count, clock));
}

inline std::vector<Entry> DecodeExact(const std::string& input,
                                      const CClock& clock = CClock::System()) {
    return DecodeExact(input, static_cast<std::uint16_t>(input.size()), clock);
}

// Decodes input as a received frame lies: at the start of a zero-filled 512-byte buffer,
// with the given count (0: not known).
inline std::vector<Entry> DecodeInFrame(const std::string& input, std::uint16_t count,
                                        const CClock& clock = CClock::System()) {
    std::vector<unsigned char> frame(512, 0);
    std::memcpy(frame.data(), input.data(), std::min<std::size_t>(input.size(), frame.size()));
    return Entries(DecodeClipMessage(frame.data(), count, clock));
}

} // namespace decoder_test
