/*
 * Checks the text that CClipParam produces for a single encoded parameter, over valid values, the
 * edges of each accepted range and wrong lengths. A test builds the parameter bytes, passes them
 * through the local Decode helper and compares the result byte for byte with a Windows-1251 text.
 * Tables of cases go through ExpectTexts, and the two error texts expected in them are rebuilt by
 * helpers instead of being written out. Those helpers mirror the decoder's format, so a few tests
 * spell the same texts out literally to keep both from drifting together. Dates depend on a clock,
 * so the date tests that expect a decoded text pass one with a fixed year.
 */
#include "decoder/CClipParam.h"

#include "decoder/DecoderTestSupport.h"
#include "platform/Cp1251.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using decoder_test::Bytes;
using decoder_test::Param;

// Shared by all rebuilt error texts. The first ParamErrorTexts test writes the line out by hand,
// so a wrong length here cannot go unnoticed.
const std::string kSeparator(60, '=');

// The text CClipParam::Decode writes for one parameter given as identifier, length and value.
// The string handed in holds junk first: every decoder must replace it entirely.
std::string Decode(const std::string& param, const CClock& clock = CClock::System()) {
    std::string text = "junk that must go";
    // The bytes are handed over as a bare pointer with no count, so the length byte inside param
    // must agree with the value that follows it. The default clock is the system one, which makes
    // a decoded date depend on the current year.
    CClipParam(reinterpret_cast<const std::uint8_t*>(param.data()), clock).Decode(text);
    return text;
}

// Only the low eight bits count: each half of the byte is masked and used as an index, so 0xE0
// gives digits 14 and 0, "E0".
std::string Hex2(int b) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[(b >> 4) & 0x0F], kDigits[b & 0x0F]};
}

// The shared error texts, for the table cases; their exact form is pinned by the literal
// examples below.
std::string WrongLength(int id, const std::string& value) {
    std::string hex, chars;
    for (const char c : value) {
        // Plain char may be signed. Without this cast a Cyrillic letter such as 0xC0 would be
        // negative, fail the 0x20 test below and be shown as a dot.
        const auto b = static_cast<unsigned char>(c);
        hex += Hex2(b);
        // Control bytes and 0xFF become dots, while 0x20 to 0xFE stay as they are. The bytes 00 FF
        // therefore dump as "00FF" and "[ .. ]".
        chars += b >= 0x20 && b <= 0xFE ? c : '.';
    }
    return std::string("*** Параметр ID="_cp) + Hex2(id) + std::string("h имеет "_cp) +
           std::string("неправильную длину"_cp) + ": " + std::to_string(value.size()) +
           std::string("; пропущено:\r\n"_cp) + kSeparator + "\r\n" + hex + "\r\n[ " + chars +
           " ]\r\n";
}

// The one offending byte appears three times: in decimal, in hex and as a character. For 0x6F that
// is "111", "6F" and "[ o ]". The value must be passed as 0 to 255, since a negative number would
// spoil the decimal form.
std::string InvalidValue(int id, int value) {
    const char shown = value >= 0x20 && value <= 0xFE ? static_cast<char>(value) : '.';
    return std::string("*** Параметр ID="_cp) + Hex2(id) + std::string("h имеет "_cp) +
           std::string("недопустимое значение"_cp) + ": " + std::to_string(value) +
           std::string("; пропущено:\r\n"_cp) + kSeparator + "\r\n" + Hex2(value) + "\r\n[ " +
           shown + " ]\r\n";
}

// One table row: param is the whole encoded parameter, identifier and length byte included, and
// text is the exact result expected for it.
struct Case {
    std::string param;
    std::string text;
};

void ExpectTexts(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        // The identifier is the first encoded byte. The cast keeps identifiers from 0x80 up, such
        // as 0xE0, from turning negative.
        decoder_test::Entry got{static_cast<unsigned char>(c.param[0]), Decode(c.param)};
        // The identifier is copied from got, so a mismatch can only come from the text. EXPECT_EQ
        // does not stop the loop, so one run reports all failing rows.
        decoder_test::Entry want{got.id, c.text};
        EXPECT_EQ(got, want) << "parameter bytes: " << ::testing::PrintToString(c.param);
    }
}

