// spandsp's FSK transmitter and its preset tones, which make the line signals of the tests and
// of simulate, found in the library when a signal is first made.
#pragma once

#include "platform/CSharedLibrary.h"

#include <spandsp.h>

#include <string>

class CSpandspLibrary : public CSharedLibrary {
public:
    static const char* const FILE_NAME;
    explicit CSpandspLibrary(const std::string& fileName = FILE_NAME);

    decltype(&::fsk_tx_init) fsk_tx_init = nullptr;
    decltype(&::fsk_tx_power) fsk_tx_power = nullptr;
    decltype(&::fsk_tx) fsk_tx = nullptr;
    decltype(&::fsk_tx_free) fsk_tx_free = nullptr;
    const fsk_spec_t* preset_fsk_specs = nullptr;
};
