// Until the settings store is built, the command line works on an empty profile.
#include "cli/UserProfile.h"

std::unique_ptr<CProfile> OpenUserProfile() { return std::make_unique<CMemoryProfile>(); }
