/*
 * Asks the system for the machine's name, with a fallback, and for local time's offset from UTC at
 * a given moment.
 */
#include "platform/LocalHost.h"

#include <ctime>
#include <limits.h>
#include <unistd.h>

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

int UtcOffsetMinutes(const CLocalTime& at) {
    std::tm local{};
    local.tm_year = at.wYear - 1900;
    local.tm_mon = at.wMonth - 1;
    local.tm_mday = at.wDay;
    local.tm_hour = at.wHour;
    local.tm_min = at.wMinute;
    local.tm_sec = at.wSecond;
    // -1 makes mktime work out from the zone's rules whether daylight time applies then.
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    std::tm back{};
    if (t == static_cast<std::time_t>(-1) || ::localtime_r(&t, &back) == nullptr) {
        return 0;
    }
    // Seconds east of UTC: 19800 gives 330, -18000 gives -300.
    return static_cast<int>(back.tm_gmtoff / 60);
}
