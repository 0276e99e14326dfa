// The per-user settings store that the desktop program reads ("Settings" and "Ports"), opened
// for the command line so that both front ends share one configuration.
#pragma once

#include "platform/CProfile.h"

#include <memory>

std::unique_ptr<CProfile> OpenUserProfile();
