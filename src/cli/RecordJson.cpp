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
