// The timing rules of one read from the serial line, in milliseconds, as the Win32 read
// time-outs put them:
//   interval    the read ends when this long passes after a byte without a further byte;
//               the wait for the first byte is not limited by it (0: no interval rule);
//   multiplier  and constant: the read ends multiplier * (bytes asked) + constant after it
//               began (both 0: no total limit).
// A read also ends as soon as every byte asked for is in.
#pragma once

#include <cstdint>

struct CReadTimeouts {
    std::uint32_t interval = 0;
    std::uint32_t multiplier = 0;
    std::uint32_t constant = 0;

    friend bool operator==(const CReadTimeouts&, const CReadTimeouts&) = default;
};
