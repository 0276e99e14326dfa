// ringtrace-cli config mqtt: the desktop program's publishing settings in the per-user store
// (section "Mqtt"). "config mqtt URL [--topic T] [--no-discovery] [--mqtt-password-file F]
// [--cafile F]" turns publishing on, "config mqtt --off" off, and "config mqtt" alone shows the
// settings.
#include "cli/CliErrors.h"
#include "cli/Commands.h"
#include "cli/MqttOptions.h"
#include "cli/UserProfile.h"
#include "net/MqttProfile.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

namespace {

// The desktop program may run in another folder: a relative path is stored made absolute.
std::string AbsolutePath(const std::string& path) {
    // An empty path stays empty, which means that no file was given. Otherwise, run in /home/u,
    // certs/../ca.pem becomes /home/u/ca.pem; the normalizing works on the text alone and resolves
    // no symbolic links.
    std::error_code ignored;
    return path.empty() ? path
                        : std::filesystem::absolute(path, ignored).lexically_normal().string();
}

// The defaults here are what RunConfigMqtt sees for options left off the command line.
struct CConfigMqttArguments {
    std::string url;
    std::string topic;
    bool noDiscovery = false;
    std::string passwordFile;
    std::string caFile;
    bool off = false;
};

// One call does one of three things, and the order of the tests matters: with --off the URL is
// empty too, so testing the URL first would show the settings instead of clearing them.
int RunConfigMqtt(const CConfigMqttArguments& a) {
    const std::unique_ptr<CProfile> profile = OpenUserProfile();
    if (a.off) {
        if (!CMqttProfile::Clear(*profile)) {
            throw CCommandFailure("cannot write " + profile->Location());
        }
        std::cout << "MQTT publishing off" << std::endl;
        return 0;
    }
    if (a.url.empty()) {
        const auto stored = CMqttProfile::Read(*profile);
        if (!stored) {
            std::cout << "MQTT publishing off" << std::endl;
            return 0;
        }
        // An empty stored field means a default, shown in brackets to tell it from a value the
        // user set.
        std::cout << "url " << stored->url << "\ntopic "
                  << (stored->topic.empty() ? "(ringtrace/HOSTNAME)" : stored->topic)
                  << "\ndiscovery " << (stored->discovery ? "on" : "off") << "\npassword file "
                  << (stored->passwordFile.empty() ? "(none)" : stored->passwordFile)
                  << "\nCA file " << (stored->caFile.empty() ? "(the system's)" : stored->caFile)
                  << std::endl;
        return 0;
    }
    // Called only for its check, before anything is written, so a refused URL leaves the stored
    // settings as they were.
    MqttUrlOption(a.url); // refuses a URL that does not read
    // Starts from a fresh object and not from the stored settings: running the command again
    // without --topic hands Write an empty topic, not the earlier one.
    CMqttProfile settings;
    settings.url = a.url;
    settings.topic = a.topic;
    settings.discovery = !a.noDiscovery;
    settings.passwordFile = AbsolutePath(a.passwordFile);
    settings.caFile = AbsolutePath(a.caFile);
    if (!settings.Write(*profile)) {
        throw CCommandFailure("cannot write " + profile->Location());
    }
    std::cout << "MQTT publishing to " << a.url << std::endl;
    return 0;
}

} // namespace

void AddConfigCommand(CLI::App& app, int& exitCode) {
    auto* config = app.add_subcommand("config", "Settings of the desktop program");
    // A bare "config" is refused while the arguments are parsed.
    config->require_subcommand(1);
    // The options write into these fields during parsing, after this function has returned; the
    // callback's copy of the pointer keeps them alive until then. exitCode is held by reference
    // and must outlive the parse as well.
    auto args = std::make_shared<CConfigMqttArguments>();
    auto* mqtt = config->add_subcommand(
        "mqtt", "Publish the desktop program's calls to an MQTT broker (--off: stop)");
    auto* url = mqtt->add_option("url", args->url, "mqtt://[user@]host[:port] or mqtts://...");
    // The parser itself refuses --off together with a URL, and the options below without one, so
    // RunConfigMqtt never has to sort out such mixtures.
    mqtt->add_flag("--off", args->off, "No publishing")->excludes(url);
    mqtt->add_option("--topic", args->topic, "Topic prefix (default ringtrace/HOSTNAME)")
        ->needs(url);
    mqtt->add_flag("--no-discovery", args->noDiscovery, "No Home Assistant discovery configs")
        ->needs(url);
    mqtt->add_option("--mqtt-password-file", args->passwordFile,
                     "File whose first line is the password (only its path is stored)")
        ->needs(url);
    mqtt->add_option("--cafile", args->caFile,
                     "CA certificate for mqtts://, beside the system's (its path is stored)")
        ->needs(url);
    mqtt->callback([args, &exitCode] { exitCode = RunConfigMqtt(*args); });
}