// Makes a std::string of a _cp literal so that it can be joined with + to other strings.
std::string Cp(std::string_view text) {
    return std::string(text);
}

TEST(ParamErrorTexts, InvalidValueOfParameter4ReadsLineByLine) {
    // 'A' is 0x41, so the text has to show 65 in decimal and 41 in hex.
    EXPECT_EQ(Decode(Param(0x04, "A")),
              Cp("*** Параметр ID=04h имеет недопустимое значение: 65; пропущено:\r\n"_cp) +
                  "============================================================\r\n"
                  "41\r\n"
                  "[ A ]\r\n");
}

TEST(ParamErrorTexts, WrongLengthDumpsEveryValueByte) {
    // Seven characters are one short of a full date. The dump holds two hex digits per byte, 14 in
    // all.
    EXPECT_EQ(Decode(Param(0x01, "0102153")),
              Cp("*** Параметр ID=01h имеет неправильную длину: 7; пропущено:\r\n"_cp) +
                  kSeparator + "\r\n30313032313533\r\n[ 0102153 ]\r\n");
    // An empty value still gets its hex line, left blank, and brackets around nothing, which
    // leaves two spaces between them.
    EXPECT_EQ(Decode(Param(0xE0, "")),
              Cp("*** Параметр ID=E0h имеет неправильную длину: 0; пропущено:\r\n"_cp) +
                  kSeparator + "\r\n\r\n[  ]\r\n");
}

TEST(DecodeUnknownParam, NamesTheIdentifierAndDumpsTheValue) {
    const std::string text = Decode(Param(0x20, "12"));
    EXPECT_EQ(text, Cp("*** Декодирование параметра с ID=20h не реализовано.\r\n"_cp) +
                        Cp("2 (02h) байтов пропущено:\r\n"_cp) + kSeparator +
                        "\r\n3132\r\n[ 12 ]\r\n");
    // The five line breaks end the heading, the byte count, the separator, the hex line and the
    // bracketed line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
}

TEST(DecodeUnknownParam, TakesEveryIdentifierWithoutADecoderAndAnyLength) {
    // The caller gives the length already written in decimal and hex, and a dump that holds both
    // the hex line and the bracketed line. Only the final line break is added here.
    const auto unknown = [](int id, const char* lengths, const std::string& dump) {
        return Cp("*** Декодирование параметра с ID="_cp) + Hex2(id) +
               Cp("h не реализовано.\r\n"_cp) + lengths + Cp(" байтов пропущено:\r\n"_cp) +
               kSeparator + "\r\n" + dump + "\r\n";
    };
    // 255 is the longest value a one-byte length can announce. The letter x is 0x78, hence the
    // repeated "78" below.
    const std::string x255(255, 'x');
    std::string hex255;
    for (int i = 0; i < 255; ++i) {
        hex255 += "78";
    }
    // Apart from the two ends of the range, 0x00 and 0xFF, most identifiers here sit right beside
    // one that has a decoder: 0x05 after 0x04, 0x31 after 0x30, 0xDF and 0xE1 around 0xE0.
    ExpectTexts({
        {Param(0x00, ""), unknown(0x00, "0 (00h)", "\r\n[  ]")},
        {Param(0x05, Bytes({0x00, 0xFF})), unknown(0x05, "2 (02h)", "00FF\r\n[ .. ]")},
        {Param(0x0F, "a"), unknown(0x0F, "1 (01h)", "61\r\n[ a ]")},
        {Param(0x31, "a"), unknown(0x31, "1 (01h)", "61\r\n[ a ]")},
        {Param(0xDF, "a"), unknown(0xDF, "1 (01h)", "61\r\n[ a ]")},
        {Param(0xE1, "a"), unknown(0xE1, "1 (01h)", "61\r\n[ a ]")},
        {Param(0xFF, "a"), unknown(0xFF, "1 (01h)", "61\r\n[ a ]")},
        {Param(0x40, x255), unknown(0x40, "255 (FFh)", hex255 + "\r\n[ " + x255 + " ]")},
    });
}

