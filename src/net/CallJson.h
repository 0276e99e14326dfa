// The JSON object of one captured call as it leaves the machine: what a home-automation system
// or another desktop needs of it, with texts in UTF-8. The command line prints the same words
// for the statuses.
#pragma once

#include "calls/CCallRec.h"
#include "platform/CClock.h"
#include "platform/LocalHost.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

// Where a call was captured: the line's name (a port or device) and the host.
struct CCallOrigin {
    std::string port;
    std::string host;
};

// "received", "noted", "redirected", "error", "forgettable", "to delete" or "unknown".
const char* CallStatusWord(std::uint8_t status);

// {"id", "event_type": "call", "datetime" (ISO 8601 with the local offset), "number", "name",
// "display", "status", "reasons" (["withheld"|"unavailable", ...] for the number and the name,
// in the "number"/"name" keys of an object), "redirecting", "data_hex" or "error_text", "port",
// "host"}. id is the same for the same stored call on the same port: a hash of its date, its
// bytes and the port, so that a consumer can drop a duplicate. The offset is what utcOffset
// tells for the call's local time.
using UtcOffsetFunction = int (*)(const CLocalTime& at);
nlohmann::json CallToJson(const CCallRec& rec, const CCallOrigin& origin,
                          UtcOffsetFunction utcOffset = UtcOffsetMinutes);

// The id alone, 16 lower-case hex digits.
std::string CallId(const CCallRec& rec, const std::string& port);

// A stable hash of text as 16 lower-case hex digits (64-bit FNV-1a, as CallId).
std::string TextHash(std::string_view text);

// "2024-01-02T15:30:00+03:00" for the record's "02.01.2024 15:30"; empty when the record's text
// is not a date of that form.
std::string IsoDateTime(const std::string& recordDateTime, UtcOffsetFunction utcOffset);
