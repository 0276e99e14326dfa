// libsndfile's functions that reading and writing recordings use, found in the library when a
// recording is first opened or written.
#pragma once

#include "platform/CSharedLibrary.h"

#include <sndfile.h>

#include <string>

class CSndfileLibrary : public CSharedLibrary {
public:
    static const char* const FILE_NAME;
    explicit CSndfileLibrary(const std::string& fileName = FILE_NAME);

    decltype(&::sf_open) sf_open = nullptr;
    decltype(&::sf_close) sf_close = nullptr;
    decltype(&::sf_strerror) sf_strerror = nullptr;
    decltype(&::sf_command) sf_command = nullptr;
    decltype(&::sf_readf_float) sf_readf_float = nullptr;
    decltype(&::sf_writef_float) sf_writef_float = nullptr;
};
