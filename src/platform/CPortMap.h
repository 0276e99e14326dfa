// Which device node a port name such as "COM5" stands for on this machine. A per-user table in
// the profile (section "Ports", key "COM5", value "/dev/ttyUSB0") overrides the default table:
//
//   COM1  .. COM4   ->  /dev/ttyS0   .. /dev/ttyS3     (on-board UARTs)
//   COM5  .. COM12  ->  /dev/ttyUSB0 .. /dev/ttyUSB7   (USB serial adapters)
//   COM13 .. COM20  ->  /dev/ttyACM0 .. /dev/ttyACM7   (USB modem-class adapters)
//   COM21 .. COM32  ->  no default device
//
// On Windows every name COM1 .. COM32 is the system's own port of that name (\\.\COM5).
//
// An entry in the table whose value is empty unmaps the name. Names are matched exactly, as the
// receiver keeps them ("com5" is not "COM5").
#pragma once

#include "platform/CProfile.h"

#include <string>

class CPortMap {
public:
    static constexpr int kFirstPort = 1, kLastPort = 32;

    // Section of the profile that holds the per-user table.
    static constexpr const char* kSection = "Ports";

    explicit CPortMap(const CProfile& profile);

    // The device of the default table for COMn, "" when the table has none.
    static std::string DefaultDevice(int portNumber);

    // n for "COM1" .. "COM32" (decimal, no sign, no leading zero), else 0.
    static int PortNumber(const std::string& comName);

    // The mapped device: the per-user entry when there is one, else the default; "" when none.
    std::string DeviceOf(const std::string& comName) const;

private:
    const CProfile& m_profile;
};
