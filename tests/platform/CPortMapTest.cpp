/*
 * Checks how a COM port name becomes a device path. PortNumber turns a name into a number,
 * DefaultDevice turns a number into the platform's device, and DeviceOf looks in the profile's
 * "Ports" section before it falls back on that table. An empty path means that the port has no
 * device. Expected paths differ between Windows and the other platforms, hence the two sets of
 * constants.
 */
#include "platform/CPortMap.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The default devices the tests below meet: Linux's table, Windows' own ports.
#ifdef _WIN32
constexpr const char* kDefaultCom1 = "\\\\.\\COM1";
constexpr const char* kDefaultCom3 = "\\\\.\\COM3";
constexpr const char* kDefaultCom6 = "\\\\.\\COM6";
constexpr const char* kDefaultCom22 = "\\\\.\\COM22";
#else
constexpr const char* kDefaultCom1 = "/dev/ttyS0";
constexpr const char* kDefaultCom3 = "/dev/ttyS2";
constexpr const char* kDefaultCom6 = "/dev/ttyUSB1";
// COM22 lies behind the last default entry, COM20.
constexpr const char* kDefaultCom22 = "";
#endif

} // namespace

// Off Windows the number counts from the start of its range: COM12 is the eighth port from COM5,
// so /dev/ttyUSB7, and COM20 the eighth from COM13, so /dev/ttyACM7.
TEST(CPortMapTest, DefaultTableCoversTheDocumentedRanges) {
    const struct {
        int port;
        const char* device;
    } cases[] = {
#ifdef _WIN32
        {1, "\\\\.\\COM1"},
        {9, "\\\\.\\COM9"},
        {10, "\\\\.\\COM10"},
        {32, "\\\\.\\COM32"},
#else
        {1, "/dev/ttyS0"},
        {4, "/dev/ttyS3"},
        {5, "/dev/ttyUSB0"},
        {12, "/dev/ttyUSB7"},
        {13, "/dev/ttyACM0"},
        {20, "/dev/ttyACM7"},
        {21, ""},
        {32, ""},
#endif
        {0, ""},
        {33, ""},
        {-1, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CPortMap::DefaultDevice(c.port), c.device) << "COM" << c.port;
    }
}

// 0 stands for every refused name: leading zeros, signs, spaces, lower case and numbers above 32
// are all refused.
TEST(CPortMapTest, PortNumberAcceptsOnlyCom1ToCom32) {
    const struct {
        const char* name;
        int number;
    } cases[] = {
        {"COM1", 1},  {"COM9", 9},  {"COM10", 10}, {"COM32", 32}, {"COM33", 0},  {"COM0", 0},
        {"COM01", 0}, {"com1", 0},  {"COM", 0},    {"COMX", 0},   {"XCOM1", 0},  {"COM1 ", 0},
        {" COM1", 0}, {"COM+1", 0}, {"COM-1", 0},  {"", 0},       {"COM100", 0}, {"COM3A", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CPortMap::PortNumber(c.name), c.number) << '"' << c.name << '"';
    }
}

TEST(CPortMapTest, ProfileEntriesOverrideTheDefaultTable) {
    CMemoryProfile profile;
    profile.WriteProfileString("Ports", "COM5", "/dev/serial/by-id/usb-demodulator");
    profile.WriteProfileString("Ports", "COM21", "/dev/ttyUSB9");
    // An entry that is present but empty hides the default, /dev/ttyS1 on Linux, where a missing
    // one would let it through.
    profile.WriteProfileString("Ports", "COM2", ""); // unmapped on purpose
    // COMX has no port number, yet an entry of its own gives it a device.
    profile.WriteProfileString("Ports", "COMX", "/tmp/line");
    profile.WriteProfileString("Settings", "COM6", "/dev/wrong-section");
    const CPortMap map(profile);

    EXPECT_EQ(map.DeviceOf("COM5"), "/dev/serial/by-id/usb-demodulator");
    EXPECT_EQ(map.DeviceOf("COM21"), "/dev/ttyUSB9");
    EXPECT_EQ(map.DeviceOf("COM2"), "");
    EXPECT_EQ(map.DeviceOf("COMX"), "/tmp/line");
    EXPECT_EQ(map.DeviceOf("COM6"), kDefaultCom6);
    EXPECT_EQ(map.DeviceOf("COM1"), kDefaultCom1);
    EXPECT_EQ(map.DeviceOf("COM22"), kDefaultCom22);
    EXPECT_EQ(map.DeviceOf("com5"), "");
    EXPECT_EQ(map.DeviceOf(""), "");
}

TEST(CPortMapTest, LaterProfileChangesAreSeen) {
    CMemoryProfile profile;
    // Made while the profile is empty, so the map must ask the profile at each call instead of
    // keeping what it found at the start.
    const CPortMap map(profile);
    EXPECT_EQ(map.DeviceOf("COM3"), kDefaultCom3);
    profile.WriteProfileString("Ports", "COM3", "/dev/ttyUSB3");
    EXPECT_EQ(map.DeviceOf("COM3"), "/dev/ttyUSB3");
    profile.RemoveProfileEntry("Ports", "COM3");
    EXPECT_EQ(map.DeviceOf("COM3"), kDefaultCom3);
}
