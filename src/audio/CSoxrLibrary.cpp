/*
 * Binds libsoxr's streaming calls and its one-shot conversion to member pointers, from a library
 * whose default name a macro sets.
 */
#include "audio/CSoxrLibrary.h"

const char* const CSoxrLibrary::FILE_NAME = RINGTRACE_SOXR_SONAME;

CSoxrLibrary::CSoxrLibrary(const std::string& fileName) : CSharedLibrary(fileName) {
    Find(soxr_io_spec, "soxr_io_spec");
    Find(soxr_quality_spec, "soxr_quality_spec");
    Find(soxr_create, "soxr_create");
    Find(soxr_process, "soxr_process");
    Find(soxr_delete, "soxr_delete");
    Find(soxr_oneshot, "soxr_oneshot");
}
