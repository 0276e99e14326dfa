// One decoded parameter of a caller-ID message: its identifier (0xFF for the decoder's error
// entry) and its cp1251 display text, which never holds a zero character.
#pragma once

#include <cstdint>
#include <string>

struct CClipField {
    std::uint8_t id = 0;
    std::string text;
};
