/*
 * Builds the JSON object of a stored call and the hash ids that go with it. CallToJson first gives
 * its keys their null or default values, then fills in either the error text of an error record or
 * the bytes of the message, whose parameters it walks for the number, the name and the reasons
 * they are absent. CallId and TextHash run their bytes through the same Fnv1a and HexOf. Nothing
 * is kept between calls. An id depends on which bytes are hashed and in what order, so a change
 * there gives new ids to calls that consumers already know.
 */
#include "net/CallJson.h"

#include "decoder/ClipMessageFormat.h"
#include "platform/Cp1251.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

const char* CallStatusWord(std::uint8_t status) {
    switch (status) {
    case CALL_RECEIVED:
        return "received";
    case CALL_NOTED:
        return "noted";
    case CALL_REDIRECTED:
        return "redirected";
    case CALL_ERROR:
        return "error";
    case CALL_FORGETTABLE:
        return "forgettable";
    case CALL_TO_DELETE:
        return "to delete";
    default:
        return "unknown";
    }
}

namespace {

// Parameter identifiers of the call-setup message that the JSON names.
constexpr std::uint8_t kCallingNumber = 0x02;
constexpr std::uint8_t kNumberAbsence = 0x04;
constexpr std::uint8_t kCallingName = 0x07;
constexpr std::uint8_t kNameAbsence = 0x08;
constexpr std::uint8_t kRedirectingNumber = 0x1A;

// The absence reasons as words: "O" out of area, "P" private.
nlohmann::json AbsenceWord(std::uint8_t reason) {
    // Another letter becomes JSON null: the key then stands under "reasons" without a word for it.
    switch (reason) {
    case 'O':
        return "unavailable";
    case 'P':
        return "withheld";
    default:
        return nullptr;
    }
}

// 64-bit FNV-1a, continued over more bytes.
std::uint64_t Fnv1a(std::uint64_t hash, const void* bytes, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < n; ++i) {
        // The product wraps modulo 2^64, as unsigned arithmetic does. Feeding one result in as the
        // next hash equals hashing the joined bytes in one go, which CallId relies on.
        hash = (hash ^ b[i]) * 0x100000001B3ull;
    }
    return hash;
}

constexpr std::uint64_t kFnvOffset = 0xCBF29CE484222325ull;

// Lower-case hex digits of the 64 bits.
std::string HexOf(std::uint64_t hash) {
    std::string id;
    // The top byte goes first and leading zeros are kept, so the text has a fixed width and reads
    // like the number.
    for (int shift = 56; shift >= 0; shift -= 8) {
        AppendHexByte(id, static_cast<std::uint8_t>(hash >> shift));
    }
    for (char& c : id) {
        c = (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return id;
}

} // namespace

std::string TextHash(std::string_view text) {
    return HexOf(Fnv1a(kFnvOffset, text.data(), text.size()));
}

std::string CallId(const CCallRec& rec, const std::string& port) {
    std::uint64_t hash = kFnvOffset;
    const std::uint32_t packed = rec.PackDateTime();
    // The bytes are taken by shifts, lowest first, and not copied from memory, so a machine of the
    // other byte order makes the same id.
    const std::uint8_t date[4] = {
        static_cast<std::uint8_t>(packed), static_cast<std::uint8_t>(packed >> 8),
        static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 24)};
    hash = Fnv1a(hash, date, sizeof date);
    if (rec.IsErrorRecord()) {
        const std::string_view text = rec.GetErrorText();
        hash = Fnv1a(hash, text.data(), text.size());
    } else {
        hash = Fnv1a(hash, rec.GetData(), rec.GetDataLen());
    }
    // The zero byte marks where the body ends. Without it a body "AB" on port "C" would hash like
    // a body "A" on port "BC".
    hash = Fnv1a(hash, "\0", 1);
    hash = Fnv1a(hash, port.data(), port.size());
    return HexOf(hash);
}

