/*
 * Registers the two line options, turns a port name into its device node and words failures for
 * the exceptions the commands throw.
 */
#include "cli/LineOptions.h"

#include "cli/CliErrors.h"
#include "platform/CPortMap.h"
#include "receiver/CComReceiver.h"

#include <cstring>

// The parser writes the values into this object's strings, so it must stay in place until parsing
// ends; Given needs the pointers set here.
void CLineOptions::AddTo(CLI::App& command) {
    portOption = command.add_option("--port", port,
                                    "Port name such as COM5, mapped to a device through the "
                                    "section \"Ports\" of the settings or the default table");
    deviceOption = command.add_option("--device", device,
                                      "Device node of the line, such as "
                                      "/dev/ttyUSB0 or a pty's /dev/pts/N, or a sound device "
                                      "(wav:PATH, audio:, audio:NAME)");
}

std::string DeviceForPort(const std::string& comName, const CProfile& profile) {
    if (!CComReceiver::IsPortName(comName)) {
        throw CUsageError("'" + comName +
                          "' is not a port name (4 to 11 characters beginning with COM)");
    }
    // Reached only with a name of valid form, so an empty result is reported as a matter of
    // settings, not of usage.
    std::string device = CPortMap(profile).DeviceOf(comName);
    if (device.empty()) {
        throw CCommandFailure(comName +
                              " is mapped to no device; map it in the section "
                              "\"Ports\" of the settings (" +
                              comName + "=/dev/...)");
    }
    return device;
}

std::string SystemErrorText(int error) {
    // Copied into a string at once, since strerror may reuse its buffer on a later call.
    return std::string(std::strerror(error)) + " (errno " + std::to_string(error) + ")";
}

std::string LogOpenFailure(const std::string& log, int error) {
    return "cannot open the call log " + log + " for appending: " +
           (error != 0 ? SystemErrorText(error) : std::string("the file is not a call log"));
}
