#include "cli/JsonText.h"

#include "platform/Cp1251.h"

#include <cstdint>

std::string HexUpper(const void* bytes, std::size_t n) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    std::string hex;
    hex.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        hex += kDigits[b[i] >> 4];
        hex += kDigits[b[i] & 0x0F];
    }
    return hex;
}

nlohmann::json FieldsToJson(const CClipFieldArray& fields) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& field : fields) {
        out.push_back({{"id", field.id},
                       {"text", Cp1251ToUtf8(field.text)},
                       {"text_hex", HexUpper(field.text.data(), field.text.size())}});
    }
    return out;
}
