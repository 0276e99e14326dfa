// The check of a call-setup message and the walk over its parameters, without decoding any of
// them: what DecodeClipMessage does before it writes each parameter's text. A caller that needs
// a few parameters only (the call list's display text) takes them straight from the bytes.
#pragma once

#include "decoder/ClipMessageFormat.h"

#include <array>
#include <cstdint>
#include <cstring>

// What the bytes handed to the walk are.
enum class EClipMessage {
    PARAMETERS,   // a message with the right checksum: its parameters were walked
    ERROR_TEXT,   // a reception error text ("***") in place of a message
    BAD_FORMAT,   // not a call setup, or a body length outside the accepted range
    BAD_CHECKSUM, // a call setup whose sum is not zero
};

// Checks input as DecodeClipMessage does (count as it takes it: the bytes handed, 0 when not
// known) and, for a message, hands visit each parameter whose identifier, length byte and value
// lie inside the body, in message order: a pointer to its identifier byte, valid during the
// call. A message that runs past a known count is walked in a copy that is zero behind the
// bytes handed, so that nothing outside the input is read.
template <class FVisit>
EClipMessage WalkClipMessage(const std::uint8_t* input, std::uint16_t count, FVisit&& visit) {
    if (IsClipErrorText(input, count == 0 ? 3u : count)) {
        return EClipMessage::ERROR_TEXT;
    }
    const auto at = [&](std::size_t i) -> std::uint8_t {
        return count == 0 || i < count ? input[i] : 0;
    };
    const std::uint8_t length = at(1);
    if (length < CLIP_MIN_BODY || length > CLIP_MAX_BODY || at(0) != CLIP_CALL_SETUP) {
        return EClipMessage::BAD_FORMAT;
    }
    const std::size_t size = 3u + length;
    std::array<std::uint8_t, CLIP_MAX_MESSAGE> padded;
    const std::uint8_t* message = input;
    if (count != 0 && count < size) {
        padded.fill(0);
        std::memcpy(padded.data(), input, count);
        message = padded.data();
    }
    if (!ClipSumIsZero(message, size)) {
        return EClipMessage::BAD_CHECKSUM;
    }
    const std::uint8_t* body = message + 2;
    for (std::size_t offset = 0;;) {
        const std::size_t remaining = length - offset;
        if (remaining < 2 || remaining < body[offset + 1] + 2u) {
            break;
        }
        visit(body + offset);
        offset += body[offset + 1] + 2u;
    }
    return EClipMessage::PARAMETERS;
}
