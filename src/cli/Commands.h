// The commands of ringtrace-cli. Each Add...Command registers its subcommand; the callback
// it sets runs the command and stores its exit status in exitCode (0 on success), or throws
// CUsageError / CCommandFailure.
#pragma once

#include <CLI/CLI.hpp>

void AddDecodeCommand(CLI::App& app, int& exitCode);
void AddLogCommand(CLI::App& app, int& exitCode);
void AddSimulateCommand(CLI::App& app, int& exitCode);
void AddListenCommand(CLI::App& app, int& exitCode);
void AddPortsCommand(CLI::App& app, int& exitCode);
void AddDecodeAudioCommand(CLI::App& app, int& exitCode);
void AddConfigCommand(CLI::App& app, int& exitCode);
