/*
 * Binds spandsp's transmitter functions and one piece of data: preset_fsk_specs is a table, so its
 * pointer reaches the first entry.
 */
#include "audio/CSpandspLibrary.h"

const char* const CSpandspLibrary::FILE_NAME = RINGTRACE_SPANDSP_SONAME;

CSpandspLibrary::CSpandspLibrary(const std::string& fileName) : CSharedLibrary(fileName) {
    Find(fsk_tx_init, "fsk_tx_init");
    Find(fsk_tx_power, "fsk_tx_power");
    Find(fsk_tx, "fsk_tx");
    Find(fsk_tx_free, "fsk_tx_free");
    Find(preset_fsk_specs, "preset_fsk_specs");
}
