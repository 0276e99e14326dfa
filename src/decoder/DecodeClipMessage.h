// Entry point of the caller-ID decoder: checks one call-setup message (type, length, checksum),
// walks its parameters and returns their display texts. A zero-terminated text that begins
// with "***" is handed back unchanged as the error entry.
#pragma once

#include "decoder/CClipFieldArray.h"
#include "platform/CClock.h"

#include <cstdint>

// bytes: the message, or a "***" error text. count: the number of bytes handed (0 when not
// known, then at least 255 readable bytes); nothing at or beyond a known count is read.
// The clock gives the year of the date text. Returns the process-wide result list.
const CClipFieldArray& DecodeClipMessage(const void* bytes, std::uint16_t count,
                                         const CClock& clock = CClock::System());
