/*
 * Queues stored calls as JSON and publishes them in order, one at a time. OnCallStored appends to
 * m_calls, SendNextCall hands the front to libmosquitto, and OnPublished removes it on
 * acknowledgement and sends the next. The queue and the session flags are shared between the
 * storing thread and the network thread under this class's own m_lock, which may be held while the
 * base takes its lock, not the other way round.
 */
#include "net/CMqttPublisher.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace {

// A discovery id: what Home Assistant takes in topics and ids ([a-zA-Z0-9_-]).
std::string DiscoveryId(const std::string& text) {
    std::string id;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        // Works byte by byte: "ringtrace/my.pc" becomes "ringtrace_my_pc", and a two-byte UTF-8
        // letter becomes two underscores.
        id += ok ? c : '_';
    }
    return id;
}

} // namespace

std::string CMqttPublisher::DefaultTopicPrefix(const std::string& host) {
    std::string prefix = "ringtrace/";
    for (const char c : host) {
        // '+' and '#' are wildcards in MQTT, and a '/' would add a topic level: host "a/b" gives
        // "ringtrace/a_b".
        prefix += (c == '+' || c == '#' || c == '/') ? '_' : c;
    }
    return prefix;
}

std::vector<CMqttPublisher::CMessage> CMqttPublisher::DiscoveryMessages(const std::string& prefix,
                                                                        const std::string& host) {
    // Taken from the prefix, not the host, so publishers on one host can have separate entities.
    // Prefix "ringtrace/pc" gives the topic
    // "homeassistant/sensor/ringtrace_pc/last_caller/config".
    const std::string node = DiscoveryId(prefix);
    const nlohmann::json device = {{"identifiers", {node}},
                                   {"name", "Ringtrace " + host},
                                   {"manufacturer", "Ringtrace"},
                                   {"model", "Caller ID monitor"}};
    const nlohmann::json origin = {{"name", "Ringtrace"}};
    const nlohmann::json sensor = {
        {"name", "Last caller"},
        {"unique_id", node + "_last_caller"},
        {"state_topic", prefix + "/last"},
        // A sensor's state holds at most 255 characters; the whole call is in the attributes.
        {"value_template", "{{ value_json.display[:255] }}"},
        {"json_attributes_topic", prefix + "/last"},
        {"availability_topic", prefix + "/status"},
        {"icon", "mdi:phone-incoming"},
        {"device", device},
        {"origin", origin}};
    const nlohmann::json event = {{"name", "Call"},
                                  {"unique_id", node + "_call"},
                                  {"state_topic", prefix + "/call"},
                                  {"event_types", {"call"}},
                                  {"availability_topic", prefix + "/status"},
                                  {"icon", "mdi:phone-ring"},
                                  {"device", device},
                                  {"origin", origin}};
    return {{"homeassistant/sensor/" + node + "/last_caller/config", sensor.dump(), true},
            {"homeassistant/event/" + node + "/call/config", event.dump(), true}};
}

namespace {

// The empty last field is the client id, which makes a clean session: waiting calls are kept in
// m_calls, not by the broker.
CMqttConnectionSettings ConnectionOf(const CMqttPublisherSettings& settings) {
    return {settings.url, settings.password, settings.caFile, {}};
}

// How long a clean stop waits for the calls still waiting while the broker is there.
constexpr std::chrono::seconds kStopGrace{3};

} // namespace

// The order of initialisation matters: the base copies what it needs before settings is moved
// from, and m_prefix reads m_settings, which is declared before it.
CMqttPublisher::CMqttPublisher(CMqttPublisherSettings settings, Reporter reporter)
    : CMqttClient(ConnectionOf(settings), std::move(reporter)), m_settings(std::move(settings)),
      m_prefix(m_settings.topicPrefix.empty() ? DefaultTopicPrefix(m_settings.origin.host)
                                              : m_settings.topicPrefix) {
    m_settings.password.assign(m_settings.password.size(), '\0');
    m_settings.password.clear();
    // "home/calls//" becomes "home/calls"; otherwise the topics would have an empty level, as in
    // "home/calls//call".
    while (m_prefix.ends_with('/')) {
        m_prefix.pop_back();
    }
    // The will needs the final prefix and must precede the connection. Start comes last because
    // the hooks can run from then on and use the members.
    SetWill(m_prefix + "/status", "offline");
    Start();
}

