#include "decoder/DecodeClipMessage.h"

#include "decoder/DecoderTestSupport.h"
#include "platform/Cp1251.h"

#include <gtest/gtest.h>

namespace {

using decoder_test::Bytes;
using decoder_test::CallSetup;
using decoder_test::DecodeExact;
using decoder_test::DecodeInFrame;
using decoder_test::Entries;
using decoder_test::Entry;
using decoder_test::Param;
using Fields = std::vector<Entry>;

std::string Cp(std::string_view text) {
    return std::string(text);
}

const std::string kBadFormat = Cp("*** Сообщение имеет неправильный формат; пропущено:\r\n"_cp);
const std::string kBadChecksum = Cp("*** Ошибка контрольной суммы; пропущено:\r\n"_cp);

// A body of exactly n bytes: one raw-text number parameter filling it.
std::string BodyOf(std::size_t n) {
    return Param(0x02, std::string(n - 2, '5'));
}

// The printable copy of a whole message as the rejection shows it (no zero byte at its end).
std::string Printable(std::string bytes) {
    while (!bytes.empty() && bytes.back() == '\0') {
        bytes.pop_back();
    }
    for (char& c : bytes) {
        if (static_cast<unsigned char>(c) < 0x20) {
            c = '_';
        }
    }
    return bytes;
}

TEST(DecodeClipMessage, DecodesEachParameterInMessageOrder) {
    const std::string message = CallSetup(Param(0x01, "01021530") + Param(0x02, "4951234567") +
                                          Param(0x07, Cp("ИВАНОВ"_cp)) + Param(0x04, "P"));
    const Fields want = {{0x01, "02.01.2024 15:30"},
                         {0x02, "4951234567"},
                         {0x07, Cp("ИВАНОВ"_cp)},
                         {0x04, Cp("отображение запрещено"_cp)}};
    EXPECT_EQ(DecodeExact(message, CFixedYearClock(2024)), want);
    EXPECT_EQ(DecodeInFrame(message, 0, CFixedYearClock(2024)), want);
}

TEST(DecodeClipMessage, HandsAnErrorTextBackWhole) {
    const std::string text = Cp("*** Ошибка приёма: обрыв линии"_cp);
    // Count 0: the zero-terminated text, however long, even though it passes no check.
    EXPECT_EQ(DecodeInFrame(text, 0), (Fields{{0xFF, text}}));
    EXPECT_EQ(DecodeInFrame("***", 0), (Fields{{0xFF, "***"}}));
    // A known count: up to the zero byte or the count, whichever comes first.
    EXPECT_EQ(DecodeExact(text), (Fields{{0xFF, text}}));
    EXPECT_EQ(DecodeExact(text + '\0' + "tail"), (Fields{{0xFF, text}}));
    EXPECT_EQ(DecodeExact("***"), (Fields{{0xFF, "***"}}));
    EXPECT_EQ(DecodeExact(std::string(300, '*'), 300), (Fields{{0xFF, std::string(300, '*')}}));
}

TEST(DecodeClipMessage, InputsShorterThanThreeBytesAreNoErrorText) {
    // The bytes beyond the count read as zero, so "*" and "**" are rejected messages.
    EXPECT_EQ(DecodeExact("*"), (Fields{{0xFF, kBadFormat + "*"}}));
    EXPECT_EQ(DecodeExact("**"), (Fields{{0xFF, kBadFormat + "**"}}));
    EXPECT_EQ(DecodeExact("**x"), (Fields{{0xFF, kBadFormat + "**x"}}));
}

TEST(DecodeClipMessage, AcceptsLengthsFrom10To253) {
    for (const std::size_t length : {10u, 11u, 200u, 252u}) {
        const std::string message = CallSetup(BodyOf(length));
        EXPECT_EQ(DecodeExact(message), (Fields{{0x02, std::string(length - 2, '5')}})) << length;
    }
    // 253 bytes of body make a 256-byte message: the caller that knows no count hands it whole.
    EXPECT_EQ(DecodeInFrame(CallSetup(BodyOf(253)), 0), (Fields{{0x02, std::string(251, '5')}}));
}

TEST(DecodeClipMessage, RefusesOtherLengthsWhateverTheChecksum) {
    for (const std::size_t length : {0u, 1u, 2u, 9u, 254u, 255u}) {
        std::string good = CallSetup(std::string(length, 'A'));
        std::string bad = good;
        bad.back() = static_cast<char>(bad.back() + 1);
        for (const auto& message : {good, bad}) {
            const auto count =
                static_cast<std::uint16_t>(std::min<std::size_t>(message.size(), 255));
            EXPECT_EQ(DecodeExact(message, count),
                      (Fields{{0xFF, kBadFormat + Printable(message.substr(0, count))}}))
                << length;
        }
    }
}

TEST(DecodeClipMessage, RefusesEveryOtherTypeAsAFormatFault) {
    for (const int type : {0x00, 0x04, 0x7F, 0x81, 0x82, 0xFF}) {
        const std::string message = CallSetup(BodyOf(12), type);
        EXPECT_EQ(DecodeExact(message), (Fields{{0xFF, kBadFormat + Printable(message)}})) << type;
        // A type fault is named before a checksum fault.
        std::string broken = message;
        broken.back() = static_cast<char>(broken.back() ^ 0x01);
        EXPECT_EQ(DecodeExact(broken), (Fields{{0xFF, kBadFormat + Printable(broken)}})) << type;
    }
}

TEST(DecodeClipMessage, RefusesAWrongChecksum) {
    std::string message = CallSetup(Param(0x02, "123") + Param(0x11, Bytes({1})) +
                                    Bytes({0x7F, 0x80, 0xFF, ' ', 'Z'}));
    ASSERT_EQ(message.back(), '\x4D');
    message.back() = '\x4E'; // one too high
    EXPECT_EQ(DecodeExact(message),
              (Fields{{0xFF, kBadChecksum + Bytes({0x80, '_', '_', '_', '1', '2', '3', '_', '_',
                                                   '_', 0x7F, 0x80, 0xFF, ' ', 'Z', 'N'})}}));
    // The sum covers the type, the length, every body byte and the checksum byte.
    const std::string good = CallSetup(BodyOf(12));
    for (std::size_t i = 2; i < good.size(); ++i) {
        std::string broken = good;
        broken[i] = static_cast<char>(broken[i] + 0x10);
        EXPECT_EQ(DecodeExact(broken), (Fields{{0xFF, kBadChecksum + Printable(broken)}})) << i;
    }
}

TEST(DecodeClipMessage, PrintableCopyOfTheRejectedExample) {
    const std::string input = Bytes({0x04, 0x03, 0x00, 0x41, 0x00});
    EXPECT_EQ(DecodeExact(input, 5), (Fields{{0xFF, kBadFormat + "___A"}}));
    EXPECT_EQ(DecodeInFrame(input, 0), (Fields{{0xFF, kBadFormat + "___A"}}));
}

TEST(DecodeClipMessage, PrintableCopyEdges) {
    // Zero bytes only: the copy is empty and the text ends right after the line break.
    EXPECT_EQ(DecodeInFrame("", 0), (Fields{{0xFF, kBadFormat}}));
    EXPECT_EQ(DecodeExact(std::string(7, '\0')), (Fields{{0xFF, kBadFormat}}));
    // Control bytes become "_", everything from 0x20 up (0x7F and 0xFF too) stays.
    EXPECT_EQ(DecodeExact(Bytes({0x01, 0x1F, 0x20, 0x7F, 0x98, 0xFF, 0x00, 0x0A})),
              (Fields{{0xFF, kBadFormat + Bytes({'_', '_', 0x20, 0x7F, 0x98, 0xFF, '_', '_'})}}));
    // The count bounds the copy; without a count it covers the first 255 bytes.
    const std::string ones(400, '1');
    EXPECT_EQ(DecodeExact(ones, 3), (Fields{{0xFF, kBadFormat + "111"}}));
    EXPECT_EQ(DecodeInFrame(ones, 0), (Fields{{0xFF, kBadFormat + std::string(255, '1')}}));
    // A count above 255 is never passed, but the copy still stops at 255 bytes.
    EXPECT_EQ(DecodeExact(ones, 400), (Fields{{0xFF, kBadFormat + std::string(255, '1')}}));
    EXPECT_EQ(DecodeInFrame(ones, 65535), (Fields{{0xFF, kBadFormat + std::string(255, '1')}}));
}

TEST(DecodeClipMessage, AFirstParameterThatDoesNotFitGivesNoEntry) {
    // Body of 10: a parameter claiming 9 value bytes needs 11.
    const std::string message = CallSetup(Bytes({0x02, 9}) + std::string(8, '7'));
    const CClipFieldArray& fields =
        DecodeClipMessage(message.data(), static_cast<std::uint16_t>(message.size()));
    EXPECT_EQ(fields.GetSize(), 0u);
    EXPECT_FALSE(fields.IsFailedDecode());
    // A parameter filling the body exactly is decoded.
    EXPECT_EQ(DecodeExact(CallSetup(Bytes({0x02, 8}) + std::string(8, '7'))),
              (Fields{{0x02, std::string(8, '7')}}));
}

TEST(DecodeClipMessage, LeftOverBytesEndTheWalkSilently) {
    const std::string first = Param(0x02, "12345678");
    // A single spare byte.
    EXPECT_EQ(DecodeExact(CallSetup(first + "\x03")), (Fields{{0x02, "12345678"}}));
    // Two left-over bytes make a parameter of length 0 that fits.
    EXPECT_EQ(DecodeExact(CallSetup(first + Bytes({0x03, 0x00}))),
              (Fields{{0x02, "12345678"}, {0x03, ""}}));
    // A last parameter whose length runs past the body.
    EXPECT_EQ(DecodeExact(CallSetup(first + Bytes({0x03, 0x05}) + "123")),
              (Fields{{0x02, "12345678"}}));
    // Bytes after the checksum are not part of the message.
    EXPECT_EQ(DecodeExact(CallSetup(first + "\x03") + Param(0x03, "999")),
              (Fields{{0x02, "12345678"}}));
}

TEST(DecodeClipMessage, ZeroLengthParametersMakeEntries) {
    EXPECT_EQ(DecodeExact(CallSetup(Param(0x02, "") + Param(0x07, "") + Param(0x03, "123456"))),
              (Fields{{0x02, ""}, {0x07, ""}, {0x03, "123456"}}));
    // The most entries a message can make: 126 parameters of two bytes in a 253-byte body.
    std::string body;
    for (int i = 0; i < 126; ++i) {
        body += Param(0x02, "");
    }
    body += "\x02";
    const Fields fields = DecodeInFrame(CallSetup(body), 0);
    EXPECT_EQ(fields.size(), 126u);
    EXPECT_EQ(fields, Fields(126, Entry{0x02, ""}));
}

TEST(DecodeClipMessage, ATextEndsBeforeAZeroByte) {
    EXPECT_EQ(DecodeExact(CallSetup(Param(0x02, std::string("123\0"
                                                            "456",
                                                            7)) +
                                    Param(0x03, std::string("\0"
                                                            "99",
                                                            3)))),
              (Fields{{0x02, "123"}, {0x03, ""}}));
    // A date whose characters hold a zero byte.
    EXPECT_EQ(DecodeExact(CallSetup(Param(0x01, std::string("0102\0"
                                                            "530",
                                                            8))),
                          CFixedYearClock(2024)),
              (Fields{{0x01, "02.01.2024 "}}));
}

// Texts are searched and copied a word at a time: every length up to past two words, with no
// zero, and a zero at each place, gives the characters before the first zero. (A silent
// parameter in front makes every body long enough.)
TEST(DecodeClipMessage, ATextOfAnyLengthEndsAtItsFirstZeroByte) {
    const std::string silent = Param(0xE0, std::string(10, '\0'));
    for (std::size_t length = 0; length <= 40; ++length) {
        std::string value;
        for (std::size_t i = 0; i < length; ++i) {
            value += static_cast<char>('A' + i % 26);
        }
        ASSERT_EQ(DecodeExact(CallSetup(silent + Param(0x02, value) + Param(0x07, "x"))),
                  (Fields{{0xE0, ""}, {0x02, value}, {0x07, "x"}}))
            << length;
        for (std::size_t zero = 0; zero < length; ++zero) {
            std::string cut = value;
            cut[zero] = '\0';
            if (zero + 1 < length) {
                cut[length - 1] = '\0'; // a second zero further on changes nothing
            }
            ASSERT_EQ(DecodeExact(CallSetup(silent + Param(0x02, cut))),
                      (Fields{{0xE0, ""}, {0x02, value.substr(0, zero)}}))
                << length << " characters, zero at " << zero;
        }
    }
}

TEST(DecodeClipMessage, AnErrorInOneParameterDoesNotStopTheWalk) {
    const Fields fields = DecodeExact(
        CallSetup(Param(0x04, "A") + Param(0x20, "12") + Param(0x01, "0102") + Param(0x02, "777")));
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0].text.substr(0, 20), Cp("*** Параметр ID=04h "_cp));
    EXPECT_EQ(fields[1].text.substr(0, 40), Cp("*** Декодирование параметра с ID=20h не "_cp));
    EXPECT_EQ(fields[2].text.substr(0, 20), Cp("*** Параметр ID=01h "_cp));
    EXPECT_EQ(fields[3], (Entry{0x02, "777"}));
}

