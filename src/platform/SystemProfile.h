// The system's own per-user store of the application profile, the one the desktop program's
// QSettings uses too: on Windows the registry, HKEY_CURRENT_USER\Software\<application>\<section>,
// each entry a text value (REG_SZ) as the original kept "COM port" and "Log file" there; on POSIX
// the INI file $XDG_CONFIG_HOME/<application>/<application>.ini (by default under ~/.config),
// read and written as QSettings does (CIniFileProfile).
#pragma once

#include "platform/CProfile.h"

#include <memory>
#include <string>

// applicationName, sections, entries and values are UTF-8.
std::unique_ptr<CProfile> OpenSystemProfile(const std::string& applicationName);
