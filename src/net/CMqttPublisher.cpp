#include "net/CMqttPublisher.h"

#include <mosquitto.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr unsigned kFirstRetrySeconds = 1;
constexpr unsigned kLongestRetrySeconds = 30;
constexpr int kQos = 1;

// A discovery id: what Home Assistant takes in topics and ids ([a-zA-Z0-9_-]).
std::string DiscoveryId(const std::string& text) {
    std::string id;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        id += ok ? c : '_';
    }
    return id;
}

} // namespace

std::string CMqttPublisher::DefaultTopicPrefix(const std::string& host) {
    std::string prefix = "ringtrace/";
    for (const char c : host) {
        prefix += (c == '+' || c == '#' || c == '/') ? '_' : c;
    }
    return prefix;
}

std::vector<CMqttPublisher::CMessage> CMqttPublisher::DiscoveryMessages(const std::string& prefix,
                                                                        const std::string& host) {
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

CMqttPublisher::CMqttPublisher(CMqttPublisherSettings settings, Reporter reporter)
    : m_settings(std::move(settings)), m_reporter(std::move(reporter)),
      m_prefix(m_settings.topicPrefix.empty() ? DefaultTopicPrefix(m_settings.origin.host)
                                              : m_settings.topicPrefix) {
    while (m_prefix.ends_with('/')) {
        m_prefix.pop_back();
    }
    mosquitto_lib_init();
    m_mosq = mosquitto_new(nullptr, true, this);
    if (m_mosq == nullptr) {
        mosquitto_lib_cleanup();
        throw std::runtime_error("cannot make an MQTT client");
    }
    const auto fail = [this](const std::string& what, int rc) {
        mosquitto_destroy(m_mosq);
        mosquitto_lib_cleanup();
        throw std::runtime_error(what + ": " + mosquitto_strerror(rc));
    };
    mosquitto_connect_callback_set(m_mosq, &CMqttPublisher::OnConnect);
    mosquitto_disconnect_callback_set(m_mosq, &CMqttPublisher::OnDisconnect);
    mosquitto_publish_callback_set(m_mosq, &CMqttPublisher::OnPublish);
    mosquitto_reconnect_delay_set(m_mosq, kFirstRetrySeconds, kLongestRetrySeconds, true);
    const std::string status = m_prefix + "/status";
    if (const int rc = mosquitto_will_set(m_mosq, status.c_str(), 7, "offline", kQos, true)) {
        fail("cannot set the MQTT will", rc);
    }
    if (!m_settings.url.user.empty()) {
        const int rc = mosquitto_username_pw_set(
            m_mosq, m_settings.url.user.c_str(),
            m_settings.password.empty() ? nullptr : m_settings.password.c_str());
        m_settings.password.assign(m_settings.password.size(), '\0');
        m_settings.password.clear();
        if (rc != MOSQ_ERR_SUCCESS) {
            fail("cannot set the MQTT login", rc);
        }
    }
    if (m_settings.url.tls) {
        mosquitto_int_option(m_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        if (!m_settings.caFile.empty()) {
            if (const int rc = mosquitto_tls_set(m_mosq, m_settings.caFile.c_str(), nullptr,
                                                 nullptr, nullptr, nullptr)) {
                fail("cannot use the CA file " + m_settings.caFile, rc);
            }
        }
    }
    // A first attempt that fails (no broker yet) is retried by the network thread like a
    // lost connection, with backoff; only arguments libmosquitto refuses end here. The
    // network thread is not running yet: m_troubleTold needs no lock.
    const int rc = mosquitto_connect_async(m_mosq, m_settings.url.host.c_str(), m_settings.url.port,
                                           kKeepAliveSeconds);
    if (rc == MOSQ_ERR_INVAL) {
        fail("cannot connect to " + m_settings.url.Text(), rc);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        // A failure at once (refused, no such host) gets no callback: told here.
        m_troubleTold = true;
        Report("cannot reach the broker at " + m_settings.url.Text() + " (" +
               mosquitto_strerror(rc) + "); trying again, calls wait in memory");
        m_firstRetries = std::thread([this] { RetryFirstConnection(); });
        return;
    }
    if (const int started = mosquitto_loop_start(m_mosq)) {
        fail("cannot start the MQTT network thread", started);
    }
}

void CMqttPublisher::RetryFirstConnection() {
    unsigned delay = kFirstRetrySeconds;
    for (;;) {
        {
            std::unique_lock lock(m_stopLock);
            if (m_stopped.wait_for(lock, std::chrono::seconds(delay),
                                   [this] { return m_stopping; })) {
                return;
            }
        }
        if (mosquitto_connect_async(m_mosq, m_settings.url.host.c_str(), m_settings.url.port,
                                    kKeepAliveSeconds) == MOSQ_ERR_SUCCESS) {
            if (const int rc = mosquitto_loop_start(m_mosq)) {
                Report(std::string("cannot start the MQTT network thread: ") +
                       mosquitto_strerror(rc));
            }
            return;
        }
        delay = std::min(delay * 2, kLongestRetrySeconds);
    }
}

CMqttPublisher::~CMqttPublisher() {
    if (m_firstRetries.joinable()) {
        {
            std::lock_guard lock(m_stopLock);
            m_stopping = true;
        }
        m_stopped.notify_all();
        m_firstRetries.join();
    }
    {
        std::lock_guard lock(m_lock);
        if (m_connected) {
            Send({m_prefix + "/status", "offline", true});
        }
    }
    mosquitto_disconnect(m_mosq);
    mosquitto_loop_stop(m_mosq, false);
    mosquitto_destroy(m_mosq);
    mosquitto_lib_cleanup();
}

void CMqttPublisher::OnCallStored(const CCallRec& rec, std::size_t, const CFrameSlot&) {
    nlohmann::json call = CallToJson(rec, m_settings.origin);
    const std::string id = call["id"];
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

int CMqttPublisher::Send(const CMessage& message) {
    int mid = 0;
    const int rc = mosquitto_publish(m_mosq, &mid, message.topic.c_str(),
                                     static_cast<int>(message.payload.size()),
                                     message.payload.data(), kQos, message.retain);
    return rc == MOSQ_ERR_SUCCESS ? mid : -1;
}

void CMqttPublisher::SendNextCall() {
    if (!m_connected || m_inFlight || m_calls.empty()) {
        return;
    }
    const int mid = Send({m_prefix + "/call", m_calls.front(), false});
    if (mid < 0) {
        return; // tried again with the next call or the next session
    }
    m_inFlight = true;
    m_inFlightMid = mid;
    if (m_calls.size() == 1) { // the newest call: the retained last caller
        Send({m_prefix + "/last", m_calls.front(), true});
    }
}

void CMqttPublisher::Report(const std::string& line) const {
    if (m_reporter) {
        m_reporter(line);
    }
}

void CMqttPublisher::OnConnect(mosquitto* m, void* self, int rc) {
    auto& p = *static_cast<CMqttPublisher*>(self);
    std::lock_guard lock(p.m_lock);
    if (rc != 0) {
        p.m_refused = true;
        p.Report("the broker at " + p.m_settings.url.Text() + " refused the connection (" +
                 mosquitto_connack_string(rc) +
                 "); not trying again, calls are still captured and logged");
        mosquitto_disconnect(m);
        return;
    }
    if (p.m_troubleTold) {
        p.Report("connected to the broker at " + p.m_settings.url.Text() + " again");
    }
    p.m_connected = true;
    p.m_troubleTold = false;
    p.m_dropTold = false;
    p.Send({p.m_prefix + "/status", "online", true});
    if (p.m_settings.discovery) {
        for (const CMessage& config : DiscoveryMessages(p.m_prefix, p.m_settings.origin.host)) {
            p.Send(config);
        }
    }
    p.SendNextCall();
}

void CMqttPublisher::OnDisconnect(mosquitto*, void* self, int rc) {
    auto& p = *static_cast<CMqttPublisher*>(self);
    std::lock_guard lock(p.m_lock);
    const bool wasConnected = std::exchange(p.m_connected, false);
    if (rc == 0 || p.m_refused || p.m_troubleTold) {
        return; // our own disconnect, or already told
    }
    p.m_troubleTold = true;
    p.Report((wasConnected ? "lost the broker at " : "cannot reach the broker at ") +
             p.m_settings.url.Text() + " (" + mosquitto_strerror(rc) +
             "); trying again, calls wait in memory");
}

void CMqttPublisher::OnPublish(mosquitto*, void* self, int mid) {
    auto& p = *static_cast<CMqttPublisher*>(self);
    std::lock_guard lock(p.m_lock);
    if (!p.m_inFlight || mid != p.m_inFlightMid) {
        return; // status, discovery or last caller
    }
    p.m_inFlight = false;
    p.m_calls.pop_front();
    p.SendNextCall();
}