TEST(DecodeUnknownParam, ServesEveryIdentifierOutsideTheTable) {
    // The identifiers that have a decoder. Giving a new one a decoder means adding it here, or the
    // loop below fails for it.
    const std::set<int> listed = {0x01, 0x02, 0x03, 0x04, 0x07, 0x08, 0x0B, 0x10, 0x11, 0x12,
                                  0x13, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x30, 0xE0};
    const std::string heading = Cp("*** Декодирование параметра с ID="_cp);
    for (int id = 0; id < 256; ++id) {
        const std::string text = Decode(Param(id, "1"));
        // The two sides must agree for each identifier: the "not implemented" heading appears
        // exactly when the identifier is not listed. A listed one may still reject the value "1",
        // as 0x01 does for its length, but that error text starts differently.
        EXPECT_EQ(text.compare(0, heading.size(), heading) == 0, listed.count(id) == 0) << id;
    }
}

TEST(DecodeDateTime, ShowsDayMonthYearOfTheClockHourMinute) {
    const CFixedYearClock year2024(2024);
    // The month comes first in the value and the day second: 01 02 15 30 is 2 January, 15:30.
    EXPECT_EQ(Decode(Param(0x01, "01021530"), year2024), "02.01.2024 15:30");
    // The year is the clock's at the moment of decoding, right-aligned in four places.
    EXPECT_EQ(Decode(Param(0x01, "12312359"), CFixedYearClock(2031)), "31.12.2031 23:59");
    EXPECT_EQ(Decode(Param(0x01, "01021530"), CFixedYearClock(987)), "02.01. 987 15:30");
    // A year of five digits is not cut to the four places; the text simply grows by one character.
    EXPECT_EQ(Decode(Param(0x01, "01021530"), CFixedYearClock(12345)), "02.01.12345 15:30");
    // The characters are copied without any test.
    EXPECT_EQ(Decode(Param(0x01, "ab\xC0"
                                 "d-*:9"),
                     year2024),
              "\xC0"
              "d.ab.2024 -*::9");
}

TEST(DecodeDateTime, TakesExactlyEightBytes) {
    ExpectTexts({
        {Param(0x01, "0102153"), WrongLength(0x01, "0102153")},
        {Param(0x01, "010215301"), WrongLength(0x01, "010215301")},
        {Param(0x01, ""), WrongLength(0x01, "")},
    });
}

TEST(DecodeRawText, GivesTheValueBytesUnchanged) {
    // All byte values except zero, which also makes this a value of the greatest length, 255.
    // Where a text meets a zero byte is covered by the DecodeClipMessage tests.
    const std::string every = [] {
        std::string s;
        for (int b = 1; b < 256; ++b) {
            s += static_cast<char>(b);
        }
        return s;
    }();
    std::vector<Case> cases;
    for (const int id : {0x02, 0x03, 0x10, 0x12, 0x1A, 0x30}) {
        cases.push_back({Param(id, "+79161234567"), "+79161234567"});
        cases.push_back({Param(id, ""), ""});
        cases.push_back({Param(id, every), every});
        cases.push_back({Param(id, Cp("Иванов"_cp)), Cp("Иванов"_cp)});
    }
    ExpectTexts(cases);
}

TEST(DecodeCallingName, TakesUpToFiftyBytes) {
    const std::string fifty(50, 'N');
    // One byte over the limit. The whole value must show up in the error text, not just its first
    // fifty bytes.
    const std::string fiftyOne = fifty + "!";
    ExpectTexts({
        {Param(0x07, ""), ""},
        {Param(0x07, "A"), "A"},
        {Param(0x07, fifty), fifty},
        {Param(0x07, fiftyOne), WrongLength(0x07, fiftyOne)},
        {Param(0x07, std::string(255, 'N')), WrongLength(0x07, std::string(255, 'N'))},
    });
    // Looks for the decimal length as a literal, independently of the WrongLength helper.
    EXPECT_NE(Decode(Param(0x07, fiftyOne)).find(": 51;"), std::string::npos);
}

