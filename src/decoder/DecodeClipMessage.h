// Entry point of the caller-ID decoder: checks one call-setup message (type, length, checksum),
// walks its parameters and returns their display texts. A zero-terminated text that begins
// with "***" is handed back unchanged as the error entry.
#pragma once

#include "decoder/CClipFieldArray.h"
#include "platform/CClock.h"

#include <cstdint>

// bytes: the message, or a "***" error text. count: the number of bytes handed, at most 255
// from every caller; nothing at or beyond a known count is read, such bytes count as zero.
// With count 0 (not known) the buffer must hold 256 readable bytes, the longest message, or a
// zero-terminated error text.
// The clock gives the year of the date text. Returns the process-wide result list, valid
// until the next call.
const CClipFieldArray& DecodeClipMessage(const void* bytes, std::uint16_t count,
                                         const CClock& clock = CClock::System());

// The same decode into a list of the caller's own, for a caller that must leave the process-wide
// list as it is.
void DecodeClipMessage(CClipFieldArray& fields, const void* bytes, std::uint16_t count,
                       const CClock& clock = CClock::System());