std::string IsoDateTime(const std::string& text, UtcOffsetFunction utcOffset) {
    unsigned day = 0, month = 0, year = 0, hour = 0, minute = 0;
    char tail = 0;
    // Exactly 5 conversions must succeed. The %c matches only when something follows the minute,
    // so "02.01.2024 15:30x" yields 6 and is refused, while a text cut short yields fewer.
    if (std::sscanf(text.c_str(), "%2u.%2u.%4u %2u:%2u%c", &day, &month, &year, &hour, &minute,
                    &tail) != 5 ||
        month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59) {
        return {};
    }
    const CLocalTime at{static_cast<std::uint16_t>(year),   static_cast<std::uint16_t>(month),
                        static_cast<std::uint16_t>(day),    static_cast<std::uint16_t>(hour),
                        static_cast<std::uint16_t>(minute), 0};
    const int utcOffsetMinutes = utcOffset(at);
    // The sign is split off so that the division works on a positive number: -210 minutes gives
    // '-', 210 / 60 = 3 and 210 % 60 = 30, written "-03:30".
    const char sign = utcOffsetMinutes < 0 ? '-' : '+';
    const unsigned offset =
        static_cast<unsigned>(utcOffsetMinutes < 0 ? -utcOffsetMinutes : utcOffsetMinutes);
    char out[40];
    std::snprintf(out, sizeof out, "%04u-%02u-%02uT%02u:%02u:00%c%02u:%02u", year, month, day, hour,
                  minute, sign, offset / 60, offset % 60);
    return out;
}

nlohmann::json CallToJson(const CCallRec& rec, const CCallOrigin& origin,
                          UtcOffsetFunction utcOffset) {
    nlohmann::json out;
    out["id"] = CallId(rec, origin.port);
    out["event_type"] = "call";
    const std::string iso = IsoDateTime(rec.GetDateTime(), utcOffset);
    out["datetime"] = iso.empty() ? nlohmann::json(nullptr) : nlohmann::json(iso);
    // Set to null ahead of the walk, so the key is there even for an error record or a message
    // without that parameter.
    out["number"] = nullptr;
    out["name"] = nullptr;
    out["display"] = Cp1251ToUtf8(rec.GetDisplay());
    out["status"] = CallStatusWord(rec.GetStatus());
    out["reasons"] = nlohmann::json::object();
    out["redirecting"] = nullptr;
    if (rec.IsErrorRecord()) {
        out["data_hex"] = nullptr;
        out["error_text"] = Cp1251ToUtf8(rec.GetErrorText());
    } else {
        const std::uint8_t* data = rec.GetData();
        const std::size_t count = rec.GetDataLen();
        std::string hex;
        for (std::size_t i = 0; i < count; ++i) {
            AppendHexByte(hex, data[i]);
        }
        out["data_hex"] = hex;
        out["error_text"] = nullptr;
        // The parameters of the body: identifier, length, value; a parameter that runs past
        // the body ends the walk.
        const std::size_t end = count >= 2 ? std::min<std::size_t>(count, 2u + data[1]) : 0;
        // The end is the smaller of the stored size and 2 plus the length byte, so a record cut
        // short is not read past its bytes. The identifier and length must fit before data[at + 1]
        // is read. With the bytes 80 08 02 03 31 32 33 08 01 50 the end is 10: at 2 the number is
        // "123", at 7 the name's reason is 'P', and at 10 the loop stops. A parameter that comes
        // twice leaves its last value.
        for (std::size_t at = 2; at + 2 <= end && at + 2 + data[at + 1] <= end;
             at += 2u + data[at + 1]) {
            const std::string_view value(reinterpret_cast<const char*>(data + at + 2),
                                         data[at + 1]);
            switch (data[at]) {
            case kCallingNumber:
                out["number"] = Cp1251ToUtf8(value);
                break;
            case kCallingName:
                out["name"] = Cp1251ToUtf8(value);
                break;
            case kRedirectingNumber:
                out["redirecting"] = Cp1251ToUtf8(value);
                break;
            case kNumberAbsence:
            case kNameAbsence:
                // An empty value has no first byte to read, and "reasons" then gets no key for it.
                if (!value.empty()) {
                    out["reasons"][data[at] == kNumberAbsence ? "number" : "name"] =
                        AbsenceWord(static_cast<std::uint8_t>(value[0]));
                }
                break;
            default:
                break;
            }
        }
    }
    out["port"] = origin.port;
    out["host"] = origin.host;
    return out;
}
