// The device names that stand for sound instead of a serial node, as the "Ports" table and
// --device hold them:
//
//   wav:PATH                     a recording (any rate, the first channel), played in real time
//   wav:PATH?standard=bell202    the same, carrying Bell 202 instead of V.23
//   audio:                       the sound server's default source, captured live
//   audio:NAME                   the sound server's source NAME (PulseAudio or PipeWire)
//   audio:NAME?standard=bell202  either, carrying Bell 202
//
// Any other text is a serial device node.
#pragma once

#include "audio/FskStandard.h"

#include <optional>
#include <string>

struct CAudioDeviceName {
    enum class EKind { Recording, Capture };
    EKind kind = EKind::Recording;
    std::string path;   // the recording's file
    std::string source; // the source captured, "" for the default one
    EFskStandard standard = EFskStandard::V23;

    // The parts of name, or nullopt when it names no sound device. A known prefix with a bad
    // option is a sound device all the same, with valid false.
    static std::optional<CAudioDeviceName> Parse(const std::string& name);
    bool valid = true;

    // The name again, as Parse reads it.
    std::string Text() const;
};

// True when name begins as a sound device's name does.
bool IsAudioDeviceName(const std::string& name);
