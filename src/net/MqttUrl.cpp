/*
 * Reads broker and feed URLs into their parts and writes them back as text. ParseMqttFeedUrl cuts
 * off and checks the topic prefix, then leaves the rest to ParseMqttUrl, which peels the text from
 * the left: scheme, user, then host and port. The first rule broken ends the reading through
 * Refuse, which stores the reason if the caller wants one.
 */
#include "net/MqttUrl.h"

#include <charconv>

std::string CMqttUrl::Text() const {
    return std::string(tls ? "mqtts://" : "mqtt://") + (user.empty() ? "" : user + "@") + host +
           ":" + std::to_string(port);
}

namespace {

std::nullopt_t Refuse(std::string* why, const char* reason) {
    if (why != nullptr) {
        *why = reason;
    }
    return std::nullopt;
}

} // namespace

std::optional<CMqttUrl> ParseMqttUrl(std::string_view text, std::string* why) {
    CMqttUrl url;
    constexpr std::string_view kPlain = "mqtt://";
    constexpr std::string_view kTls = "mqtts://";
    if (text.starts_with(kPlain)) {
        text.remove_prefix(kPlain.size());
        url.port = 1883;
    } else if (text.starts_with(kTls)) {
        text.remove_prefix(kTls.size());
        url.tls = true;
        url.port = 8883;
    } else {
        return Refuse(why, "the scheme must be mqtt:// or mqtts://");
    }
    if (text.ends_with('/')) {
        text.remove_suffix(1);
    }
    if (text.find('/') != std::string_view::npos) {
        return Refuse(why, "a broker URL has no path; give the topic with --topic");
    }
    // The last '@' divides, so a user name may hold one itself: "a@b@host" is user "a@b" on
    // "host".
    if (const auto at = text.rfind('@'); at != std::string_view::npos) {
        const std::string_view user = text.substr(0, at);
        if (user.find(':') != std::string_view::npos) {
            return Refuse(why, "no password in the URL; use --mqtt-password-file or "
                               "RINGTRACE_MQTT_PASSWORD");
        }
        if (user.empty()) {
            return Refuse(why, "the user name before '@' is empty");
        }
        url.user = user;
        text.remove_prefix(at + 1);
    }
    std::string_view host = text;
    std::string_view port;
    if (host.starts_with('[')) { // [::1]:1883
        const auto close = host.find(']');
        if (close == std::string_view::npos) {
            return Refuse(why, "an IPv6 address lacks its ']'");
        }
        // The port is cut out before host is narrowed, since both come from the same view. For
        // "[::1]:1883" close is 4, port becomes ":1883", then host "::1", and the colon is dropped
        // below.
        port = host.substr(close + 1);
        host = host.substr(1, close - 1);
        if (!port.empty() && !port.starts_with(':')) {
            return Refuse(why, "text after the IPv6 address is not a port");
        }
        port = port.empty() ? port : port.substr(1);
    } else if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
    }
    if (host.empty()) {
        return Refuse(why, "the host is missing");
    }
    url.host = host;
    // "host:" with nothing after the colon keeps the scheme's default port.
    if (!port.empty()) {
        int value = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        // from_chars stops at the first character that is no digit, so end must be the end of the
        // text: "1883x" is refused. A number too large for int comes back in ec.
        if (ec != std::errc{} || end != port.data() + port.size() || value < 1 || value > 65535) {
            return Refuse(why, "the port must be a number from 1 to 65535");
        }
        url.port = value;
    }
    return url;
}

std::string CMqttFeedUrl::Text() const {
    return broker.Text() + "/" + prefix;
}

bool IsMqttFeedName(std::string_view text) {
    return text.starts_with("mqtt://") || text.starts_with("mqtts://");
}

std::optional<CMqttFeedUrl> ParseMqttFeedUrl(std::string_view text, std::string* why) {
    const auto scheme = text.find("://");
    const auto slash =
        scheme == std::string_view::npos ? std::string_view::npos : text.find('/', scheme + 3);
    std::string_view prefix = slash == std::string_view::npos ? "" : text.substr(slash + 1);
    while (prefix.ends_with('/')) {
        prefix.remove_suffix(1);
    }
    // Tested before the prefix, so that a text without a scheme is told about the scheme and not
    // about a missing prefix.
    if (!IsMqttFeedName(text)) {
        return Refuse(why, "the scheme must be mqtt:// or mqtts://");
    }
    if (prefix.empty()) {
        return Refuse(why, "the topic prefix is missing: mqtt://host[:port]/PREFIX");
    }
    if (prefix.find_first_of("+#") != std::string_view::npos || prefix.starts_with('/')) {
        return Refuse(why, "the topic prefix takes no '+', '#' or empty first level");
    }
    // A prefix that is not empty means slash was found, so this part ends before it and holds no
    // path.
    const auto broker = ParseMqttUrl(text.substr(0, slash), why);
    if (!broker) {
        return std::nullopt;
    }
    return CMqttFeedUrl{*broker, std::string(prefix)};
}
