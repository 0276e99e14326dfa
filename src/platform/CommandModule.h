// Code loaded while the program runs from a file of its own: the command line keeps the commands
// that need much more than the core (the settings store, sound, the network) in one, so that
// the commands that read logs and messages start without loading any of that.
#pragma once

#include <string>

// The address of the function name in the module file at path, loaded now (and kept to the
// end of the program); null when it cannot be loaded or lacks the function, with the system's
// reason in *error.
void* LoadModuleFunction(const std::string& path, const char* name, std::string* error);

// The folder of the running program's file, without a trailing separator; empty when the
// system does not tell.
std::string ProgramFolder();
