// The two FSK caller-ID signals a line may carry, and their names in port names and options.
#pragma once

#include <optional>
#include <string_view>

enum class EFskStandard {
    V23,     // ITU-T V.23 channel 1: mark 1300 Hz, space 2100 Hz (the ETSI lines, the default)
    Bell202, // Bell 202: mark 1200 Hz, space 2200 Hz (North American lines)
};

// "v23" or "bell202"; nullopt for any other text.
std::optional<EFskStandard> FskStandardNamed(std::string_view name);
const char* FskStandardName(EFskStandard standard);
