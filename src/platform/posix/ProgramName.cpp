/*
 * Gives the name the program was invoked by, without its folders.
 */
#include "platform/ProgramName.h"

#include <cerrno>

std::string ProgramName() {
    return program_invocation_short_name != nullptr ? program_invocation_short_name : "";
}
