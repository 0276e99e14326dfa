// Why a source of sound (a recording, a sound server's source) does not open: the error number
// and a line that says so.
#pragma once

#include <string>

struct CSoundProblem {
    int error = 0;
    std::string text;
};
