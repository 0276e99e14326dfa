/*
 * Checks the conversion between UTF-8 and cp1251, the one-byte Cyrillic code page. The _cp
 * literals turn source text into cp1251 bytes, and the two functions convert strings at run time.
 * Bytes spells out expected values by number, so those checks do not lean on the conversion they
 * test.
 */
#include "platform/Cp1251.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Bytes(std::initializer_list<unsigned char> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(Cp1251, LiteralsHaveTheirExactBytes) {
    EXPECT_EQ(std::string("Ошибка контрольной суммы"_cp),
              Bytes({0xCE, 0xF8, 0xE8, 0xE1, 0xEA, 0xE0, 0x20, 0xEA, 0xEE, 0xED, 0xF2, 0xF0,
                     0xEE, 0xEB, 0xFC, 0xED, 0xEE, 0xE9, 0x20, 0xF1, 0xF3, 0xEC, 0xEC, 0xFB}));
    EXPECT_EQ(std::string("отклонён"_cp), Bytes({0xEE, 0xF2, 0xEA, 0xEB, 0xEE, 0xED, 0xB8, 0xED}));
    EXPECT_EQ(std::string("Ё№«»—"_cp), Bytes({0xA8, 0xB9, 0xAB, 0xBB, 0x97}));
    EXPECT_EQ(std::string("%u cообщений"_cp).substr(0, 4), "%u c"); // Latin c stays Latin
    // One byte per character; in UTF-8 the ten Cyrillic letters would take two each, 29 bytes in
    // all.
    EXPECT_EQ("*** Номер скрыт ***"_cp.size(), 19u);
    EXPECT_EQ(""_cp.size(), 0u);
    EXPECT_EQ("a\r\nb"_cp, "a\r\nb");
}

// Includes the zero byte, which must not end the string, and 0x98, to which cp1251 assigns no
// character.
TEST(Cp1251, EveryByteSurvivesARoundTripThroughUtf8) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
}

TEST(Cp1251, ConvertsToUtf8) {
    EXPECT_EQ(Cp1251ToUtf8("Вызов отклонён сетью"_cp), "Вызов отклонён сетью");
    EXPECT_EQ(Cp1251ToUtf8(Bytes({0x88, 0xB9, 0xA0})), "€№\u00A0");
}

TEST(Cp1251, CharactersCp1251LacksBecomeQuestionMarks) {
    struct Case {
        const char* utf8;
        std::string cp1251;
    };
    const Case cases[] = {
        {"Ω", "?"},              // Greek: not in cp1251
        {"日本", "??"},          // three-byte sequences
        {"😀x", "?x"},            // four-byte sequence
        {"\xC3", "?"},           // truncated sequence at the end
        {"\xC3(", "?("},         // bad continuation byte
        {"\xC0\xAF", "??"},      // overlong form of '/'
        {"\xED\xA0\x80", "???"}, // UTF-16 surrogate
        {"Привет №", Bytes({0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2, 0x20, 0xB9})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251) << c.utf8;
    }
}

} // namespace
