// The system's own per-user store of the application profile, where it has one: on Windows the
// registry, HKEY_CURRENT_USER\Software\<application>\<section>, each entry a text value (REG_SZ)
// as the original kept "COM port" and "Log file" there. Null where the system keeps none
// (POSIX): the settings layer's file serves there.
#pragma once

#include "platform/CProfile.h"

#include <memory>
#include <string>

// applicationName, sections, entries and values are UTF-8.
std::unique_ptr<CProfile> OpenSystemProfile(const std::string& applicationName);
