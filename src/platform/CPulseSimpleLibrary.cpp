/*
 * Resolves the PulseAudio functions by name during construction, once the base class has been
 * given the library's file name.
 */
#include "platform/CPulseSimpleLibrary.h"

const char* const CPulseSimpleLibrary::FILE_NAME = RINGTRACE_PULSE_SIMPLE_SONAME;

CPulseSimpleLibrary::CPulseSimpleLibrary(const std::string& fileName) : CSharedLibrary(fileName) {
    Find(pa_simple_new, "pa_simple_new");
    Find(pa_simple_write, "pa_simple_write");
    Find(pa_simple_drain, "pa_simple_drain");
    Find(pa_simple_free, "pa_simple_free");
}
