// The MQTT options of listen (--mqtt URL, --topic, --no-discovery, --mqtt-password-file,
// --cafile), the publisher they make and the settings of a broker feed a port maps to; the
// password comes from the file or from RINGTRACE_MQTT_PASSWORD and is never shown.
#pragma once

#include "net/CMqttPublisher.h"
#include "net/CMqttSubscriber.h"
#include "platform/CProfile.h"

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
    // The feed feedUrl names: its password from --mqtt-password-file, else from the store's
    // "Mqtt" PasswordFile, else from RINGTRACE_MQTT_PASSWORD; its CA file from --cafile, else
    // from the store's CaFile. Throws as MakePublisher.
    CMqttSubscriberSettings FeedSettings(const std::string& feedUrl, const CProfile& store,
                                         const std::string& consumer) const;
};

// Tells one line of the MQTT connection on standard error.
void TellMqtt(const std::string& line);

// The broker URL read, or CUsageError naming what is wrong with it.
CMqttUrl MqttUrlOption(const std::string& text);
