// The devices a line may be heard through, chosen by the device's name: a sound device
// (AudioDeviceName.h) or the system's serial device. What the front ends give the receiver
// and ask before listing a port.
#pragma once

#include "platform/CSerialDevice.h"

#include <functional>
#include <memory>
#include <string>

// A device that opens each name with the device it names: the sound device for a sound
// device's name, the system's serial device for any other.
// atRecordingEnd, when given, is called (on the reading thread) once a recording played as the
// line is over and its last sounds are read.
std::unique_ptr<CSerialDevice> MakeLineDevice(std::function<void()> atRecordingEnd = {});

// True when the line named can be heard here: a sound device whose recording is a readable
// file or whose source the running sound server has, or a serial device (SerialDeviceExists).
// Looks, never opens a serial port nor records.
bool LineDeviceExists(const std::string& deviceName);

// Why the sound device named cannot be opened, in one line ("" when it can, or when the name
// is a serial device's).
std::string AudioDeviceProblem(const std::string& deviceName);