TEST(DecodeClipMessage, AnOnlyParameterWithIdentifierFFLooksLikeAFailedDecode) {
    const std::string message = CallSetup(Param(0xFF, "12345678"));
    const CClipFieldArray& fields =
        DecodeClipMessage(message.data(), static_cast<std::uint16_t>(message.size()));
    ASSERT_EQ(fields.GetSize(), 1u);
    EXPECT_EQ(fields[0].id, 0xFF);
    EXPECT_EQ(fields[0].text.substr(0, 40), Cp("*** Декодирование параметра с ID=FFh не "_cp));
    EXPECT_TRUE(fields.IsFailedDecode());
}

TEST(DecodeClipMessage, TwoCallsInARow) {
    const std::string one = CallSetup(Param(0x02, "111") + Param(0x03, "222") + Param(0x10, "3"));
    const std::string two = CallSetup(Param(0x1A, "4444444444"));
    const CClipFieldArray& first =
        DecodeClipMessage(one.data(), static_cast<std::uint16_t>(one.size()));
    EXPECT_EQ(first.GetSize(), 3u);
    const CClipFieldArray& second =
        DecodeClipMessage(two.data(), static_cast<std::uint16_t>(two.size()));
    EXPECT_EQ(&first, &second); // the one list of the process
    EXPECT_EQ(Entries(second), (Fields{{0x1A, "4444444444"}}));
    // A rejected message after a good one, and a good one after a rejected one.
    EXPECT_TRUE(DecodeClipMessage("\x80", 1).IsFailedDecode());
    EXPECT_EQ(Entries(DecodeClipMessage(two.data(), static_cast<std::uint16_t>(two.size()))),
              (Fields{{0x1A, "4444444444"}}));
}

