/*
 * Looks up libsndfile's entry points by name in the constructor, so that callers reach them
 * through the object's own pointers.
 */
#include "audio/CSndfileLibrary.h"

const char* const CSndfileLibrary::FILE_NAME = RINGTRACE_SNDFILE_SONAME;

CSndfileLibrary::CSndfileLibrary(const std::string& fileName) : CSharedLibrary(fileName) {
    Find(sf_open, "sf_open");
    Find(sf_close, "sf_close");
    Find(sf_strerror, "sf_strerror");
    Find(sf_command, "sf_command");
    Find(sf_readf_float, "sf_readf_float");
    Find(sf_writef_float, "sf_writef_float");
}
