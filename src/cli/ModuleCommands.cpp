// The module of the commands that need the settings store, sound or the network: loaded by
// ringtrace-cli only when the command line asks for one of them (or for all of them).
#include "cli/Commands.h"

extern "C" void RingtraceAddCommands(CLI::App& app, int& exitCode) {
    AddListenCommand(app, exitCode);
    AddSimulateCommand(app, exitCode);
    AddDecodeAudioCommand(app, exitCode);
    AddPortsCommand(app, exitCode);
    AddConfigCommand(app, exitCode);
}
