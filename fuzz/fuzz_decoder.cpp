// Fuzz target of DecodeClipMessage. Every input is decoded three ways: from a heap block of
// exactly its bytes with that count (so that AddressSanitizer sees any read past the count), and
// from a zero-filled 512-byte frame with the same count and with count 0, which must all agree.
// Each result is checked against the outcome the check of the message calls for.
#include "decoder/ClipMessageFormat.h"
#include "decoder/DecodeClipMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Field {
    std::uint8_t id;
    std::string text;
    bool operator==(const Field&) const = default;
};

std::vector<Field> Copy(const CClipFieldArray& fields) {
    std::vector<Field> out;
    for (const auto& field : fields) {
        out.push_back({field.id, field.text});
    }
    return out;
}

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The outcome a frame calls for, worked out here independently of the decoder.
void CheckOutcome(const std::uint8_t* frame, const std::vector<Field>& fields) {
    for (const auto& field : fields) {
        Require(field.text.find('\0') == std::string::npos);
    }
    if (frame[0] == '*' && frame[1] == '*' && frame[2] == '*') {
        Require(fields.size() == 1 && fields[0].id == 0xFF);
        Require(fields[0].text == reinterpret_cast<const char*>(frame));
        return;
    }
    const unsigned length = frame[1];
    unsigned sum = 0;
    for (unsigned i = 0; i < length + 3; ++i) {
        sum += frame[i];
    }
    if (frame[0] != CLIP_CALL_SETUP || length < CLIP_MIN_BODY || length > CLIP_MAX_BODY ||
        sum % 256 != 0) {
        Require(fields.size() == 1 && fields[0].id == 0xFF);
        Require(fields[0].text.compare(0, 4, "*** ") == 0);
        return;
    }
    // The identifiers of the parameters that fit, in order.
    std::size_t n = 0;
    for (unsigned offset = 0; length - offset >= 2 && length - offset >= frame[3 + offset] + 2u;
         offset += frame[3 + offset] + 2u) {
        Require(n < fields.size() && fields[n].id == frame[2 + offset]);
        ++n;
    }
    Require(n == fields.size() && n <= 126);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const CFixedYearClock clock(2024);
    std::vector<std::uint8_t> frame(512, 0);
    // Room for the zero that ends an error text.
    const std::size_t inFrame = std::min<std::size_t>(size, frame.size() - 1);
    std::memcpy(frame.data(), data, inFrame);

    const std::vector<Field> unknownCount = Copy(DecodeClipMessage(frame.data(), 0, clock));
    CheckOutcome(frame.data(), unknownCount);

    if (size >= 1 && size <= 255) {
        const auto count = static_cast<std::uint16_t>(size);
        const auto exact = std::make_unique<std::uint8_t[]>(size);
        std::memcpy(exact.get(), data, size);
        const std::vector<Field> fromExact = Copy(DecodeClipMessage(exact.get(), count, clock));
        Require(fromExact == Copy(DecodeClipMessage(frame.data(), count, clock)));
        Require(fromExact == unknownCount);
    } else if (size > 255) {
        // Counts above 255 are never passed; they must still stay inside the input.
        const auto count = static_cast<std::uint16_t>(inFrame);
        const std::vector<Field> big = Copy(DecodeClipMessage(frame.data(), count, clock));
        Require(big.size() == unknownCount.size());
    }
    return 0;
}
