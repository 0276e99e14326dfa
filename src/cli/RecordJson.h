// The JSON form of one call record, shared by the commands that print records: status, base
// status, date and time, the message bytes in upper-case hex ("" for an error record), the
// error text (null for a message record), display text and note; texts in UTF-8.
#pragma once

#include "calls/CCallRec.h"

#include <nlohmann/json.hpp>

#include <string>

nlohmann::json RecordToJson(const CCallRec& rec);

// Appends RecordToJson(rec).dump() to out, byte for byte, without building the JSON value: a
// dump of a million records writes them at the speed of the read.
void AppendRecordJson(const CCallRec& rec, std::string& out);
