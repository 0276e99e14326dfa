// Where a broker is: "mqtt://[user@]host[:port]" (port 1883) or "mqtts://..." (TLS, port 8883).
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct CMqttUrl {
    bool tls = false;
    std::string user; // empty: no login
    std::string host;
    int port = 0;

    // "mqtt://user@host:port" as given back in messages; never a password.
    std::string Text() const;
};

// The URL read, or nothing with *why set to the reason ("the scheme must be mqtt:// or
// mqtts://"). A password in the URL is refused: it would show in the process list.
std::optional<CMqttUrl> ParseMqttUrl(std::string_view text, std::string* why = nullptr);

// A line fed by a broker, as a port maps to it: "mqtt://[user@]host[:port]/PREFIX" (or
// mqtts://): the calls another Ringtrace publishes under PREFIX.
struct CMqttFeedUrl {
    CMqttUrl broker;
    std::string prefix; // without a '/' at either end

    // "mqtt://user@host:port/PREFIX".
    std::string Text() const;
};

// True for a name that says it is a broker's ("mqtt://..." or "mqtts://..."), whether or not
// it reads.
bool IsMqttFeedName(std::string_view text);

// The feed read, or nothing with *why set ("the topic prefix is missing"). The prefix takes
// no '+' or '#' (MQTT's wildcards).
std::optional<CMqttFeedUrl> ParseMqttFeedUrl(std::string_view text, std::string* why = nullptr);
