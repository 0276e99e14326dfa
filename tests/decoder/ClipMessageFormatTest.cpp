#include "decoder/ClipMessageFormat.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// A call setup as an exchange sends it: a date parameter "01021230", checksum 0xE4.
constexpr std::array<std::uint8_t, 13> kMessage = {0x80, 0x0A, 0x01, 0x08, '0', '1', '0',
                                                   '2',  '1',  '2',  '3',  '0', 0xE4};

TEST(ClipMessageFormat, ChecksumIsTheByteThatMakesTheSumZero) {
    EXPECT_EQ(ClipChecksum(kMessage.data(), kMessage.size() - 1), 0xE4);
    const std::uint8_t sumIsZeroAlready[] = {0x80, 0x80};
    EXPECT_EQ(ClipChecksum(sumIsZeroAlready, 2), 0x00);
    EXPECT_EQ(ClipChecksum(nullptr, 0), 0x00);
}

TEST(ClipMessageFormat, SumIsZeroOnlyWithTheRightChecksum) {
    EXPECT_TRUE(ClipSumIsZero(kMessage.data(), kMessage.size()));
    std::array<std::uint8_t, 13> broken = kMessage;
    broken.back() = 0xE5;
    EXPECT_FALSE(ClipSumIsZero(broken.data(), broken.size()));
}

// The sum taken eight bytes at a time is the plain 8-bit sum at every length and alignment,
// also over bytes that carry into every lane (all 0xFF) and past the longest message.
TEST(ClipMessageFormat, SumMatchesTheByteBySumAtEveryLengthAndAlignment) {
    std::mt19937 random(13);
    std::vector<std::uint8_t> noise(700);
    for (auto& b : noise) {
        b = static_cast<std::uint8_t>(random());
    }
    std::vector<std::uint8_t> full(700, 0xFF);
    for (const std::vector<std::uint8_t>* bytes : {&noise, &full}) {
        for (std::size_t start = 0; start < 8; ++start) {
            for (std::size_t n = 0; n + start <= 600; ++n) {
                unsigned plain = 0;
                for (std::size_t i = 0; i < n; ++i) {
                    plain += (*bytes)[start + i];
                }
                const std::uint8_t* at = bytes->data() + start;
                ASSERT_EQ(ClipChecksum(at, n), (0x100u - plain % 256) % 256)
                    << "start " << start << ", " << n << " bytes";
                ASSERT_EQ(ClipSumIsZero(at, n), plain % 256 == 0);
            }
        }
    }
    static_assert(ClipChecksum(kMessage.data(), kMessage.size() - 1) == 0xE4);
}

TEST(ClipMessageFormat, LayoutOfACallSetup) {
    EXPECT_EQ(kMessage[0], CLIP_CALL_SETUP);
    EXPECT_GE(kMessage[1], CLIP_MIN_BODY);
    EXPECT_EQ(CLIP_MAX_MESSAGE, 256u); // the longest message fills the 256-byte buffer
    EXPECT_EQ(CLIP_SEIZURE_BYTE, 0b0101'0101);
}

TEST(ClipMessageFormat, HexByteIsTwoUpperCaseDigits) {
    std::string text = "ID=";
    AppendHexByte(text, 0x0A);
    AppendHexByte(text, 0xFF);
    AppendHexByte(text, 0x00);
    EXPECT_EQ(text, "ID=0AFF00");
}

TEST(ClipMessageFormat, ErrorTextBeginsWithThreeStarsWithinTheBytesGiven) {
    EXPECT_TRUE(IsClipErrorText("*** line fault", 14));
    EXPECT_TRUE(IsClipErrorText("***", 3));
    EXPECT_FALSE(IsClipErrorText("***", 2));
    EXPECT_FALSE(IsClipErrorText("** *", 4));
    EXPECT_FALSE(IsClipErrorText(kMessage.data(), kMessage.size()));
}

} // namespace
