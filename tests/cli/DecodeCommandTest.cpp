// ringtrace-cli decode end to end: the binary is run and its JSON parsed, so that the output
// contract (ids, UTF-8 texts, exact cp1251 bytes in text_hex) and the exit statuses hold.
#include "cli/CCliProcess.h"
#include "decoder/DecoderTestSupport.h"
#include "platform/Cp1251.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

// Upper-case hex of cp1251 bytes, for the expected text_hex.
std::string Hex(std::string_view bytes) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0x0F];
    }
    return hex;
}

// A call-setup message in hex with its checksum, from the body in hex.
std::string Message(const std::string& bodyHex) {
    std::string body;
    for (std::size_t i = 0; i < bodyHex.size(); i += 2) {
        body += static_cast<char>(std::stoi(bodyHex.substr(i, 2), nullptr, 16));
    }
    return Hex(decoder_test::CallSetup(body));
}

nlohmann::json Field(int id, std::string_view cp1251Text) {
    return {{"id", id}, {"text", Cp1251ToUtf8(cp1251Text)}, {"text_hex", Hex(cp1251Text)}};
}

nlohmann::json DecodeOk(const std::vector<std::string>& args) {
    const CCliRun run = RunCli(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.back(), '\n');
    return nlohmann::json::parse(run.out);
}

TEST(DecodeCommand, PrintsEveryFieldWithItsUtf8TextAndCp1251Bytes) {
    // Date 01021530, number 4951234567, name ИВАНОВ (cp1251 C8 C2 C0 CD CE C2), octet 0x91.
    const std::string message = Message("01083031303231353330"
                                        "020A34393531323334353637"
                                        "0706C8C2C0CDCEC2"
                                        "170191");
    const nlohmann::json want = nlohmann::json::array({
        Field(1, "02.01.2024 15:30"),
        Field(2, "4951234567"),
        Field(7, "ИВАНОВ"_cp),
        Field(23, "Формат номера вызывающего абонента:\n"
                  "Тип номера    : местный номер\r\n"
                  "План нумерации: частный (PNP)\r\n"
                  "Подлинность   : предоставлен клиентом, не проверялся\r\n"
                  "Номер неполный\r\n"_cp),
    });
    EXPECT_EQ(DecodeOk({"decode", "--year", "2024", message}), want);
    EXPECT_EQ(want[2]["text_hex"], "C8C2C0CDCEC2");
    // Blanks between the digits and lower-case digits are the same message.
    std::string spaced;
    for (std::size_t i = 0; i < message.size(); i += 2) {
        spaced += message.substr(i, 2) + " ";
    }
    EXPECT_EQ(DecodeOk({"decode", "--year", "2024", spaced}), want);
}

TEST(DecodeCommand, TheYearComesFromTheClockUnlessFixed) {
    const std::string message = Message("01083031303231353330");
    EXPECT_EQ(DecodeOk({"decode", "--year", "1999", message}),
              nlohmann::json::array({Field(1, "02.01.1999 15:30")}));
    const std::string text = DecodeOk({"decode", message})[0]["text"];
    EXPECT_EQ(text.substr(0, 6), "02.01.");
    EXPECT_EQ(text.substr(10), " 15:30");
}

TEST(DecodeCommand, RejectedMessagesAndErrorTexts) {
    EXPECT_EQ(DecodeOk({"decode", "0403004100"}),
              nlohmann::json::array(
                  {Field(255, "*** Сообщение имеет неправильный формат; пропущено:\r\n___A"_cp)}));
    EXPECT_EQ(DecodeOk({"decode", "--text", "*** Ошибка приёма"}),
              nlohmann::json::array({Field(255, "*** Ошибка приёма"_cp)}));
    // A first parameter that does not fit: no field at all.
    EXPECT_EQ(DecodeOk({"decode", Message("0209" + std::string(16, '3'))}),
              nlohmann::json::array());
}

TEST(DecodeCommand, CountBoundsTheBytesTheDecoderSees) {
    // Only the first two bytes are handed: the rest reads as zero.
    EXPECT_EQ(DecodeOk({"decode", "--count", "2", "41424344"}),
              nlohmann::json::array(
                  {Field(255, "*** Сообщение имеет неправильный формат; пропущено:\r\nAB"_cp)}));
    // More than 255 bytes: the count is not known and the copy shows the first 255 bytes.
    EXPECT_EQ(DecodeOk({"decode", std::string(600, '4') + "00"}),
              nlohmann::json::array({Field(255, std::string("*** Сообщение имеет неправильный "
                                                            "формат; пропущено:\r\n"_cp) +
                                                    std::string(255, 'D'))}));
    // The longest message, 256 bytes, decodes with the count not known.
    EXPECT_EQ(DecodeOk({"decode", Message("02FB" + std::string(502, '3'))}),
              nlohmann::json::array({Field(2, std::string(251, '3'))}));
}

TEST(DecodeCommand, BadArgumentsGiveOneLineAndStatus2) {
    const std::vector<std::vector<std::string>> cases = {
        {"decode", "123"},                  // odd number of digits
        {"decode", "12zz"},                 // not hex
        {"decode", "0x80"},                 // not hex either
        {"decode", std::string(1026, '0')}, // 513 bytes
        {"decode", "--count", "256", "00"}, // count above 255
        {"decode", "--count", "-1", "00"},
        {"decode", "--count", "many", "00"},
        {"decode", "--count"}, // value missing
        {"decode", "--year", "70000", "00"},
        {"decode", "--unknown", "00"},               // unknown option
        {"decode"},                                  // nothing to decode
        {"decode", "00", "--text", "*** x"},         // both forms
        {"decode", "--text", std::string(512, '*')}, // no room for its zero
        {},                                          // no command
    };
    for (const auto& args : cases) {
        const CCliRun run = RunCli(args);
        const std::string shown = args.empty() ? "" : args.back().substr(0, 20);
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        ASSERT_FALSE(run.err.empty()) << shown;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(run.err.rfind("ringtrace-cli: ", 0), 0u) << run.err;
    }
}

TEST(DecodeCommand, HelpDocumentsTheCommandAndItsOptions) {
    const CCliRun top = RunCli({"--help"});
    EXPECT_EQ(top.status, 0);
    EXPECT_NE(top.out.find("decode"), std::string::npos);
    const CCliRun help = RunCli({"decode", "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"HEX", "--text", "--count", "--year", "text_hex"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
}

} // namespace
