/*
 * Moves the MQTT settings between the struct and their section of the store, and fetches the login
 * password. Read gives up without a Url, whereas ReadLogin does not look at it, so a feed can get
 * its login files when nothing is published. The password never passes through the store:
 * ReadMqttPassword gets only the file's path.
 */
#include "net/MqttProfile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

std::optional<CMqttProfile> CMqttProfile::Read(const CProfile& profile) {
    CMqttProfile out;
    out.url = profile.GetProfileString(kSection, kUrl, "");
    if (out.url.empty()) {
        return std::nullopt;
    }
    const CMqttProfile login = ReadLogin(profile);
    out.topic = profile.GetProfileString(kSection, kTopic, "");
    // Only the exact text "false" turns it off; a missing entry or another spelling leaves it on.
    out.discovery = profile.GetProfileString(kSection, kDiscovery, "true") != "false";
    out.passwordFile = login.passwordFile;
    out.caFile = login.caFile;
    return out;
}

CMqttProfile CMqttProfile::ReadLogin(const CProfile& profile) {
    CMqttProfile out;
    out.passwordFile = profile.GetProfileString(kSection, kPasswordFile, "");
    out.caFile = profile.GetProfileString(kSection, kCaFile, "");
    return out;
}

bool CMqttProfile::Write(CProfile& profile) const {
    bool ok = profile.WriteProfileString(kSection, kUrl, url);
    // The write stands left of && so that it runs even after an earlier one failed; ok stays false
    // once any entry was refused.
    ok = profile.WriteProfileString(kSection, kDiscovery, discovery ? "true" : "false") && ok;
    // An empty value is no entry.
    for (const auto& [key, value] :
         {std::pair{kTopic, &topic}, std::pair{kPasswordFile, &passwordFile},
          std::pair{kCaFile, &caFile}}) {
        ok = (value->empty() ? profile.RemoveProfileEntry(kSection, key)
                             : profile.WriteProfileString(kSection, key, *value)) &&
             ok;
    }
    return ok;
}

bool CMqttProfile::Clear(CProfile& profile) {
    bool ok = true;
    for (const char* key : {kUrl, kTopic, kDiscovery, kPasswordFile, kCaFile}) {
        ok = profile.RemoveProfileEntry(kSection, key) && ok;
    }
    return ok;
}

std::optional<std::string> ReadMqttPassword(const std::string& passwordFile, std::string* why,
                                            std::string* warning) {
    if (passwordFile.empty()) {
        // getenv gives null for an unset variable, which std::string must not be built from. Unset
        // means an empty password here, not a failure.
        const char* fromEnvironment = std::getenv(CMqttProfile::kPasswordVariable);
        return std::string(fromEnvironment != nullptr ? fromEnvironment : "");
    }
    std::ifstream in(passwordFile, std::ios::binary);
    if (!in) {
        if (why != nullptr) {
            *why = "cannot read the password file " + passwordFile;
        }
        return std::nullopt;
    }
    std::error_code ec;
    using std::filesystem::perms;
    // With an error code status does not throw; if it fails, the warning is left out and the
    // password is still read.
    const perms mode = std::filesystem::status(passwordFile, ec).permissions();
    if (!ec && warning != nullptr &&
        (mode & (perms::group_read | perms::others_read)) != perms::none) {
        *warning =
            "the password file " + passwordFile + " can be read by other users (chmod 600 it)";
    }
    std::string password;
    std::getline(in, password);
    // In binary mode a file with Windows line ends leaves "pass\r" after getline, and the '\r'
    // would become part of the password. An empty file gives an empty password.
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    return password;
}
