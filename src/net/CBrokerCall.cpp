/*
 * Turns a JSON payload into a frame and its metadata, checking each field before it is used. The
 * frame is filled from exactly one source, hex digits or a converted error text. The first failed
 * check ends the parse through one helper that reports the reason, so a partly filled result never
 * reaches the caller.
 */
#include "net/CBrokerCall.h"

#include "calls/CCallRec.h"
#include "decoder/ClipMessageFormat.h"
#include "platform/Cp1251.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>

namespace {

// Returning nullopt_t lets a caller report and leave in one statement; why may be null.
std::nullopt_t Refuse(std::string* why, const char* reason) {
    if (why != nullptr) {
        *why = reason;
    }
    return std::nullopt;
}

// "2024-01-02T15:30:00+03:00" as the local time it names; nothing for any other text.
std::optional<CLocalTime> LocalTimeOf(const nlohmann::json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0;
    // Matching ends at the minutes, so seconds and offset are ignored and no zone conversion
    // happens: 15:30:00+03:00 gives 15:30.
    if (std::sscanf(value.get_ref<const std::string&>().c_str(), "%4u-%2u-%2uT%2u:%2u", &year,
                    &month, &day, &hour, &minute) != 5 ||
        year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59) {
        return std::nullopt;
    }
    return CLocalTime{static_cast<std::uint16_t>(year),   static_cast<std::uint16_t>(month),
                      static_cast<std::uint16_t>(day),    static_cast<std::uint16_t>(hour),
                      static_cast<std::uint16_t>(minute), 0};
}

// The contains test must come first, since operator[] on a const object requires an existing key.
bool IsString(const nlohmann::json& call, const char* key) {
    return call.contains(key) && call[key].is_string();
}

} // namespace

std::optional<CBrokerCall> BrokerCallFromJson(std::string_view payload, std::string* why) {
    // With exceptions off, malformed input yields a discarded value, which the object test below
    // also refuses.
    const nlohmann::json call = nlohmann::json::parse(payload, nullptr, false);
    if (!call.is_object()) {
        return Refuse(why, "not a JSON object");
    }
    CBrokerCall out;
    if (!IsString(call, "id")) {
        return Refuse(why, "no id");
    }
    out.id = call["id"].get<std::string>();
    if (out.id.empty() || out.id.size() > CBrokerCall::MAX_ID_LENGTH ||
        out.id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"
                                 "ABCDEFGHIJKLMNOPQRSTUVWXYZ-_.:") != std::string::npos) {
        return Refuse(why, "the id is not 1 to 64 letters, digits or -_.:");
    }
    const bool hasData = IsString(call, "data_hex");
    const bool hasText = IsString(call, "error_text");
    // Equal flags mean both or neither; a key holding a non-string counts as absent.
    if (hasData == hasText) {
        return Refuse(why, "not exactly one of data_hex and error_text");
    }
    if (hasData) {
        const std::string& hex = call["data_hex"].get_ref<const std::string&>();
        if (hex.empty() || hex.size() % 2 != 0 || hex.size() / 2 > CCallRec::MAX_DATA_LEN) {
            return Refuse(why, "data_hex is not 1 to 255 bytes");
        }
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            const int high = HexDigitValue(hex[i]);
            const int low = HexDigitValue(hex[i + 1]);
            if (high < 0 || low < 0) {
                return Refuse(why, "data_hex is no hex");
            }
            // Two digits make one byte: "4F" gives 4 * 16 + 15 = 79, stored at half the digit
            // index.
            out.frame.data[i / 2] = static_cast<std::uint8_t>(high * 16 + low);
        }
        out.frame.count = static_cast<std::uint32_t>(hex.size() / 2);
    } else {
        const std::string text = Utf8ToCp1251(call["error_text"].get_ref<const std::string&>());
        if (!IsClipErrorText(text.data(), text.size())) {
            return Refuse(why, "error_text does not begin with \"***\"");
        }
        // Measured after conversion, so the limit counts cp1251 bytes, not UTF-8 ones.
        if (text.size() >= CFrameSlot::DATA_SIZE || text.find('\0') != std::string::npos) {
            return Refuse(why, "error_text is longer than 511 bytes or holds a zero");
        }
        std::memcpy(out.frame.data, text.data(), text.size());
        out.frame.count = static_cast<std::uint32_t>(text.size());
    }
    if (IsString(call, "port")) {
        out.port = call["port"].get<std::string>();
    }
    // A date that cannot be read leaves the time empty but does not refuse the call.
    if (call.contains("datetime")) {
        out.at = LocalTimeOf(call["datetime"]);
    }
    return out;
}
