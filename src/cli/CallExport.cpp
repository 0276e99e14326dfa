/*
 * Flattens call records for export. ExportObject builds a JSON object with one key per entry of
 * kExportColumns, and CsvRow reads such an object back in the same column order, so header and
 * rows stay aligned as long as all three loop over that array.
 */
#include "cli/CallExport.h"

#include "net/CallJson.h"
#include "platform/Cp1251.h"

#include <string_view>

const char* const kExportColumns[11] = {"datetime", "status",     "base_status", "number",
                                        "name",     "display",    "redirecting", "reasons",
                                        "note",     "error_text", "data_hex"};

namespace {

// {"number": "withheld"} as "number withheld"; both as "number withheld; name unavailable".
std::string ReasonsText(const nlohmann::json& reasons) {
    std::string text;
    for (const char* what : {"number", "name"}) {
        if (reasons.contains(what) && reasons[what].is_string()) {
            text += (text.empty() ? "" : "; ") + std::string(what) + " " +
                    reasons[what].get<std::string>();
        }
    }
    return text;
}

std::string CsvCell(std::string text) {
    // The apostrophe goes in before the quoting, so it ends up inside the quotes: =1,2 becomes
    // "'=1,2".
    if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' ||
                          text[0] == '\t' || text[0] == '\r')) {
        text.insert(0, 1, '\'');
    }
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    // A quote inside the cell is doubled: a "b" becomes "a ""b""".
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + '"';
}

std::string StringOrEmpty(const nlohmann::json& value) {
    return value.is_string() ? value.get<std::string>() : std::string();
}

} // namespace

nlohmann::json ExportObject(const CCallRec& rec) {
    const nlohmann::json call = CallToJson(rec, {});
    nlohmann::json out = nlohmann::json::object();
    for (const char* column : kExportColumns) {
        const std::string_view name = column;
        // These two columns come from the record itself; the others are looked up in CallToJson's
        // result under the column's own name, and at() throws if a new column has no such key.
        out[column] = name == "note"          ? nlohmann::json(Cp1251ToUtf8(rec.GetNote()))
                      : name == "base_status" ? nlohmann::json(CallStatusWord(rec.GetBaseStatus()))
                                              : call.at(column);
    }
    return out;
}

std::string CsvHeader() {
    std::string line;
    for (const char* column : kExportColumns) {
        line += (line.empty() ? "" : ",") + std::string(column);
    }
    return line + "\r\n";
}

std::string CsvRow(const nlohmann::json& object) {
    std::string line;
    // An empty line can't stand for the first column here as it does in CsvHeader: after a null
    // datetime the line is still empty, and the comma that follows would be lost.
    bool first = true;
    for (const char* column : kExportColumns) {
        const nlohmann::json& value = object.at(column);
        line += first ? "" : ",";
        line += CsvCell(value.is_object() ? ReasonsText(value) : StringOrEmpty(value));
        first = false;
    }
    return line + "\r\n";
}
