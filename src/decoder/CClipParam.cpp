#include "decoder/CClipParam.h"

#include "decoder/ClipMessageFormat.h"
#include "decoder/MakeHexDump.h"
#include "platform/Cp1251.h"

#include <charconv>
#include <cstring>
#include <optional>
#include <span>

namespace {

// A value of a one-byte parameter and its display text.
struct CValueText {
    std::uint8_t value;
    std::string_view text;
};

constexpr CValueText kNumberAbsence[] = {
    {0x4F, "не доставлен"_cp},
    {0x50, "отображение запрещено"_cp},
};

constexpr CValueText kNameAbsence[] = {
    {0x4F, "Имя вызывающего абонента не получено"_cp},
    {0x50, "Отображение имени вызывающего абонента запрещено"_cp},
};

constexpr CValueText kCallTypes[] = {
    {0x01, "Голосовой вызов"_cp},
    {0x02, "Ранее занятый абонент освободился"_cp},
    {0x03, "Имя вызываемого абонента"_cp},
    {0x81, "Голосовое сообщение"_cp},
};

constexpr CValueText kForwardedCallTypes[] = {
    {0, "Вызов переадресован"_cp},
    {1, "Вызов переадресован по занятости"_cp},
    {2, "Вызов переадресован по неответу"_cp},
    {3, "Вызов переадресован"_cp},
    {4, "Вызов отклонён абонентом"_cp},
    {5, "Вызов отклонён сетью"_cp},
    {6, "Вызов переадресован по недоступности мобильного абонента"_cp},
};

constexpr CValueText kCallingUserTypes[] = {
    {0, "Тип неизвестен (недоступен)"_cp},
    {3, "Виртуальная частная сеть"_cp},
    {4, "Мобильный абонент"_cp},
    {5, "Мобильный абонент виртуальной частной сети"_cp},
    {10, "Обычный абонент"_cp},
    {11, "Абонент с приоритетом"_cp},
    {12, "Вызов для передачи данных"_cp},
    {13, "Тестовый вызов"_cp},
    {15, "Таксофон"_cp},
};

// Fields of the number format octet: bits 0-2, 3-4 and 5-6.
constexpr std::string_view kTypesOfNumber[8] = {
    "частный, либо универсальный, включая код доступа"_cp,
    "местный номер"_cp,
    "неизвестен"_cp,
    "национальный (значащий) номер"_cp,
    "международный номер"_cp,
    "национальный номер с префиксом"_cp,
    "международный номер с префиксом"_cp,
    "Spare"_cp,
};
constexpr std::string_view kNumberingPlans[4] = {
    "неизвестен"_cp,
    "телефония (E.164)"_cp,
    "частный (PNP)"_cp,
    "универсальный (UPT)"_cp,
};
constexpr std::string_view kNumberProviders[4] = {
    "клиентом, не проверялся"_cp,
    "клиентом, недостоверен"_cp,
    "клиентом, достоверен"_cp,
    "сетью"_cp,
};

constexpr std::string_view kSeparatorLine =
    "============================================================";
static_assert(kSeparatorLine.size() == 60);

std::optional<std::string_view> Lookup(std::span<const CValueText> table, std::uint8_t value) {
    for (const auto& row : table) {
        if (row.value == value) {
            return row.text;
        }
    }
    return std::nullopt;
}

// The end of the text among n characters: its first zero byte, or the end. Eight characters are
// looked at a time (a word holds a zero byte when subtracting one from each byte borrows into a
// byte whose top bit was clear).
const char* TextEnd(const char* chars, std::size_t n) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kTops = 0x8080808080808080ull;
    std::size_t i = 0;
    for (; n - i >= 8; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, chars + i, sizeof word);
        if (((word - kOnes) & ~word & kTops) != 0) {
            break;
        }
    }
    while (i < n && chars[i] != '\0') {
        ++i;
    }
    return chars + i;
}

// Replaces text with the characters up to end: a straight copy into the storage the text holds,
// which a decode of message after message reuses. Texts of 8 to 16 characters (numbers, names,
// dates) are copied as two words that may overlap, without a library call.
void AssignText(std::string& text, const char* chars, const char* end) {
    const auto n = static_cast<std::size_t>(end - chars);
    text.resize(n);
    char* to = text.data();
    if (n >= 8 && n <= 16) {
        std::uint64_t head;
        std::uint64_t tail;
        std::memcpy(&head, chars, sizeof head);
        std::memcpy(&tail, end - sizeof tail, sizeof tail);
        std::memcpy(to, &head, sizeof head);
        std::memcpy(to + n - sizeof tail, &tail, sizeof tail);
    } else {
        std::memcpy(to, chars, n);
    }
}

// "%u"
void AppendDecimal(std::string& text, unsigned value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, end);
}

