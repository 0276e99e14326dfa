// The JSON form of one call record, shared by the commands that print records: status, base
// status, date and time, the message bytes in upper-case hex ("" for an error record), the
// error text (null for a message record), display text and note; texts in UTF-8.
#pragma once

#include "calls/CCallRec.h"

#include <nlohmann/json.hpp>

nlohmann::json RecordToJson(const CCallRec& rec);
