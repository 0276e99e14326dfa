// Where the world comes into the main window; each one left empty is the system's own. Tests
// put fakes here.
#pragma once

#include "platform/CClock.h"
#include "platform/CSerialDevice.h"

#include <memory>

class CLogFileChooser;
class CTrayShell;

struct CCallerIdDlgSeams {
    CTrayShell* shell = nullptr;         // the desktop's notification area
    CLogFileChooser* chooser = nullptr;  // the log file dialog
    std::unique_ptr<CSerialDevice> port; // the serial device of the receiver
    const CClock* clock = nullptr;       // the time of calls that bring none
};
