#include "platform/CClock.h"

#include <windows.h>

namespace {

// The local time of day as the system keeps it (GetLocalTime, as the original read it).
class CSystemClock : public CClock {
public:
    CLocalTime Now() const override {
        SYSTEMTIME local{};
        ::GetLocalTime(&local);
        CLocalTime t;
        t.wYear = local.wYear;
        t.wMonth = local.wMonth;
        t.wDay = local.wDay;
        t.wHour = local.wHour;
        t.wMinute = local.wMinute;
        t.wSecond = local.wSecond;
        return t;
    }
};

} // namespace

const CClock& CClock::System() {
    static const CSystemClock clock;
    return clock;
}
