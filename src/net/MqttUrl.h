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
