/*
 * Gives the system's local time as calendar fields, through one clock object shared by all
 * callers.
 */
#include "platform/CClock.h"

#include <ctime>

namespace {

// The local time of day as the system keeps it.
class CSystemClock : public CClock {
public:
    CLocalTime Now() const override {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        CLocalTime t;
        // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
        t.wYear = static_cast<std::uint16_t>(local.tm_year + 1900);
        t.wMonth = static_cast<std::uint16_t>(local.tm_mon + 1);
        t.wDay = static_cast<std::uint16_t>(local.tm_mday);
        t.wHour = static_cast<std::uint16_t>(local.tm_hour);
        t.wMinute = static_cast<std::uint16_t>(local.tm_min);
        t.wSecond = static_cast<std::uint16_t>(local.tm_sec);
        return t;
    }
};

} // namespace

const CClock& CClock::System() {
    // Made on the first call, which C++ keeps thread-safe.
    static const CSystemClock clock;
    return clock;
}
