// PulseAudio's simple API, which plays the beep's tone, found in the library when a tone is
// first played.
#pragma once

#include "platform/CSharedLibrary.h"

#include <pulse/simple.h>

#include <string>

class CPulseSimpleLibrary : public CSharedLibrary {
public:
    static const char* const FILE_NAME;
    explicit CPulseSimpleLibrary(const std::string& fileName = FILE_NAME);

    decltype(&::pa_simple_new) pa_simple_new = nullptr;
    decltype(&::pa_simple_write) pa_simple_write = nullptr;
    decltype(&::pa_simple_drain) pa_simple_drain = nullptr;
    decltype(&::pa_simple_free) pa_simple_free = nullptr;
};
