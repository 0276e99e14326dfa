// How a command of ringtrace-cli ends in failure: a usage error (bad arguments, exit status 2)
// or a failure of the work itself (a missing file, a port that does not open: exit status 1).
// main() prints the message as one line on standard error.
#pragma once

#include <stdexcept>
#include <string>

class CUsageError : public std::runtime_error {
public:
    explicit CUsageError(const std::string& message) : std::runtime_error(message) {}
};

class CCommandFailure : public std::runtime_error {
public:
    explicit CCommandFailure(const std::string& message) : std::runtime_error(message) {}
};
