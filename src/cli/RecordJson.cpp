#include "cli/RecordJson.h"

#include "cli/HexText.h"
#include "decoder/ClipMessageFormat.h"
#include "platform/Cp1251.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>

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

// A character of a cp1251 text as a JSON string holds it: its UTF-8 form, escaped as
// nlohmann::json's dump escapes it. The escaped characters are all ASCII, which cp1251 keeps
// as they are, so the escape is decided on the cp1251 byte.
struct CJsonChar {
    std::uint8_t size;
    char bytes[6];
};

std::array<CJsonChar, 256> MakeJsonChars() {
    constexpr char kHex[] = "0123456789abcdef";
    std::array<CJsonChar, 256> chars{};
    for (unsigned b = 0; b < 256; ++b) {
        std::string form;
        switch (b) {
        case '"':
            form = "\\\"";
            break;
        case '\\':
            form = "\\\\";
            break;
        case '\b':
            form = "\\b";
            break;
        case '\f':
            form = "\\f";
            break;
        case '\n':
            form = "\\n";
            break;
        case '\r':
            form = "\\r";
            break;
        case '\t':
            form = "\\t";
            break;
        default:
            if (b < 0x20) {
                form = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0x0F]};
            } else {
                form = Cp1251ToUtf8(std::string(1, static_cast<char>(b)));
            }
        }
        chars[b].size = static_cast<std::uint8_t>(form.size());
        std::copy(form.begin(), form.end(), chars[b].bytes);
    }
    return chars;
}

const std::array<CJsonChar, 256> kJsonChars = MakeJsonChars();

// A cp1251 text as a JSON string in UTF-8. Most characters are digits and Latin letters, which
// stand for themselves.
char* WriteJsonString(std::string_view cp1251, char* out) {
    *out++ = '"';
    for (const char c : cp1251) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x80 && c != '"' && c != '\\') {
            *out++ = c;
            continue;
        }
        const CJsonChar& form = kJsonChars[b];
        std::memcpy(out, form.bytes, sizeof form.bytes);
        out += form.size;
    }
    *out++ = '"';
    return out;
}

template <std::size_t N> char* WriteText(const char (&text)[N], char* out) {
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

// A status, 0 to 255, in decimal.
char* WriteNumber(std::uint8_t value, char* out) {
    return std::to_chars(out, out + 3, value).ptr;
}

// The two upper-case hex digits of each byte.
std::array<char, 512> MakeHexPairs() {
    std::array<char, 512> pairs{};
    for (std::size_t b = 0; b < 256; ++b) {
        pairs[2 * b] = HEX_DIGITS[b >> 4];
        pairs[2 * b + 1] = HEX_DIGITS[b & 0x0F];
    }
    return pairs;
}

const std::array<char, 512> kHexPairs = MakeHexPairs();

// Each byte as two upper-case hex digits. Four bytes at a time become eight digits in one word:
// each nibble spread to a byte of its own, then '0' added, and 7 more to those above 9.
char* WriteHex(const std::uint8_t* bytes, std::size_t n, char* out) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kNibbles = 0x000F000F000F000Full;
        constexpr std::uint64_t kEach = 0x0101010101010101ull;
        for (; n - i >= 4; i += 4) {
            std::uint32_t four;
            std::memcpy(&four, bytes + i, sizeof four);
            std::uint64_t v = four;
            v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
            v = (v | (v << 8)) & 0x00FF00FF00FF00FFull;
            const std::uint64_t nibbles = ((v >> 4) & kNibbles) | ((v & kNibbles) << 8);
            const std::uint64_t letters = ((nibbles + 6 * kEach) >> 4) & kEach;
            const std::uint64_t digits = nibbles + '0' * kEach + 7 * letters;
            std::memcpy(out + 2 * i, &digits, sizeof digits);
        }
    }
    for (; i < n; ++i) {
        std::memcpy(out + 2 * i, &kHexPairs[2 * std::size_t{bytes[i]}], 2);
    }
    return out + 2 * n;
}

} // namespace

char* WriteRecordJson(const CStoredCallRec& rec, std::string& display, char* out) {
    char dateTime[CCallRec::DATE_TIME_SIZE];
    CCallRec::FormatPackedDateTime(rec.GetPackedDateTime(), dateTime);
    rec.GetDisplay(display);
    // The keys in the order nlohmann::json keeps them: sorted.
    out = WriteText("{\"base_status\":", out);
    out = WriteNumber(rec.GetBaseStatus(), out);
    out = WriteText(",\"data_hex\":\"", out);
    if (!rec.IsErrorRecord()) {
        out = WriteHex(rec.GetData(), rec.GetDataLen(), out);
    }
    // The date and time are digits and separators alone.
    out = WriteText("\",\"datetime\":\"", out);
    std::memcpy(out, dateTime, sizeof dateTime);
    out += sizeof dateTime;
    out = WriteText("\",\"display\":", out);
    out = WriteJsonString(display, out);
    out = WriteText(",\"error_text\":", out);
    if (rec.IsErrorRecord()) {
        out = WriteJsonString(rec.GetErrorText(), out);
    } else {
        out = WriteText("null", out);
    }
    out = WriteText(",\"note\":", out);
    out = WriteJsonString(rec.GetNote(), out);
    out = WriteText(",\"status\":", out);
    out = WriteNumber(rec.GetStatus(), out);
    *out++ = '}';
    return out;
}
