// Fuzz target of the settings file's reader and editor (the INI dialect of QSettings). The
// input is a file as a user may have left it; its first bytes pick an entry and a value. Every
// read gives text or nothing; an edit either reads back as asked with every other entry as it
// was, or is refused with the text unchanged; removing what was set leaves no value.
#include "platform/CIniDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

constexpr const char* kSections[] = {"Settings", "Ports", "Mqtt", "General", "", "a/b"};
constexpr const char* kEntries[] = {"COM port", "Log file", "COM5", "Url", "k", "x/y"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const std::string section = kSections[data[0] % std::size(kSections)];
    const std::string entry = kEntries[data[1] % std::size(kEntries)];
    const std::size_t valueLength = std::min<std::size_t>(data[2] % 24, size - 3);
    // The value is UTF-8 text here: other bytes are stored as U+FFFD by design.
    std::string value;
    for (std::size_t i = 0; i < valueLength; ++i) {
        const auto byte = static_cast<char>(data[3 + i] & 0x7F);
        value += byte;
    }
    const std::string text(reinterpret_cast<const char*>(data) + 3 + valueLength,
                           size - 3 - valueLength);

    CIniDocument document(text);
    const auto before = document.Value(section, entry);
    const auto other = document.Value("Settings", "COM port");
    if (document.SetValue(section, entry, value)) {
        Require(document.Value(section, entry) == value);
        Require(CIniDocument(document.Text()).Value(section, entry) == value);
        if (section + '/' + entry != "Settings/COM port") {
            Require(document.Value("Settings", "COM port") == other);
        }
        if (document.Remove(section, entry)) {
            Require(!document.Value(section, entry).has_value());
        }
    } else {
        Require(document.Text() == text);
        Require(document.Value(section, entry) == before);
    }
    return 0;
}
