#include "ui/ProfilePublisher.h"

#include "net/MqttProfile.h"
#include "platform/LocalHost.h"

#include <QLoggingCategory>

#include <stdexcept>

namespace {

Q_LOGGING_CATEGORY(lcMqtt, "ringtrace.mqtt", QtWarningMsg)

void Warn(const std::string& line) {
    qCWarning(lcMqtt, "%s", line.c_str());
}

} // namespace

std::unique_ptr<CMqttPublisher> MakeProfilePublisher(const CProfile& profile) {
    const auto stored = CMqttProfile::Read(profile);
    if (!stored) {
        return nullptr;
    }
    std::string why;
    const auto url = ParseMqttUrl(stored->url, &why);
    if (!url) {
        Warn("not publishing: the stored URL " + stored->url + " does not read: " + why);
        return nullptr;
    }
    std::string warning;
    std::optional<std::string> password = ReadMqttPassword(stored->passwordFile, &why, &warning);
    if (!password) {
        Warn("not publishing: " + why);
        return nullptr;
    }
    if (!warning.empty()) {
        Warn(warning);
    }
    CMqttPublisherSettings settings;
    settings.url = *url;
    settings.password = std::move(*password);
    settings.topicPrefix = stored->topic;
    settings.discovery = stored->discovery;
    settings.origin = {profile.GetProfileString("Settings", "COM port", "COM1"), HostName()};
    try {
        return std::make_unique<CMqttPublisher>(std::move(settings), Warn);
    } catch (const std::runtime_error& e) {
        Warn(std::string("not publishing: ") + e.what());
        return nullptr;
    }
}
