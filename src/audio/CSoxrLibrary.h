// libsoxr's functions that bring a recording's rate to 8 kHz and back, found in the library
// when a recording of another rate is first read or written.
#pragma once

#include "platform/CSharedLibrary.h"

#include <soxr.h>

#include <string>

class CSoxrLibrary : public CSharedLibrary {
public:
    static const char* const FILE_NAME;
    explicit CSoxrLibrary(const std::string& fileName = FILE_NAME);

    decltype(&::soxr_io_spec) soxr_io_spec = nullptr;
    decltype(&::soxr_quality_spec) soxr_quality_spec = nullptr;
    decltype(&::soxr_create) soxr_create = nullptr;
    decltype(&::soxr_process) soxr_process = nullptr;
    decltype(&::soxr_delete) soxr_delete = nullptr;
    decltype(&::soxr_oneshot) soxr_oneshot = nullptr;
};
