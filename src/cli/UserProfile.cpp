// The command line opens the store of the desktop program, which is named after its executable.
#include "cli/UserProfile.h"

#include "settings/CSettingsStore.h"

namespace {

constexpr const char* kProgramName = "ringtrace";

} // namespace

std::unique_ptr<CProfile> OpenUserProfile() {
    return std::make_unique<CSettingsStore>(kProgramName);
}
