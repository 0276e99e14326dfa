// The name the running program was started by: its file name without the folder, as the
// default title of message boxes shows it.
#pragma once

#include <string>

// The file name of the running program (UTF-8); empty when the system does not say.
std::string ProgramName();
