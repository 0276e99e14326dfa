#include "platform/CSerialDevice.h"

#include "platform/win32/WideText.h"

#include <vector>

// As the original listed its ports: a port exists when the system has a default configuration
// for it (GetDefaultCommConfig). The device namespace's prefix is not part of that name.
bool SerialDeviceExists(const std::string& devicePath) {
    std::string name = devicePath;
    if (name.rfind("\\\\.\\", 0) == 0) {
        name = name.substr(4);
    }
    if (name.empty()) {
        return false;
    }
    COMMCONFIG config{};
    DWORD size = sizeof config;
    std::vector<unsigned char> larger;
    COMMCONFIG* asked = &config;
    if (::GetDefaultCommConfigW(Utf8ToWide(name).c_str(), asked, &size) != 0) {
        return true;
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= sizeof config) {
        return false;
    }
    larger.resize(size);
    asked = reinterpret_cast<COMMCONFIG*>(larger.data());
    return ::GetDefaultCommConfigW(Utf8ToWide(name).c_str(), asked, &size) != 0;
}