TEST(AbsenceReasons, AcceptOAndPOnly) {
    // 'N' and 'Q' are the direct neighbours of 'O' and 'P', and the lower-case letters show that
    // case matters. "OO" and "PP" consist of valid letters, yet are refused for their length.
    ExpectTexts({
        {Param(0x04, "O"), Cp("не доставлен"_cp)},
        {Param(0x04, "P"), Cp("отображение запрещено"_cp)},
        {Param(0x04, "o"), InvalidValue(0x04, 0x6F)},
        {Param(0x04, "N"), InvalidValue(0x04, 0x4E)},
        {Param(0x04, "Q"), InvalidValue(0x04, 0x51)},
        {Param(0x04, Bytes({0x00})), InvalidValue(0x04, 0x00)},
        {Param(0x04, Bytes({0xFF})), InvalidValue(0x04, 0xFF)},
        {Param(0x04, "OO"), WrongLength(0x04, "OO")},
        {Param(0x04, ""), WrongLength(0x04, "")},
        {Param(0x08, "O"), Cp("Имя вызывающего абонента не получено"_cp)},
        {Param(0x08, "P"), Cp("Отображение имени вызывающего абонента запрещено"_cp)},
        {Param(0x08, "p"), InvalidValue(0x08, 0x70)},
        {Param(0x08, Bytes({0x00})), InvalidValue(0x08, 0x00)},
        {Param(0x08, "PP"), WrongLength(0x08, "PP")},
    });
    EXPECT_NE(Decode(Param(0x04, "o")).find(": 111;"), std::string::npos);
}

TEST(DecodeVisualIndicator, IsOffOnlyForZero) {
    // 0x80 and 0xFF show that the whole byte is tested, not just its lowest bit. Two zero bytes
    // are a length error and not "off".
    ExpectTexts({
        {Param(0x0B, Bytes({0x00})), Cp("Выкл"_cp)},
        {Param(0x0B, Bytes({0x01})), Cp("Вкл"_cp)},
        {Param(0x0B, Bytes({0x80})), Cp("Вкл"_cp)},
        {Param(0x0B, Bytes({0xFF})), Cp("Вкл"_cp)},
        {Param(0x0B, Bytes({0x00, 0x00})), WrongLength(0x0B, Bytes({0x00, 0x00}))},
    });
}

TEST(DecodeCallType, ListsFourValues) {
    // The accepted values are 1, 2, 3 and 0x81. The rows around them test the neighbours on both
    // sides, so a range check from 1 to 0x81 would fail.
    ExpectTexts({
        {Param(0x11, Bytes({0x00})), InvalidValue(0x11, 0x00)},
        {Param(0x11, Bytes({0x01})), Cp("Голосовой вызов"_cp)},
        {Param(0x11, Bytes({0x02})), Cp("Ранее занятый абонент освободился"_cp)},
        {Param(0x11, Bytes({0x03})), Cp("Имя вызываемого абонента"_cp)},
        {Param(0x11, Bytes({0x04})), InvalidValue(0x11, 0x04)},
        {Param(0x11, Bytes({0x80})), InvalidValue(0x11, 0x80)},
        {Param(0x11, Bytes({0x81})), Cp("Голосовое сообщение"_cp)},
        {Param(0x11, Bytes({0x82})), InvalidValue(0x11, 0x82)},
        {Param(0x11, Bytes({0xFF})), InvalidValue(0x11, 0xFF)},
        {Param(0x11, Bytes({})), WrongLength(0x11, "")},
    });
    // A byte read as signed would be reported here as -128.
    EXPECT_NE(Decode(Param(0x11, Bytes({0x80}))).find(": 128;"), std::string::npos);
}

TEST(DecodeMessageCount, CountsWithALatinC) {
    // Counts 0 and 1 have sentences of their own; from 2 on the number is printed in front of one
    // fixed wording. The "c" stays outside the _cp literal so that it remains the Latin byte 0x63.
    ExpectTexts({
        {Param(0x13, Bytes({0})), Cp("Нет сообщений"_cp)},
        {Param(0x13, Bytes({1})), Cp("Сообщения имеются и ожидают прослушивания"_cp)},
        {Param(0x13, Bytes({2})), "2 c" + Cp("ообщений ожидают прослушивания"_cp)},
        {Param(0x13, Bytes({255})), "255 c" + Cp("ообщений ожидают прослушивания"_cp)},
        {Param(0x13, Bytes({1, 1})), WrongLength(0x13, Bytes({1, 1}))},
    });
    const std::string text = Decode(Param(0x13, Bytes({2})));
    EXPECT_EQ(text.substr(0, 4), Bytes({'2', ' ', 0x63, 0xEE})); // Latin c, then Cyrillic o
}

