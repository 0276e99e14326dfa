#include "cli/CallPrinter.h"

#include "cli/HexText.h"
#include "cli/JsonText.h"
#include "cli/RecordJson.h"
#include "decoder/DecodeClipMessage.h"
#include "net/CallJson.h"
#include "platform/Cp1251.h"

#include <cstdint>
#include <iostream>

void PrintRecord(const CCallRec& rec, const CFrameSlot& slot, bool json,
                 const nlohmann::json& extra) {
    if (json) {
        nlohmann::json out = RecordToJson(rec);
        out["fields"] = FieldsToJson(DecodeClipMessage(
            slot.data, rec.IsErrorRecord() ? std::uint16_t{0} : rec.GetDataLen()));
        out.update(extra);
        std::cout << out.dump() << std::endl;
        return;
    }
    std::cout << Cp1251ToUtf8(rec.GetDateTime()) << "  " << Cp1251ToUtf8(rec.GetDisplay()) << "  ("
              << CallStatusWord(rec.GetStatus()) << ", ";
    if (rec.IsErrorRecord()) {
        std::cout << Cp1251ToUtf8(rec.GetErrorText());
    } else {
        std::cout << HexUpper(rec.GetData(), rec.GetDataLen());
    }
    std::cout << ")" << std::endl;
}
