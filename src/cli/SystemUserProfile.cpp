// The command line opens the system's own store of the desktop program's settings: the INI file
// that its QSettings keeps (POSIX), or the registry (Windows), without Qt.
#include "cli/UserProfile.h"

#include "platform/SystemProfile.h"

namespace {

constexpr const char* kProgramName = "ringtrace";

} // namespace

std::unique_ptr<CProfile> OpenUserProfile() {
    return OpenSystemProfile(kProgramName);
}
