// What the line commands share: the choice of the serial line (--port COMn, mapped through
// the user's "Ports" table, or --device PATH) and the text of a system error.
#pragma once

#include "platform/CProfile.h"

#include <CLI/CLI.hpp>

#include <string>

struct CLineOptions {
    std::string port;
    std::string device;
    CLI::Option* portOption = nullptr;
    CLI::Option* deviceOption = nullptr;

    void AddTo(CLI::App& command);
    // How many of --port and --device were given.
    std::size_t Given() const { return portOption->count() + deviceOption->count(); }
};

// The device node a port name stands for. Throws CUsageError for a name the receiver refuses
// and CCommandFailure for a name that maps to no device.
std::string DeviceForPort(const std::string& comName, const CProfile& profile);

// Why a call log does not open for appending: the error number, or 0 for a file that is no
// call log.
std::string LogOpenFailure(const std::string& log, int error);

// "No such file or directory (errno 2)".
std::string SystemErrorText(int error);
