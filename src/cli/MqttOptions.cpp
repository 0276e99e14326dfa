/*
 * Turns the command line's MQTT options into ready settings for two uses: publishing calls to a
 * broker, and reading a line that a broker feeds. The options must be parsed before either is
 * built, since both read the fields that parsing fills. Unusable input leaves as an exception
 * carrying the parser's own reason, while mere warnings go to standard error and the work goes on.
 */
#include "cli/MqttOptions.h"

#include "cli/CliErrors.h"
#include "platform/LocalHost.h"

#include "net/MqttProfile.h"

#include <iostream>
#include <optional>
#include <utility>

CMqttUrl MqttUrlOption(const std::string& text) {
    std::string why;
    const auto url = ParseMqttUrl(text, &why);
    if (!url) {
        throw CUsageError("bad broker URL " + text + ": " + why);
    }
    return *url;
}

// CLI11 keeps references to these fields and fills them during parsing, so this object must stay
// in place until then.
void CMqttOptions::AddTo(CLI::App& command) {
    auto* mqtt = command.add_option("--mqtt", url,
                                    "Publish each call to this MQTT broker: "
                                    "mqtt://[user@]host[:port] or mqtts://...");
    command.add_option("--topic", topic, "Topic prefix (default ringtrace/HOSTNAME)")->needs(mqtt);
    command.add_flag("--no-discovery", noDiscovery, "No Home Assistant discovery configs")
        ->needs(mqtt);
    // Unlike the topic and discovery options, this one and the CA file do not require --mqtt,
    // because a broker-fed line uses them without publishing.
    command.add_option("--mqtt-password-file", passwordFile,
                       "File whose first line is the broker password (else the environment "
                       "variable RINGTRACE_MQTT_PASSWORD); for --mqtt and for a line fed by a "
                       "broker");
    command.add_option("--cafile", caFile,
                       "CA certificate for mqtts://, beside the system's (for --mqtt and for a "
                       "line fed by a broker)");
}

namespace {

void TellWarning(const std::string& warning) {
    if (!warning.empty()) {
        std::cerr << "ringtrace-cli: warning: " << warning << std::endl;
    }
}

// The password in file (or the environment's); CCommandFailure when the file does not read.
std::string Password(const std::string& file) {
    std::string why;
    std::string warning;
    std::optional<std::string> password = ReadMqttPassword(file, &why, &warning);
    if (!password) {
        throw CCommandFailure(why);
    }
    TellWarning(warning);
    return std::move(*password);
}

} // namespace

void TellMqtt(const std::string& line) {
    // The line is joined first and inserted as one string, so that its pieces are not written
    // separately.
    std::cerr << ("ringtrace-cli: MQTT: " + line + "\n") << std::flush;
}

CMqttSubscriberSettings CMqttOptions::FeedSettings(const std::string& feedUrl,
                                                   const CProfile& store,
                                                   const std::string& consumer) const {
    CMqttProfile login = CMqttProfile::ReadLogin(store);
    // Each field falls back on its own: a CA file given on the command line still leaves the
    // stored password file in use.
    login.passwordFile = passwordFile.empty() ? login.passwordFile : passwordFile;
    login.caFile = caFile.empty() ? login.caFile : caFile;
    std::string why;
    std::string warning;
    auto settings = CMqttSubscriberSettings::Make(feedUrl, login, consumer, &why, &warning);
    if (!settings) {
        throw CCommandFailure(why);
    }
    TellWarning(warning);
    return std::move(*settings);
}

std::unique_ptr<CMqttPublisher> CMqttOptions::MakePublisher(const std::string& portName) const {
    if (url.empty()) {
        return nullptr;
    }
    CMqttPublisherSettings settings;
    // The URL is read before the password, so a bad URL is reported without touching the password
    // file.
    settings.url = MqttUrlOption(url);
    settings.password = Password(passwordFile);
    settings.topicPrefix = topic;
    settings.discovery = !noDiscovery;
    settings.caFile = caFile;
    settings.origin = {portName, HostName()};
    try {
        return std::make_unique<CMqttPublisher>(std::move(settings), TellMqtt);
    } catch (const std::runtime_error& e) {
        throw CCommandFailure(std::string("MQTT: ") + e.what());
    }
}
