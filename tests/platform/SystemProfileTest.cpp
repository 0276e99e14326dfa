// The system's own store of the profile: on Windows the registry, where the original kept
// "COM port" and "Log file" (HKEY_CURRENT_USER\Software\<name>\Settings, text values); on POSIX
// the INI file of the desktop program's QSettings under $XDG_CONFIG_HOME.
#include "platform/SystemProfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
// The profile's own names, not the Win32 macros for the old INI functions.
#undef GetProfileString
#undef WriteProfileString
#endif

namespace {

// An application name of the test's own, so that no real settings are touched.
std::string TestApplication() {
    std::random_device seed;
    return "ringtrace-test-" + std::to_string(seed() % 1000000);
}

TEST(SystemProfileTest, ValuesAreKeptPerSectionAndReadBackAsWritten) {
    const std::string application = TestApplication();
    const auto profile = OpenSystemProfile(application);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->GetProfileString("Settings", "COM port", "COM1"), "COM1");
    ASSERT_TRUE(profile->WriteProfileString("Settings", "COM port", "COM5"));
    const std::string log = "C:\\Звонки\\Logged.fsk"; // UTF-8 in, UTF-8 out
    ASSERT_TRUE(profile->WriteProfileString("Settings", "Log file", log));
    ASSERT_TRUE(profile->WriteProfileString("Ports", "COM5", ""));
    EXPECT_EQ(profile->GetProfileString("Settings", "COM port", "COM1"), "COM5");
    EXPECT_EQ(profile->GetProfileString("Settings", "Log file", ".\\Logged.fsk"), log);
    EXPECT_EQ(profile->GetProfileString("Ports", "COM5", "unset"), ""); // empty, not missing
    EXPECT_EQ(profile->GetProfileString("Ports", "COM port", "unset"), "unset");
    // A second store of the same name sees the values at once.
    EXPECT_EQ(OpenSystemProfile(application)->GetProfileString("Settings", "COM port", ""), "COM5");

#ifndef _WIN32
    // The file QSettings keeps for the desktop program, in its own form.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config, nullptr); // the suite's own folder, never the user's
    const std::string path = std::string(config) + "/" + application + "/" + application + ".ini";
    EXPECT_EQ(profile->Location(), path);
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    EXPECT_EQ(text.str(), "[Ports]\nCOM5=\n\n[Settings]\nCOM%20port=COM5\nLog%20file=" +
                              std::string("C:\\\\Звонки\\\\Logged.fsk\n"));
    EXPECT_TRUE(profile->RemoveProfileEntry("Settings", "COM port"));
    EXPECT_TRUE(profile->RemoveProfileEntry("Settings", "COM port")); // gone already
    EXPECT_TRUE(profile->RemoveProfileEntry("No such section", "x"));
    EXPECT_EQ(profile->GetProfileString("Settings", "COM port", "COM1"), "COM1");
    std::filesystem::remove_all(std::string(config) + "/" + application);
#else
    // Where the original kept them: text values under the user's Software key.
    const std::wstring key =
        L"Software\\" + std::wstring(application.begin(), application.end()) + L"\\Settings";
    wchar_t value[64] = {};
    DWORD size = sizeof value;
    DWORD type = 0;
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"COM port", RRF_RT_ANY, &type, value,
                             &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::wstring(value), L"COM5");
    EXPECT_NE(profile->Location().find("HKEY_CURRENT_USER\\Software\\" + application),
              std::string::npos);

    EXPECT_TRUE(profile->RemoveProfileEntry("Settings", "COM port"));
    EXPECT_TRUE(profile->RemoveProfileEntry("Settings", "COM port")); // gone already
    EXPECT_TRUE(profile->RemoveProfileEntry("No such section", "x"));
    EXPECT_EQ(profile->GetProfileString("Settings", "COM port", "COM1"), "COM1");
    ::RegDeleteTreeW(
        HKEY_CURRENT_USER,
        (L"Software\\" + std::wstring(application.begin(), application.end())).c_str());
#endif
}

} // namespace
