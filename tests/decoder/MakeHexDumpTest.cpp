/*
 * Pins the layout of a dump: two upper-case hex digits per byte, CR LF, then the same bytes as
 * characters between "[ " and " ]". Expected strings are spelled out by hand, and the long dump is
 * checked by its size and by slices at computed offsets.
 */
#include "decoder/MakeHexDump.h"

#include "decoder/DecoderTestSupport.h"

#include <gtest/gtest.h>

namespace {

using decoder_test::Bytes;

TEST(MakeHexDump, ShowsHexThenCharactersBetweenBrackets) {
    const std::string bytes = Bytes({0x41, 0x0A, 0xFF});
    EXPECT_EQ(MakeHexDump(3, bytes.data()), "410AFF\r\n[ A.. ]");
}

TEST(MakeHexDump, OfNoBytesIsTheEmptyFrame) {
    EXPECT_EQ(MakeHexDump(0, nullptr), "\r\n[  ]");
}

TEST(MakeHexDump, ShowsOnlyBytesFrom20ToFEAsThemselves) {
    struct Case {
        int byte;
        const char* hex;
        char shown;
    };
    const Case cases[] = {
        {0x00, "00", '.'},    {0x09, "09", '.'},    {0x0D, "0D", '.'},    {0x1F, "1F", '.'},
        {0x20, "20", ' '},    {0x7E, "7E", '~'},    {0x7F, "7F", '\x7F'}, {0x80, "80", '\x80'},
        {0xAB, "AB", '\xAB'}, {0xFE, "FE", '\xFE'}, {0xFF, "FF", '.'},
    };
    for (const auto& c : cases) {
        const std::string byte = Bytes({c.byte});
        EXPECT_EQ(MakeHexDump(1, byte.data()), std::string(c.hex) + "\r\n[ " + c.shown + " ]")
            << c.byte;
    }
}

TEST(MakeHexDump, HasThreeCharactersPerByteAndSixMore) {
    std::string all;
    // Stops at 0xFE, so the characters at the end of the dump are the bytes themselves and not
    // dots.
    for (int b = 0; b < 255; ++b) {
        all += static_cast<char>(b);
    }
    const std::string dump = MakeHexDump(255, all.data());
    // 510 hex digits, 2 for CR LF, 255 characters and 4 for the brackets with their spaces: 771.
    ASSERT_EQ(dump.size(), 3u * 255 + 6);
    EXPECT_EQ(dump.substr(0, 6), "000102");
    // Byte 0xFC has its digits at 2 * 252 = 504, so this slice spans the end of the hex and the
    // start of the characters.
    EXPECT_EQ(dump.substr(504, 10), "FCFDFE\r\n[ ");
    EXPECT_EQ(dump.substr(dump.size() - 4), "\xFD\xFE ]");
}

TEST(MakeHexDump, AppendKeepsWhatTheTextHeld) {
    std::string text = "head:";
    const std::string bytes = Bytes({0x31});
    AppendHexDump(text, 1, bytes.data());
    EXPECT_EQ(text, "head:31\r\n[ 1 ]");
}

} // namespace
