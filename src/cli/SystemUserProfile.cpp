// The command line opens the system's own store of the desktop program's settings, where the
// build has no Qt (Windows: the registry, as the original kept them).
#include "cli/UserProfile.h"

#include "platform/SystemProfile.h"

namespace {

constexpr const char* kProgramName = "ringtrace";

} // namespace

std::unique_ptr<CProfile> OpenUserProfile() {
    return OpenSystemProfile(kProgramName);
}
