#include "cli/CallPrinter.h"

#include "cli/HexText.h"
#include "cli/JsonText.h"
#include "cli/RecordJson.h"
#include "decoder/ClipMessageFormat.h"
#include "decoder/DecodeClipMessage.h"
#include "net/CallJson.h"
#include "platform/Cp1251.h"

#include <cstdint>
#include <iostream>

namespace {

// A text from the line on one line of output: a control character shown as its escape, so
// that each call stays one line in a terminal, a pipe or the system journal.
std::string OneLine(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
        } else if (c == '\n' || c == '\r' || c == '\t') {
            out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
        } else {
            out += "\\x";
            AppendHexByte(out, byte);
        }
    }
    return out;
}

} // namespace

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
    std::cout << Cp1251ToUtf8(rec.GetDateTime()) << "  " << OneLine(Cp1251ToUtf8(rec.GetDisplay()))
              << "  (" << CallStatusWord(rec.GetStatus()) << ", ";
    if (rec.IsErrorRecord()) {
        std::cout << OneLine(Cp1251ToUtf8(rec.GetErrorText()));
    } else {
        std::cout << HexUpper(rec.GetData(), rec.GetDataLen());
    }
    std::cout << ")" << std::endl;
}
