#include "platform/SystemProfile.h"

#include "platform/CIniFileProfile.h"

#include <cstdlib>

namespace {

// The folder of per-user configuration files, as QStandardPaths (GenericConfigLocation) and the
// XDG base directory rules name it: $XDG_CONFIG_HOME, else ~/.config.
std::string ConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && *xdg != '\0') {
        return xdg;
    }
    std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    while (home.size() > 1 && home.back() == '/') {
        home.pop_back();
    }
    return (home.empty() || home == "/" ? "" : home) + "/.config";
}

} // namespace

std::unique_ptr<CProfile> OpenSystemProfile(const std::string& applicationName) {
    return std::make_unique<CIniFileProfile>(ConfigFolder() + '/' + applicationName + '/' +
                                             applicationName + ".ini");
}