// The tail of both skipped-bytes texts, after their heading's ":\r\n": the separator line, the
// hex dump of the skipped bytes and a closing line break.
void AppendSkippedBytes(std::string& text, std::uint8_t n, const std::uint8_t* bytes) {
    text += kSeparatorLine;
    text += "\r\n";
    AppendHexDump(text, n, bytes);
    text += "\r\n";
}

} // namespace

// The decoder table: one row per identifier with a decoder of its own. Every other identifier
// goes to DecodeUnknownParam, whatever its length.
constexpr CClipParam::CDecoderRow CClipParam::kDecoderTable[] = {
    {0x01, &CClipParam::DecodeDateTime, 8, 8},
    {0x02, &CClipParam::DecodeRawText, 0, 255},
    {0x03, &CClipParam::DecodeRawText, 0, 255},
    {0x04, &CClipParam::DecodeNumberAbsence, 1, 1},
    {0x07, &CClipParam::DecodeCallingName, 0, 50},
    {0x08, &CClipParam::DecodeNameAbsence, 1, 1},
    {0x0B, &CClipParam::DecodeVisualIndicator, 1, 1},
    {0x10, &CClipParam::DecodeRawText, 0, 255},
    {0x11, &CClipParam::DecodeCallType, 1, 1},
    {0x12, &CClipParam::DecodeRawText, 0, 255},
    {0x13, &CClipParam::DecodeMessageCount, 1, 1},
    {0x15, &CClipParam::DecodeForwardedCallType, 1, 1},
    {0x16, &CClipParam::DecodeCallingUserType, 1, 1},
    {0x17, &CClipParam::DecodeCallingNumberFormat, 1, 1},
    {0x18, &CClipParam::DecodeFirstCalledNumberFormat, 1, 1},
    {0x19, &CClipParam::DecodeComplementaryNumberFormat, 1, 1},
    {0x1A, &CClipParam::DecodeRawText, 0, 255},
    {0x1B, &CClipParam::DecodeRedirectingNumberFormat, 1, 1},
    {0x30, &CClipParam::DecodeRawText, 0, 255},
    {0xE0, &CClipParam::DecodeSilentParam, 10, 10},
};

constexpr std::array<std::uint8_t, 256> CClipParam::IndexDecoderTable() {
    std::array<std::uint8_t, 256> rows{};
    rows.fill(kNoRow);
    for (std::size_t i = 0; i < std::size(kDecoderTable); ++i) {
        rows[kDecoderTable[i].id] = static_cast<std::uint8_t>(i);
    }
    return rows;
}

constexpr std::array<std::uint8_t, 256> CClipParam::kRowById = IndexDecoderTable();

void CClipParam::Decode(std::string& text) const {
    const std::uint8_t row = kRowById[GetId()];
    if (row == kNoRow) {
        DecodeUnknownParam(text);
        return;
    }
    const CDecoderRow& decoder = kDecoderTable[row];
    if (GetLength() < decoder.minLength || GetLength() > decoder.maxLength) {
        WriteWrongLength(text);
        return;
    }
    (this->*decoder.decoder)(text);
}

void CClipParam::DecodeUnknownParam(std::string& text) const {
    text = "*** Декодирование параметра с ID="_cp;
    AppendHexByte(text, GetId());
    text += "h не реализовано.\r\n"_cp;
    AppendDecimal(text, GetLength());
    text += " (";
    AppendHexByte(text, GetLength());
    text += "h) байтов пропущено:\r\n"_cp;
    AppendSkippedBytes(text, GetLength(), GetValue());
}

void CClipParam::WriteWrongLength(std::string& text) const {
    WriteParamError(text, "неправильную длину"_cp, GetLength(), GetLength());
}

void CClipParam::WriteInvalidValue(std::string& text) const {
    WriteParamError(text, "недопустимое значение"_cp, GetValue()[0], 1);
}

// "*** Параметр ID=%02Xh имеет %s: %u; пропущено:" over the dump of the first dumped bytes.
void CClipParam::WriteParamError(std::string& text, std::string_view fault, unsigned shown,
                                 std::uint8_t dumped) const {
    text = "*** Параметр ID="_cp;
    AppendHexByte(text, GetId());
    text += "h имеет "_cp;
    text += fault;
    text += ": ";
    AppendDecimal(text, shown);
    text += "; пропущено:\r\n"_cp;
    AppendSkippedBytes(text, dumped, GetValue());
}

void CClipParam::WriteListedValue(std::string& text, std::optional<std::string_view> listed) const {
    if (listed) {
        text = *listed;
    } else {
        WriteInvalidValue(text);
    }
}

