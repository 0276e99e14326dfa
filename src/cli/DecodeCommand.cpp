// ringtrace-cli decode: one caller-ID message (or an error text) through the decoder, its
// fields printed as JSON. The bytes lie at the start of a zero-filled 512-byte buffer, as a
// received frame does.
#include "cli/CliErrors.h"
#include "cli/Commands.h"
#include "cli/HexText.h"
#include "cli/JsonText.h"
#include "decoder/DecodeClipMessage.h"
#include "platform/CClock.h"
#include "platform/Cp1251.h"

#include <array>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kFrameSize = 512;
// Counts above this are never handed to the decoder: no frame or log record is longer.
constexpr long long kMaxCount = 255;

struct CDecodeArguments {
    std::vector<std::string> hex;
    std::string text;
    long long count = 0;
    long long year = 0;
    CLI::Option* hexOption = nullptr;
    CLI::Option* textOption = nullptr;
    CLI::Option* countOption = nullptr;
    CLI::Option* yearOption = nullptr;
};

// The message bytes from hex digits; blanks between them are allowed, one argument or several.
std::vector<std::uint8_t> ParseHexArguments(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) {
        text += part + ' ';
    }
    const CHexBytes hex = ParseHex(text, " \t");
    if (hex.notHex) {
        throw CUsageError("HEX holds a character that is not a hex digit: '" +
                          std::string(1, *hex.notHex) + "'");
    }
    if (hex.digits % 2 != 0) {
        throw CUsageError("HEX has an odd number of hex digits (" + std::to_string(hex.digits) +
                          ")");
    }
    if (hex.bytes.size() > kFrameSize) {
        throw CUsageError("HEX holds " + std::to_string(hex.bytes.size()) +
                          " bytes; at most 512 fit in a frame");
    }
    return hex.bytes;
}

int RunDecode(const CDecodeArguments& args) {
    const bool hasHex = args.hexOption->count() > 0;
    const bool hasText = args.textOption->count() > 0;
    if (hasHex == hasText) {
        throw CUsageError("decode takes either HEX or --text");
    }
    if (args.countOption->count() > 0 && (args.count < 0 || args.count > kMaxCount)) {
        throw CUsageError("--count must be from 0 to 255, not " + std::to_string(args.count));
    }
    if (args.yearOption->count() > 0 && (args.year < 0 || args.year > 65535)) {
        throw CUsageError("--year must be from 0 to 65535, not " + std::to_string(args.year));
    }

    std::array<std::uint8_t, kFrameSize> frame{};
    std::size_t given = 0;
    if (hasHex) {
        const std::vector<std::uint8_t> bytes = ParseHexArguments(args.hex);
        std::copy(bytes.begin(), bytes.end(), frame.begin());
        given = bytes.size();
    } else {
        // An error text is zero-terminated, so its zero must fit in the frame too.
        const std::string text = Utf8ToCp1251(args.text);
        if (text.size() >= kFrameSize) {
            throw CUsageError("--text takes at most 511 bytes in cp1251, not " +
                              std::to_string(text.size()));
        }
        std::copy(text.begin(), text.end(), frame.begin());
    }

    // By default a message's count is the number of bytes given, when a frame can hold that
    // many, and an error text's count is 0: it ends at its zero.
    std::uint16_t count = hasHex && given <= kMaxCount ? static_cast<std::uint16_t>(given) : 0;
    if (args.countOption->count() > 0) {
        count = static_cast<std::uint16_t>(args.count);
    }

    const CClock& system = CClock::System();
    const CFixedYearClock fixedYear(static_cast<std::uint16_t>(args.year), system);
    const CClock& clock =
        args.yearOption->count() > 0 ? static_cast<const CClock&>(fixedYear) : system;
    std::cout << FieldsToJson(DecodeClipMessage(frame.data(), count, clock)).dump() << '\n';
    return 0;
}

} // namespace

void AddDecodeCommand(CLI::App& app, int& exitCode) {
    auto args = std::make_shared<CDecodeArguments>();
    auto* cmd =
        app.add_subcommand("decode", "Decode one caller-ID message and print its fields as JSON");
    cmd->footer(
        "Prints [{\"id\": 1, \"text\": \"...\", \"text_hex\": \"...\"}, ...]: the fields in "
        "message order, each text in UTF-8 and text_hex its exact cp1251 bytes. A rejected "
        "message or an error text gives one field with id 255. The bytes lie at the start of a "
        "zero-filled 512-byte buffer, as a received frame does.\n"
        "Examples:\n"
        "  ringtrace-cli decode --year 2024 800A01083031303231353330E1\n"
        "  ringtrace-cli decode --text \"*** line fault\"");
    args->hexOption =
        cmd->add_option(
               "HEX", args->hex,
               "The message bytes in hex (blanks allowed), at most 512 bytes: type, length, "
               "parameters, checksum")
            ->type_name("HEX");
    args->textOption =
        cmd->add_option("--text", args->text,
                        "Decode this error text (\"*** ...\", UTF-8) instead of message bytes")
            ->type_name("TEXT");
    args->countOption = cmd->add_option("--count", args->count,
                                        "The byte count handed to the decoder, 0 to 255 (0: not "
                                        "known). Default: the number of "
                                        "bytes given when at most 255, else 0; 0 for --text")
                            ->type_name("N");
    args->yearOption =
        cmd->add_option("--year", args->year,
                        "The year that date decoding takes from the clock (default: this year)")
            ->type_name("YYYY");
    args->textOption->excludes(args->hexOption);
    cmd->callback([args, &exitCode] { exitCode = RunDecode(*args); });
}