TEST(DecodeForwardedCallType, ListsZeroToSix) {
    // Values 0 and 3 share one text on purpose of the table, and 7 is the first value refused.
    ExpectTexts({
        {Param(0x15, Bytes({0})), Cp("Вызов переадресован"_cp)},
        {Param(0x15, Bytes({1})), Cp("Вызов переадресован по занятости"_cp)},
        {Param(0x15, Bytes({2})), Cp("Вызов переадресован по неответу"_cp)},
        {Param(0x15, Bytes({3})), Cp("Вызов переадресован"_cp)},
        {Param(0x15, Bytes({4})), Cp("Вызов отклонён абонентом"_cp)},
        {Param(0x15, Bytes({5})), Cp("Вызов отклонён сетью"_cp)},
        {Param(0x15, Bytes({6})),
         Cp("Вызов переадресован по недоступности мобильного абонента"_cp)},
        {Param(0x15, Bytes({7})), InvalidValue(0x15, 7)},
        {Param(0x15, Bytes({255})), InvalidValue(0x15, 255)},
        {Param(0x15, Bytes({0, 0})), WrongLength(0x15, Bytes({0, 0}))},
    });
}

TEST(DecodeCallingUserType, ListsItsValuesAndRefusesTheGaps) {
    // The refused rows are the edges of the gaps: 1 and 2, 6 and 9, 14, and 16 upwards.
    ExpectTexts({
        {Param(0x16, Bytes({0})), Cp("Тип неизвестен (недоступен)"_cp)},
        {Param(0x16, Bytes({1})), InvalidValue(0x16, 1)},
        {Param(0x16, Bytes({2})), InvalidValue(0x16, 2)},
        {Param(0x16, Bytes({3})), Cp("Виртуальная частная сеть"_cp)},
        {Param(0x16, Bytes({4})), Cp("Мобильный абонент"_cp)},
        {Param(0x16, Bytes({5})), Cp("Мобильный абонент виртуальной частной сети"_cp)},
        {Param(0x16, Bytes({6})), InvalidValue(0x16, 6)},
        {Param(0x16, Bytes({9})), InvalidValue(0x16, 9)},
        {Param(0x16, Bytes({10})), Cp("Обычный абонент"_cp)},
        {Param(0x16, Bytes({11})), Cp("Абонент с приоритетом"_cp)},
        {Param(0x16, Bytes({12})), Cp("Вызов для передачи данных"_cp)},
        {Param(0x16, Bytes({13})), Cp("Тестовый вызов"_cp)},
        {Param(0x16, Bytes({14})), InvalidValue(0x16, 14)},
        {Param(0x16, Bytes({15})), Cp("Таксофон"_cp)},
        {Param(0x16, Bytes({16})), InvalidValue(0x16, 16)},
        {Param(0x16, Bytes({255})), InvalidValue(0x16, 255)},
        {Param(0x16, ""), WrongLength(0x16, "")},
    });
}

TEST(NumberFormats, CallingNumberOctet91) {
    // 0x91 is 1001 0001 in binary. Bits 0-2 give type 1, bits 3-4 give plan 2, bits 5-6 give
    // provider 0, and the set bit 7 marks the number as incomplete. The heading ends in a bare
    // "\n", unlike the "\r\n" of the other lines.
    EXPECT_EQ(Decode(Param(0x17, Bytes({0x91}))),
              Cp("Формат номера вызывающего абонента:\n"
                 "Тип номера    : местный номер\r\n"
                 "План нумерации: частный (PNP)\r\n"
                 "Подлинность   : предоставлен клиентом, не проверялся\r\n"
                 "Номер неполный\r\n"_cp));
}

