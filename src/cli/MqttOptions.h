// The MQTT options of listen (--mqtt URL, --topic, --no-discovery, --mqtt-password-file,
// --cafile) and the publisher they make; the password comes from the file or from
// RINGTRACE_MQTT_PASSWORD and is never shown.
#pragma once

#include "net/CMqttPublisher.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <string>

struct CMqttOptions {
    std::string url;
    std::string topic;
    bool noDiscovery = false;
    std::string passwordFile;
    std::string caFile;

    void AddTo(CLI::App& command);
    // Null without --mqtt. Throws CUsageError for a URL that does not read and
    // CCommandFailure for a password file that does not; reports go to standard error.
    std::unique_ptr<CMqttPublisher> MakePublisher(const std::string& portName) const;
};

// The broker URL read, or CUsageError naming what is wrong with it.
CMqttUrl MqttUrlOption(const std::string& text);
