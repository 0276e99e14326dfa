/*
 * Splits a sound device's name into its kind, its path or source and its FSK standard, and builds
 * the name again from those parts.
 */
#include "audio/AudioDeviceName.h"

namespace {

constexpr std::string_view kRecordingPrefix = "wav:";
constexpr std::string_view kCapturePrefix = "audio:";
constexpr std::string_view kStandardOption = "?standard=";

} // namespace

bool IsAudioDeviceName(const std::string& name) {
    return name.starts_with(kRecordingPrefix) || name.starts_with(kCapturePrefix);
}

std::optional<CAudioDeviceName> CAudioDeviceName::Parse(const std::string& name) {
    if (!IsAudioDeviceName(name)) {
        return std::nullopt;
    }
    CAudioDeviceName parsed;
    const bool capture = name.starts_with(kCapturePrefix);
    parsed.kind = capture ? EKind::Capture : EKind::Recording;
    std::string rest = name.substr(capture ? kCapturePrefix.size() : kRecordingPrefix.size());
    // A path may hold '?' itself: only the last "?standard=" is the option.
    if (const auto at = rest.rfind(kStandardOption); at != std::string::npos) {
        const auto standard =
            FskStandardNamed(std::string_view(rest).substr(at + kStandardOption.size()));
        if (standard) {
            parsed.standard = *standard;
        } else {
            // An unknown standard leaves V23 in place and marks the name invalid; the option is
            // still cut off below.
            parsed.valid = false;
        }
        rest.resize(at);
    }
    if (capture) {
        parsed.source = rest; // the server judges its own names
        return parsed;
    }
    parsed.path = rest;
    // A recording needs a path, so "wav:" alone is invalid, while "audio:" with an empty source
    // stays valid.
    parsed.valid = parsed.valid && !parsed.path.empty();
    return parsed;
}

std::string CAudioDeviceName::Text() const {
    std::string text = kind == EKind::Capture ? std::string(kCapturePrefix) + source
                                              : std::string(kRecordingPrefix) + path;
    // V.23 is the default and is left out, so a name that spelled it out comes back shorter. The
    // valid flag leaves no trace in the text.
    if (standard != EFskStandard::V23) {
        text += std::string(kStandardOption) + FskStandardName(standard);
    }
    return text;
}