TEST(DecodeClipMessage, BytesAtOrBeyondAKnownCountReadAsZero) {
    // A message cut short: the missing bytes count as zero, as in a received frame.
    const std::string message = CallSetup(Param(0x02, "12345") + Param(0x03, "9876"));
    for (std::uint16_t count = 1; count < message.size(); ++count) {
        const std::string frame = message.substr(0, count);
        EXPECT_EQ(DecodeExact(frame, count), DecodeInFrame(frame, 0)) << count;
    }
    // A checksum that would be read beyond the count is not read: the cut message, whose
    // missing checksum counts as zero, fails the check.
    EXPECT_EQ(DecodeExact(message, static_cast<std::uint16_t>(message.size() - 1)),
              (Fields{{0xFF, kBadChecksum + Printable(message.substr(0, message.size() - 1))}}));
    // When the bytes beyond the count are zero in the message itself, the result is the same
    // as for the whole message.
    const std::string zeroTail = CallSetup(Param(0x02, "12") + Param(0x03, std::string(8, '\0')));
    ASSERT_EQ(zeroTail.back(), '\0');
    const auto cut = static_cast<std::uint16_t>(zeroTail.size() - 7);
    EXPECT_EQ(DecodeExact(zeroTail, cut), DecodeExact(zeroTail));
    EXPECT_EQ(DecodeExact(zeroTail), (Fields{{0x02, "12"}, {0x03, ""}}));
}

} // namespace
