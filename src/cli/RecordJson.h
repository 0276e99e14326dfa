// The JSON form of one call record, shared by the commands that print records: status, base
// status, date and time, the message bytes in upper-case hex ("" for an error record), the
// error text (null for a message record), display text and note; texts in UTF-8.
#pragma once

#include "calls/CCallRec.h"
#include "calls/CStoredCallRec.h"

#include <nlohmann/json.hpp>

#include <string>

nlohmann::json RecordToJson(const CCallRec& rec);

// The most bytes WriteRecordJson writes for one record: every text byte may take six.
inline constexpr std::size_t RECORD_JSON_MAX = 6 * 0x10000 + 4096;

// Writes RecordToJson of the stored record read back, as dump() gives it, byte for byte, at out
// (room for RECORD_JSON_MAX bytes) and returns the end: straight from the record's bytes, no
// record made and nothing allocated once display (room for the display text) has grown. A dump
// of a million records writes them at the speed of the read.
char* WriteRecordJson(const CStoredCallRec& rec, std::string& display, char* out);
