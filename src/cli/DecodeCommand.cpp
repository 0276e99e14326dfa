#include "cli/Commands.h"

void AddDecodeCommand(CLI::App& app, int& exitCode) {
    auto* cmd = app.add_subcommand("decode", "Decode one caller-ID message and print its fields as JSON");
    cmd->callback([&exitCode] { exitCode = 0; });
}
