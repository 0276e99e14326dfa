#include "platform/CSerialDevice.h"

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Majors of the Unix98 pseudo-terminal slaves (/dev/pts/N).
constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kLastPtySlaveMajor = 143;

std::string FirstLineOf(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

bool SerialDeviceExists(const std::string& devicePath) {
    struct stat st {};
    if (devicePath.empty() || ::stat(devicePath.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
        return false;
    }
    const unsigned majorNumber = major(st.st_rdev);
    if (majorNumber >= kFirstPtySlaveMajor && majorNumber <= kLastPtySlaveMajor) {
        return true;
    }
    // Real ttys have a device behind them in sysfs; virtual consoles, /dev/tty and ptmx do not.
    const std::string node =
        "/sys/dev/char/" + std::to_string(majorNumber) + ":" + std::to_string(minor(st.st_rdev));
    char subsystem[256] = {};
    const ssize_t n = ::readlink((node + "/subsystem").c_str(), subsystem, sizeof subsystem - 1);
    if (n <= 0 || !std::string_view(subsystem, static_cast<std::size_t>(n)).ends_with("/tty") ||
        ::access((node + "/device").c_str(), F_OK) != 0) {
        return false;
    }
    // A serial-core port tells its UART type; 0 means no UART answers behind the node.
    if (FirstLineOf(node + "/type") == "0") {
        return false;
    }
    // The system console is not offered as a line.
    return FirstLineOf(node + "/console") != "Y";
}
