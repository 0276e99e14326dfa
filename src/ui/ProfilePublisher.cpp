/*
 * Turns stored settings into MQTT clients, or into null when that fails. MakeProfilePublisher
 * reads the profile, the URL and the password in turn and stops at the first that fails;
 * MakeProfileFeed leaves such work to CMqttSubscriberSettings::Make. Both turn a
 * std::runtime_error from the client's constructor into a warning and null, so callers must test
 * the result. Warn is also handed to the clients for their own reports.
 */
#include "ui/ProfilePublisher.h"

#include "net/MqttProfile.h"
#include "platform/LocalHost.h"

#include <QLoggingCategory>

#include <optional>
#include <stdexcept>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcMqtt, "ringtrace.mqtt", QtWarningMsg)

void Warn(const std::string& line) {
    // The text goes in as an argument, so a percent sign in a URL or error is not read as a
    // format.
    qCWarning(lcMqtt, "%s", line.c_str());
}

// The password in the file (or the environment's); nothing, told, when the file does not read.
std::optional<std::string> Password(const std::string& file) {
    std::string why;
    std::string warning;
    // A warning alone does not stop the publisher: it is logged and the password is still
    // returned.
    std::optional<std::string> password = ReadMqttPassword(file, &why, &warning);
    if (!password) {
        Warn("no MQTT: " + why);
    } else if (!warning.empty()) {
        Warn(warning);
    }
    return password;
}

} // namespace

std::unique_ptr<CMqttPublisher> MakeProfilePublisher(const CProfile& profile,
                                                     const std::string& portName) {
    const auto stored = CMqttProfile::Read(profile);
    // This is the one null result that is returned without a log line.
    if (!stored) {
        return nullptr;
    }
    std::string why;
    const auto url = ParseMqttUrl(stored->url, &why);
    if (!url) {
        Warn("not publishing: the stored URL " + stored->url + " does not read: " + why);
        return nullptr;
    }
    std::optional<std::string> password = Password(stored->passwordFile);
    if (!password) {
        return nullptr;
    }
    CMqttPublisherSettings settings;
    settings.url = *url;
    settings.password = std::move(*password);
    settings.topicPrefix = stored->topic;
    settings.discovery = stored->discovery;
    settings.caFile = stored->caFile;
    settings.origin = {portName, HostName()};
    try {
        return std::make_unique<CMqttPublisher>(std::move(settings), Warn);
    } catch (const std::runtime_error& e) {
        Warn(std::string("not publishing: ") + e.what());
        return nullptr;
    }
}

std::unique_ptr<CMqttSubscriber> MakeProfileFeed(const CProfile& profile,
                                                 const std::string& feedUrl,
                                                 const std::string& consumer, CBrokerCallSink& sink,
                                                 const CCallRecArray& recs) {
    std::string why;
    std::string warning;
    auto settings = CMqttSubscriberSettings::Make(feedUrl, CMqttProfile::ReadLogin(profile),
                                                  consumer, &why, &warning);
    // The warning is logged before the settings are tested, so it is told even when no feed can be
    // made.
    if (!warning.empty()) {
        Warn(warning);
    }
    if (!settings) {
        Warn("no calls from the broker: " + why);
        return nullptr;
    }
    try {
        return std::make_unique<CMqttSubscriber>(std::move(*settings), sink, recs, Warn);
    } catch (const std::runtime_error& e) {
        Warn("no calls from " + feedUrl + ": " + e.what());
        return nullptr;
    }
}
