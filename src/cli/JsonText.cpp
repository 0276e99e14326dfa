/*
 * Turns decoder fields into a JSON array, giving each text beside its hex, which keeps the exact
 * bytes; no fields give [].
 */
#include "cli/JsonText.h"

#include "cli/HexText.h"
#include "platform/Cp1251.h"

nlohmann::json FieldsToJson(const CClipFieldArray& fields) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& field : fields) {
        out.push_back({{"id", field.id},
                       {"text", Cp1251ToUtf8(field.text)},
                       {"text_hex", HexUpper(field.text.data(), field.text.size())}});
    }
    return out;
}
