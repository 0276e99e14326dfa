// PulseAudio's simple API, which plays the beep's tone, found in the library when a tone is
// first played.
#pragma once

#include "platform/CSharedLibrary.h"

#include <pulse/simple.h>

#include <string>

class CPulseSimpleLibrary : public CSharedLibrary {
public:
    // The library this build was made against, by its SONAME.
    static const char* const FILE_NAME;

    // Opens the library and finds every function below: when one is missing, none is to be
    // used (Usable is false, Problem names it).
    explicit CPulseSimpleLibrary(const std::string& fileName = FILE_NAME);

    decltype(&::pa_simple_new) pa_simple_new = nullptr;
    decltype(&::pa_simple_write) pa_simple_write = nullptr;
    decltype(&::pa_simple_drain) pa_simple_drain = nullptr;
    decltype(&::pa_simple_free) pa_simple_free = nullptr;
};
