// What the machine says about itself for messages that leave it: its host name, and the offset
// of its local time from UTC at a given local time (summer time included).
#pragma once

#include "platform/CClock.h"

#include <string>

// The host name, as the system gives it; "localhost" when it gives none.
std::string HostName();

// Minutes east of UTC of the local time at, as the system's time zone rules tell it.
int UtcOffsetMinutes(const CLocalTime& at);
