/*
 * Asks Windows for the host name and for the UTC offset at a given local time. On failure the
 * answers are "localhost" and 0, which look like real ones to the caller.
 */
#include "platform/LocalHost.h"

#include "platform/win32/WideText.h"

std::string HostName() {
    wchar_t name[256] = {};
    DWORD size = 256;
    if (::GetComputerNameExW(ComputerNameDnsHostname, name, &size) == 0 || size == 0) {
        return "localhost";
    }
    return WideToUtf8(std::wstring(name, size));
}

int UtcOffsetMinutes(const CLocalTime& at) {
    SYSTEMTIME local{};
    local.wYear = at.wYear;
    local.wMonth = at.wMonth;
    local.wDay = at.wDay;
    local.wHour = at.wHour;
    local.wMinute = at.wMinute;
    local.wSecond = at.wSecond;
    SYSTEMTIME utc{};
    FILETIME localFile{};
    FILETIME utcFile{};
    // The null zone means the system's current one, with its daylight rule applied to the given
    // date. One hour ahead of UTC is 36'000'000'000 ticks, so the result is 60.
    if (::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) == 0 ||
        ::SystemTimeToFileTime(&local, &localFile) == 0 ||
        ::SystemTimeToFileTime(&utc, &utcFile) == 0) {
        return 0;
    }
    const auto ticks = [](const FILETIME& t) {
        return static_cast<long long>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                      t.dwLowDateTime);
    };
    // File times count 100-nanosecond ticks.
    return static_cast<int>((ticks(localFile) - ticks(utcFile)) / 600'000'000LL);
}