TEST(NumberFormats, HeadingsOfTheFourParameters) {
    // With a zero octet each field takes its first value, so the four parameters differ in their
    // heading alone.
    const std::string body =
        Cp("Тип номера    : частный, либо универсальный, включая код доступа\r\n"
           "План нумерации: неизвестен\r\n"
           "Подлинность   : предоставлен клиентом, не проверялся\r\n"
           "Номер полный\r\n"_cp);
    ExpectTexts({
        {Param(0x17, Bytes({0})), Cp("Формат номера вызывающего абонента:\n"_cp) + body},
        {Param(0x18, Bytes({0})), Cp("Формат номера 1-го набранного абонента:\n"_cp) + body},
        {Param(0x19, Bytes({0})),
         Cp("Формат добавочного номера вызывающего абонента:\n"_cp) + body},
        {Param(0x1B, Bytes({0})), Cp("Формат номера переадресующего абонента:\n"_cp) + body},
    });
}

TEST(NumberFormats, EveryFieldValueOfTheOctet) {
    // Indexed by the raw field value, so the order of the entries in these three tables matters.
    const char* types[] = {"частный, либо универсальный, включая код доступа",
                           "местный номер",
                           "неизвестен",
                           "национальный (значащий) номер",
                           "международный номер",
                           "национальный номер с префиксом",
                           "международный номер с префиксом",
                           "Spare"};
    const char* plans[] = {"неизвестен", "телефония (E.164)", "частный (PNP)",
                           "универсальный (UPT)"};
    const char* providers[] = {"клиентом, не проверялся", "клиентом, недостоверен",
                               "клиентом, достоверен", "сетью"};
    for (int octet = 0; octet < 256; ++octet) {
        // The text is put together in UTF-8, like the tables, and converted once as a whole. For
        // octet 0xE3 the parts are type 3, plan 0, provider 3 and, with bit 7 set, "не" before
        // "полный".
        const std::string want =
            Utf8ToCp1251(std::string("Формат номера переадресующего абонента:\nТип номера    : ") +
                         types[octet & 7] + "\r\nПлан нумерации: " + plans[(octet >> 3) & 3] +
                         "\r\nПодлинность   : предоставлен " + providers[(octet >> 5) & 3] +
                         "\r\nНомер " + (octet & 0x80 ? "не" : "") + "полный\r\n");
        // ASSERT ends the test at the first wrong octet, which avoids up to 256 long reports for
        // one mistake.
        ASSERT_EQ(Decode(Param(0x1B, Bytes({octet}))), want) << octet;
    }
}

TEST(NumberFormats, AnotherLengthGivesTheWrongLengthTextAlone) {
    ExpectTexts({
        {Param(0x19, Bytes({0x91, 0x00})), WrongLength(0x19, Bytes({0x91, 0x00}))},
        {Param(0x17, ""), WrongLength(0x17, "")},
        {Param(0x18, "ab"), WrongLength(0x18, "ab")},
        {Param(0x1B, "abc"), WrongLength(0x1B, "abc")},
    });
    // The first 20 bytes are already the error text, so no format heading comes before it. Each
    // Cyrillic letter is one byte in Windows-1251, which makes the prefix exactly 20 long.
    EXPECT_EQ(Decode(Param(0x19, Bytes({0x91, 0x00}))).substr(0, 20),
              Cp("*** Параметр ID=19h "_cp));
}

TEST(DecodeSilentParam, TakesTenBytesWithoutAText) {
    // Mixed values, zero and 0xFF among them, show that the content has no effect. As Decode
    // starts from a junk string, the empty result also proves that the text is cleared and not
    // just left alone.
    const std::string ten = Bytes({0xFF, 0, 1, 2, 3, 4, 5, 6, 7, 0x80});
    ExpectTexts({
        {Param(0xE0, ten), ""},
        {Param(0xE0, std::string(10, '\0')), ""},
        {Param(0xE0, ten.substr(0, 9)), WrongLength(0xE0, ten.substr(0, 9))},
        {Param(0xE0, ten + "x"), WrongLength(0xE0, ten + "x")},
    });
}

} // namespace