CMqttPublisher::~CMqttPublisher() {
    {
        std::unique_lock lock(m_lock);
        // Also while the first connection is still being made.
        m_sent.wait_for(lock, kStopGrace,
                        [this] { return m_calls.empty() || (!m_connected && Unreachable()); });
        // A clean disconnect makes the broker discard the will, so "offline" has to be published
        // explicitly.
        if (m_connected) {
            Publish(m_prefix + "/status", "offline", true);
        }
    }
    // Outside the lock: Stop joins the network thread, whose hooks take m_lock, so holding it here
    // could deadlock.
    Stop();
}

void CMqttPublisher::OnCallStored(const CCallRec& rec, std::size_t, const CFrameSlot&) {
    nlohmann::json call = CallToJson(rec, m_settings.origin);
    const std::string id = call["id"];
    // Compares the id without its suffix. Calls with ids A, A, B, A go out as A, A-2, B, A.
    m_sameIdRun = id == m_lastId ? m_sameIdRun + 1 : 1;
    m_lastId = id;
    if (m_sameIdRun > 1) {
        call["id"] = id + "-" + std::to_string(m_sameIdRun);
    }
    std::string payload = call.dump();
    std::lock_guard lock(m_lock);
    m_calls.push_back(std::move(payload));
    // Over the bound the oldest call not in flight goes; it stays in the call log.
    const std::size_t keep = m_settings.maxWaiting + (m_inFlight ? 1 : 0);
    if (m_calls.size() > keep) {
        m_calls.erase(m_calls.begin() + (m_inFlight ? 1 : 0));
        if (!m_dropTold) {
            m_dropTold = true;
            Report("more than " + std::to_string(m_settings.maxWaiting) +
                   " calls wait for the broker; the oldest are dropped from the queue (the "
                   "call log keeps them)");
        }
    }
    SendNextCall();
}

// The payload stays at the front until acknowledged, so a failed Publish loses nothing.
void CMqttPublisher::SendNextCall() {
    if (!m_connected || m_inFlight || m_calls.empty()) {
        return;
    }
    const int mid = Publish(m_prefix + "/call", m_calls.front(), false);
    if (mid < 0) {
        return; // tried again with the next call or the next session
    }
    m_inFlight = true;
    m_inFlightMid = mid;
    // While a backlog drains, older calls skip the retained topic. This second message's id is not
    // recorded, so its acknowledgement does not touch the queue.
    if (m_calls.size() == 1) { // the newest call: the retained last caller
        Publish(m_prefix + "/last", m_calls.front(), true);
    }
}

std::string CMqttPublisher::WhileAway(bool givenUp) const {
    return givenUp ? "calls are still captured and logged" : "calls wait in memory";
}

// A call in flight when the session broke keeps m_inFlight set, so SendNextCall does nothing here
// and the queue moves on with that call's acknowledgement.
void CMqttPublisher::OnSessionUp() {
    std::lock_guard lock(m_lock);
    m_connected = true;
    m_dropTold = false;
    Publish(m_prefix + "/status", "online", true);
    if (m_settings.discovery) {
        for (const CMessage& config : DiscoveryMessages(m_prefix, m_settings.origin.host)) {
            Publish(config.topic, config.payload, config.retain);
        }
    }
    SendNextCall();
}

void CMqttPublisher::OnSessionDown() {
    {
        std::lock_guard lock(m_lock);
        m_connected = false;
    }
    // Wakes the destructor, which stops waiting once the broker is known to be away.
    m_sent.notify_all();
}

void CMqttPublisher::OnPublished(int mid) {
    {
        std::lock_guard lock(m_lock);
        if (!m_inFlight || mid != m_inFlightMid) {
            return; // status, discovery or last caller
        }
        m_inFlight = false;
        m_calls.pop_front();
        SendNextCall();
    }
    m_sent.notify_all();
}
