/*
 * Turns a port name into a device path: the name's number selects the default device, which the
 * profile's entry for that name overrides.
 */
#include "platform/CPortMap.h"

#include <string_view>

CPortMap::CPortMap(const CProfile& profile) : m_profile(profile) {}

int CPortMap::PortNumber(const std::string& comName) {
    const std::string_view name(comName);
    // At most two digits get through, so n cannot overflow; "COM05" fails here, "COM33" only at
    // the range check below.
    if (name.size() < 4 || name.size() > 5 || !name.starts_with("COM") || name[3] == '0') {
        return 0;
    }
    int n = 0;
    for (const char c : name.substr(3)) {
        if (c < '0' || c > '9') {
            return 0;
        }
        n = n * 10 + (c - '0');
    }
    return n >= kFirstPort && n <= kLastPort ? n : 0;
}

std::string CPortMap::DeviceOf(const std::string& comName) const {
    if (comName.empty()) {
        return {};
    }
    // The default table's device is the fallback, so that an entry present but empty unmaps.
    return m_profile.GetProfileString(kSection, comName, DefaultDevice(PortNumber(comName)));
}