// MMDDhhmm, shown as day.month.year hour:minute with the year of the clock. The characters are
// copied as they came, up to a zero byte among them.
void CClipParam::DecodeDateTime(std::string& text) const {
    const auto* v = reinterpret_cast<const char*>(GetValue());
    // "%4hu": the year, right-aligned in four characters (more when it has more digits). The
    // text is put together on the stack and handed over at once.
    const unsigned clockYear = m_clock.Year();
    if (clockYear >= 1000 && clockYear <= 9999) {
        // The usual case, a year of four digits: sixteen characters written in place.
        const auto digit = [](unsigned d) { return static_cast<char>('0' + d % 10); };
        const char fixed[16] = {v[2],
                                v[3],
                                '.',
                                v[0],
                                v[1],
                                '.',
                                digit(clockYear / 1000),
                                digit(clockYear / 100),
                                digit(clockYear / 10),
                                digit(clockYear),
                                ' ',
                                v[4],
                                v[5],
                                ':',
                                v[6],
                                v[7]};
        AssignText(text, fixed, TextEnd(fixed, sizeof fixed));
        return;
    }
    char year[8];
    const auto yearEnd = std::to_chars(year, year + sizeof year, clockYear).ptr;
    const auto yearDigits = static_cast<std::size_t>(yearEnd - year);
    char buffer[24] = {v[2], v[3], '.', v[0], v[1], '.', ' ', ' ', ' ', ' '};
    char* p = buffer + 6 + (yearDigits < 4 ? 4 - yearDigits : 0);
    for (std::size_t i = 0; i < yearDigits; ++i) {
        *p++ = year[i];
    }
    for (const char c : {' ', v[4], v[5], ':', v[6], v[7]}) {
        *p++ = c;
    }
    AssignText(text, buffer, TextEnd(buffer, static_cast<std::size_t>(p - buffer)));
}

void CClipParam::DecodeRawText(std::string& text) const {
    const auto* value = reinterpret_cast<const char*>(GetValue());
    AssignText(text, value, TextEnd(value, GetLength()));
}

void CClipParam::DecodeCallingName(std::string& text) const {
    DecodeRawText(text);
}

void CClipParam::DecodeNumberAbsence(std::string& text) const {
    WriteListedValue(text, Lookup(kNumberAbsence, GetValue()[0]));
}

void CClipParam::DecodeNameAbsence(std::string& text) const {
    WriteListedValue(text, Lookup(kNameAbsence, GetValue()[0]));
}

void CClipParam::DecodeVisualIndicator(std::string& text) const {
    text = GetValue()[0] == 0 ? "Выкл"_cp : "Вкл"_cp;
}

void CClipParam::DecodeCallType(std::string& text) const {
    WriteListedValue(text, Lookup(kCallTypes, GetValue()[0]));
}

void CClipParam::DecodeMessageCount(std::string& text) const {
    const std::uint8_t count = GetValue()[0];
    if (count == 0) {
        text = "Нет сообщений"_cp;
    } else if (count == 1) {
        text = "Сообщения имеются и ожидают прослушивания"_cp;
    } else {
        text.clear();
        AppendDecimal(text, count);
        // The word begins with a Latin "c" (0x63), as the system has always shown it.
        text += " c";
        text += "ообщений ожидают прослушивания"_cp;
    }
}

void CClipParam::DecodeForwardedCallType(std::string& text) const {
    WriteListedValue(text, Lookup(kForwardedCallTypes, GetValue()[0]));
}

void CClipParam::DecodeCallingUserType(std::string& text) const {
    WriteListedValue(text, Lookup(kCallingUserTypes, GetValue()[0]));
}

void CClipParam::AppendNumberFormat(std::string& text) const {
    const std::uint8_t octet = GetValue()[0];
    text += "Тип номера    : "_cp;
    text += kTypesOfNumber[octet & 0x07];
    text += "\r\nПлан нумерации: "_cp;
    text += kNumberingPlans[(octet >> 3) & 0x03];
    text += "\r\nПодлинность   : предоставлен "_cp;
    text += kNumberProviders[(octet >> 5) & 0x03];
    text += "\r\nНомер "_cp;
    if (octet & 0x80) {
        text += "не"_cp;
    }
    text += "полный\r\n"_cp;
}

// "Формат %sномера %sабонента:\n%s": the heading ends with LF alone, the octet's lines with
// CR LF. A format octet of another length than 1 gets the wrong-length text alone, from the
// table.
void CClipParam::WriteNumberFormat(std::string& text, std::string_view firstWord,
                                   std::string_view secondWord) const {
    text = "Формат "_cp;
    text += firstWord;
    text += "номера "_cp;
    text += secondWord;
    text += "абонента:\n"_cp;
    AppendNumberFormat(text);
}

void CClipParam::DecodeCallingNumberFormat(std::string& text) const {
    WriteNumberFormat(text, {}, "вызывающего "_cp);
}

void CClipParam::DecodeFirstCalledNumberFormat(std::string& text) const {
    WriteNumberFormat(text, {}, "1-го набранного "_cp);
}

void CClipParam::DecodeComplementaryNumberFormat(std::string& text) const {
    WriteNumberFormat(text, "добавочного "_cp, "вызывающего "_cp);
}

void CClipParam::DecodeRedirectingNumberFormat(std::string& text) const {
    WriteNumberFormat(text, {}, "переадресующего "_cp);
}

void CClipParam::DecodeSilentParam(std::string& text) const {
    text.clear();
}
