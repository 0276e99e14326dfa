// The call log as data for spreadsheets and scripts (log export): one row or object per record,
// with the date and time in ISO 8601, the status word as the list shows it and the one the call
// came with (a noted or marked call keeps "received", "redirected" or "error"), the caller's number
// and name, the display text, the redirecting number, the absence reasons, the note, an error
// record's text and the message bytes in hex. Texts in UTF-8.
#pragma once

#include "calls/CCallRec.h"

#include <nlohmann/json.hpp>

#include <string>

// The columns of the CSV, the keys of the JSON, in this order.
extern const char* const kExportColumns[11];

// The record's object: strings, null where the record has none ("datetime" of a date that is
// no date, "number", "name", "redirecting"; "error_text" of a message, "data_hex" of an error
// record), "reasons" an object of "number" / "name" -> "withheld" | "unavailable".
nlohmann::json ExportObject(const CCallRec& rec);

// The CSV's header line and one record's line (null as an empty cell), each ending in CR LF (RFC
// 4180). A cell whose text begins with "=", "+", "-", "@", a tab or a carriage return gets a
// leading "'", so that no spreadsheet takes it for a formula (a caller's name comes from the line).
std::string CsvHeader();
std::string CsvRow(const nlohmann::json& object);

// The UTF-8 byte-order mark that makes a spreadsheet read the file as UTF-8.
inline constexpr const char* kUtf8Bom = "\xEF\xBB\xBF";
