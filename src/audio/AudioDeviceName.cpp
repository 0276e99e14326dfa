#include "audio/AudioDeviceName.h"

namespace {

constexpr std::string_view kRecordingPrefix = "wav:";
constexpr std::string_view kStandardOption = "?standard=";

} // namespace

bool IsAudioDeviceName(const std::string& name) {
    return name.starts_with(kRecordingPrefix);
}

std::optional<CAudioDeviceName> CAudioDeviceName::Parse(const std::string& name) {
    if (!IsAudioDeviceName(name)) {
        return std::nullopt;
    }
    CAudioDeviceName parsed;
    std::string rest = name.substr(kRecordingPrefix.size());
    // A path may hold '?' itself: only the last "?standard=" is the option.
    if (const auto at = rest.rfind(kStandardOption); at != std::string::npos) {
        const auto standard =
            FskStandardNamed(std::string_view(rest).substr(at + kStandardOption.size()));
        if (standard) {
            parsed.standard = *standard;
        } else {
            parsed.valid = false;
        }
        rest.resize(at);
    }
    parsed.path = rest;
    parsed.valid = parsed.valid && !parsed.path.empty();
    return parsed;
}

std::string CAudioDeviceName::Text() const {
    std::string text = std::string(kRecordingPrefix) + path;
    if (standard != EFskStandard::V23) {
        text += std::string(kStandardOption) + FskStandardName(standard);
    }
    return text;
}
