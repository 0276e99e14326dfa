// One receive buffer of the line: the bytes of one accepted message, handed from the receiver
// thread to the window (or the command line) by address. Two exist, owned by the receiver.
#pragma once

#include <cstddef>
#include <cstdint>

struct CFrameSlot {
    static constexpr std::size_t DATA_SIZE = 512;

    std::uint32_t count = 0;           // message bytes in data; 1 to 255 in a posted slot
    std::uint8_t data[DATA_SIZE] = {}; // the bytes from the first received one; zero behind count
};

static_assert(offsetof(CFrameSlot, data) == 4 && sizeof(CFrameSlot) == 516,
              "the message bytes follow the 32-bit count directly");
