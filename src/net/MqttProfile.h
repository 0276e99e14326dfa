// The publisher's settings in the per-user store, section "Mqtt": Url (none: no publishing),
// Topic (the prefix; empty for the default), Discovery ("false" turns the Home Assistant
// configs off), PasswordFile (where the password is; the password itself is never stored) and
// CaFile (a CA certificate for mqtts://, beside the system's). A port fed by a broker uses
// PasswordFile and CaFile too.
// The password is read from that file or from the environment variable RINGTRACE_MQTT_PASSWORD.
#pragma once

#include "platform/CProfile.h"

#include <optional>
#include <string>

struct CMqttProfile {
    static constexpr const char* kSection = "Mqtt";
    static constexpr const char* kUrl = "Url";
    static constexpr const char* kTopic = "Topic";
    static constexpr const char* kDiscovery = "Discovery";
    static constexpr const char* kPasswordFile = "PasswordFile";
    static constexpr const char* kCaFile = "CaFile";
    static constexpr const char* kPasswordVariable = "RINGTRACE_MQTT_PASSWORD";

    std::string url;
    std::string topic;
    bool discovery = true;
    std::string passwordFile;
    std::string caFile;

    // What the store holds; nothing when no Url is set.
    static std::optional<CMqttProfile> Read(const CProfile& profile);
    // The login's files alone (passwordFile, caFile), also when no Url is set.
    static CMqttProfile ReadLogin(const CProfile& profile);
    // Stores the settings; false when the store refused a value.
    bool Write(CProfile& profile) const;
    // Removes the section's values: no publishing.
    static bool Clear(CProfile& profile);
};

// The password: the first line of passwordFile when one is given, else the environment's
// RINGTRACE_MQTT_PASSWORD, else empty. Nothing with *why set when the file cannot be read;
// *warning is set when other users may read it.
std::optional<std::string> ReadMqttPassword(const std::string& passwordFile, std::string* why,
                                            std::string* warning);
