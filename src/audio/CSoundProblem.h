// Why a source of sound (a recording, a sound server's source) does not open: the error number
// and a line that says so.
#pragma once

#include "platform/CSharedLibrary.h"

#include <cerrno>
#include <string>

struct CSoundProblem {
    int error = 0;
    std::string text;
};

// The problem of sound whose library could not be loaded: ENOSYS, as in a build without sound.
inline CSoundProblem SoundLibraryProblem(const CSharedLibrary& library) {
    return {ENOSYS, "sound is not available: " + library.Problem()};
}
