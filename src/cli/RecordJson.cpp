#include "cli/RecordJson.h"

#include "cli/HexText.h"
#include "platform/Cp1251.h"

nlohmann::json RecordToJson(const CCallRec& rec) {
    nlohmann::json out;
    out["status"] = rec.GetStatus();
    out["base_status"] = rec.GetBaseStatus();
    out["datetime"] = Cp1251ToUtf8(rec.GetDateTime());
    if (rec.IsErrorRecord()) {
        out["data_hex"] = "";
        out["error_text"] = Cp1251ToUtf8(rec.GetErrorText());
    } else {
        out["data_hex"] = HexUpper(rec.GetData(), rec.GetDataLen());
        out["error_text"] = nullptr;
    }
    out["display"] = Cp1251ToUtf8(rec.GetDisplay());
    out["note"] = Cp1251ToUtf8(rec.GetNote());
    return out;
}

namespace {

// A cp1251 text as a JSON string in UTF-8, escaped as nlohmann::json's dump escapes it.
void AppendJsonString(std::string_view cp1251, std::string& out) {
    constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : Cp1251ToUtf8(cp1251)) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (b < 0x20) {
                out += "\\u00";
                out += kHex[b >> 4];
                out += kHex[b & 0x0F];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

} // namespace

void AppendRecordJson(const CCallRec& rec, std::string& out) {
    // The keys in the order nlohmann::json keeps them: sorted.
    out += "{\"base_status\":";
    out += std::to_string(rec.GetBaseStatus());
    out += ",\"data_hex\":\"";
    if (!rec.IsErrorRecord()) {
        out += HexUpper(rec.GetData(), rec.GetDataLen());
    }
    out += "\",\"datetime\":";
    AppendJsonString(rec.GetDateTime(), out);
    out += ",\"display\":";
    AppendJsonString(rec.GetDisplay(), out);
    out += ",\"error_text\":";
    if (rec.IsErrorRecord()) {
        AppendJsonString(rec.GetErrorText(), out);
    } else {
        out += "null";
    }
    out += ",\"note\":";
    AppendJsonString(rec.GetNote(), out);
    out += ",\"status\":";
    out += std::to_string(rec.GetStatus());
    out += '}';
}
