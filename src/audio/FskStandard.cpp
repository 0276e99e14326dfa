/*
 * Turns standards into names and back; the match is exact, so "V23" gives nullopt, as does an
 * empty text.
 */
#include "audio/FskStandard.h"

std::optional<EFskStandard> FskStandardNamed(std::string_view name) {
    if (name == "v23") {
        return EFskStandard::V23;
    }
    if (name == "bell202") {
        return EFskStandard::Bell202;
    }
    return std::nullopt;
}

const char* FskStandardName(EFskStandard standard) {
    return standard == EFskStandard::Bell202 ? "bell202" : "v23";
}
