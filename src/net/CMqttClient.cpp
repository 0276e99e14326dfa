/*
 * Keeps one libmosquitto client connected from a thread of its own. Start launches RunNetwork,
 * whose loop turns make libmosquitto run the static callbacks; these turn the void pointer back
 * into the object and pass events to the virtual hooks. When a connection fails, ConnectionFailed
 * decides between another try and giving up. m_lock guards the session state and is released
 * before reports and hooks, because a derived class may hold its own lock while it calls
 * Unreachable, and the opposite order could deadlock.
 */
#include "net/CMqttClient.h"

#include "net/CMosquittoLibrary.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr int kQos = 1;
constexpr std::chrono::seconds kFirstRetry{1};
constexpr std::chrono::seconds kLongestRetry{30};
// How long a stop waits for the last messages and the goodbye to leave.
constexpr std::chrono::seconds kStopGrace{2};
// One turn of the network loop: short enough that a stop is seen at once.
constexpr int kLoopTurnMs = 100;

} // namespace

// A constructor that throws gets no destructor call, so the failure paths undo the setup by hand:
// before mosquitto_new has succeeded only the library's init, afterwards the client as well,
// through fail.
CMqttClient::CMqttClient(CMqttConnectionSettings settings, Reporter reporter)
    : m_settings(std::move(settings)), m_reporter(std::move(reporter)),
      m_mosquitto(std::make_shared<const CMosquittoLibrary>()) {
    if (!m_mosquitto->Usable()) {
        throw std::runtime_error("not available: " + m_mosquitto->Problem());
    }
    m_mosquitto->mosquitto_lib_init();
    // libmosquitto takes a null id only together with a clean session, so both follow from the
    // same test. The last argument, this, comes back as self in the callbacks.
    const bool cleanSession = m_settings.clientId.empty();
    m_mosq = m_mosquitto->mosquitto_new(cleanSession ? nullptr : m_settings.clientId.c_str(),
                                        cleanSession, this);
    if (m_mosq == nullptr) {
        m_mosquitto->mosquitto_lib_cleanup();
        throw std::runtime_error("cannot make an MQTT client");
    }
    const auto fail = [this](const std::string& what, int rc) {
        m_mosquitto->mosquitto_destroy(m_mosq);
        m_mosquitto->mosquitto_lib_cleanup();
        throw std::runtime_error(what + ": " + m_mosquitto->mosquitto_strerror(rc));
    };
    // Messages are handed over from other threads than the network loop's.
    m_mosquitto->mosquitto_threaded_set(m_mosq, true);
    m_mosquitto->mosquitto_connect_callback_set(m_mosq, &CMqttClient::OnConnectCallback);
    m_mosquitto->mosquitto_disconnect_callback_set(m_mosq, &CMqttClient::OnDisconnectCallback);
    m_mosquitto->mosquitto_publish_callback_set(m_mosq, &CMqttClient::OnPublishCallback);
    m_mosquitto->mosquitto_message_callback_set(m_mosq, &CMqttClient::OnMessageCallback);
    m_mosquitto->mosquitto_subscribe_callback_set(m_mosq, &CMqttClient::OnSubscribeCallback);
    m_mosquitto->mosquitto_log_callback_set(m_mosq, &CMqttClient::OnLogCallback);
    if (!m_settings.url.user.empty()) {
        // An empty password goes as null, which means a user name alone. The copy in m_settings is
        // overwritten before rc is looked at, so that the throwing path clears it too.
        const int rc = m_mosquitto->mosquitto_username_pw_set(
            m_mosq, m_settings.url.user.c_str(),
            m_settings.password.empty() ? nullptr : m_settings.password.c_str());
        m_settings.password.assign(m_settings.password.size(), '\0');
        m_settings.password.clear();
        if (rc != MOSQ_ERR_SUCCESS) {
            fail("cannot set the MQTT login", rc);
        }
    }
    if (m_settings.url.tls) {
        m_mosquitto->mosquitto_int_option(m_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        if (!m_settings.caFile.empty()) {
            if (const int rc = m_mosquitto->mosquitto_tls_set(m_mosq, m_settings.caFile.c_str(),
                                                              nullptr, nullptr, nullptr, nullptr)) {
                fail("cannot use the CA file " + m_settings.caFile, rc);
            }
        }
    }
}

// The thread must have been joined by now: the derived part is already destroyed, so a late
// callback would reach a pure virtual hook, and destroying a std::thread that is still joinable
// ends the program.
CMqttClient::~CMqttClient() {
    m_mosquitto->mosquitto_destroy(m_mosq);
    m_mosquitto->mosquitto_lib_cleanup();
}

void CMqttClient::SetWill(const std::string& topic, const std::string& payload) {
    // The will travels in the CONNECT packet, so one set later would miss the connection already
    // made. If this throws in a derived constructor, the base is complete and its destructor frees
    // the client.
    if (const int rc = m_mosquitto->mosquitto_will_set(
            m_mosq, topic.c_str(), static_cast<int>(payload.size()), payload.data(), kQos, true)) {
        throw std::runtime_error(std::string("cannot set the MQTT will: ") +
                                 m_mosquitto->mosquitto_strerror(rc));
    }
}

void CMqttClient::Start() {
    m_loopStarted = true;
    m_network = std::thread([this] { RunNetwork(); });
}

// The flag is set under the lock so that a thread about to wait in PauseUnlessStopped cannot miss
// it; the notification then cuts a backoff pause short. Must not be called from a callback, as the
// network thread cannot join itself. A second call does nothing.
void CMqttClient::Stop() {
    if (!m_loopStarted) {
        return;
    }
    {
        std::lock_guard lock(m_stopLock);
        m_stopping = true;
    }
    m_stopped.notify_all();
    m_mosquitto->mosquitto_disconnect(m_mosq); // the goodbye follows what is queued
    m_network.join();
    m_loopStarted = false;
}

bool CMqttClient::Stopping() {
    std::lock_guard lock(m_stopLock);
    return m_stopping;
}

bool CMqttClient::PauseUnlessStopped(std::chrono::seconds pause) {
    std::unique_lock lock(m_stopLock);
    // wait_for returns the predicate's value, so a spurious wake-up does not end the pause, and
    // true means that it passed in full.
    return !m_stopped.wait_for(lock, pause, [this] { return m_stopping; });
}

// rc steers the loop: success means take another turn, anything else falls through to the failure
// part below. A connect call that fails at once therefore gets the same handling as a connection
// lost later.
void CMqttClient::RunNetwork() {
    std::chrono::seconds retry = kFirstRetry;
    int rc = m_mosquitto->mosquitto_connect_async(m_mosq, m_settings.url.host.c_str(),
                                                  m_settings.url.port, kKeepAliveSeconds);
    std::chrono::steady_clock::time_point stopAt{};
    for (;;) {
        if (rc == MOSQ_ERR_SUCCESS) {
            rc = m_mosquitto->mosquitto_loop(m_mosq, kLoopTurnMs, 1);
            if (Stopping()) {
                // Until the goodbye has left (the connection then ends) or the grace is over.
                const auto now = std::chrono::steady_clock::now();
                // The zero time point means that no deadline is set yet. If the stop is first seen
                // at 10 s, stopAt becomes 12 s and later turns leave it there, so the grace cannot
                // keep moving.
                if (stopAt == std::chrono::steady_clock::time_point{}) {
                    stopAt = now + kStopGrace;
                }
                if (rc != MOSQ_ERR_SUCCESS || now >= stopAt) {
                    return;
                }
            }
            if (rc == MOSQ_ERR_SUCCESS) {
                std::lock_guard lock(m_lock);
                // A turn can succeed before the broker has accepted the login. Resetting the pause
                // on that alone would keep a broker that drops new connections at one try a
                // second.
                if (m_sessionUp) {
                    retry = kFirstRetry;
                }
                continue;
            }
        }
        // Tested before ConnectionFailed so that an ending during a stop is not reported as an
        // outage.
        if (Stopping()) {
            return;
        }
        if (ConnectionFailed(rc)) {
            return; // told: nothing more to try
        }
        if (!PauseUnlessStopped(retry)) {
            return;
        }
        // The pauses run 1, 2, 4, 8, 16 and then 30 s, as 32 is cut to the limit.
        retry = std::min(retry * 2, kLongestRetry);
        rc = m_mosquitto->mosquitto_reconnect_async(m_mosq);
    }
}

// Decides everything under the lock and speaks after releasing it. There are three outcomes: a
// refusal already told by OnConnectCallback ends quietly, a TLS failure is told and ends, and
// other failures return true for no one but lead to a retry, told if they open the outage.
bool CMqttClient::ConnectionFailed(int rc) {
    std::unique_lock lock(m_lock);
    const bool wasUp = std::exchange(m_sessionUp, false);
    const bool alreadyGivenUp = m_givenUp;
    // A handshake failure shows as the library's TLS code, as text caught by OnLogCallback, or as
    // EPROTO in errno. An accepted session clears the text, so old words do not condemn a later
    // loss.
    const bool tls =
        !m_givenUp && m_settings.url.tls &&
        (rc == MOSQ_ERR_TLS || !m_tlsError.empty() || (rc == MOSQ_ERR_ERRNO && errno == EPROTO));
    const std::string tlsWhy =
        m_tlsError.empty() ? m_mosquitto->mosquitto_strerror(rc) : m_tlsError;
    m_givenUp = m_givenUp || tls;
    const bool tell = !m_givenUp && !std::exchange(m_troubleTold, true);
    lock.unlock();
    // Runs for failed retries too, even if no session was up. m_troubleTold and m_givenUp are
    // already set here, so a waiter woken by the hook sees Unreachable() return true.
    OnSessionDown();
    if (alreadyGivenUp) {
        return true; // told when it happened
    }
    if (tls) {
        Report("the TLS handshake with the broker at " + m_settings.url.Text() + " failed (" +
               tlsWhy + (m_settings.caFile.empty() ? "; no CA file beside the system's" : "") +
               "); not trying again, " + WhileAway(true));
        return true;
    }
    if (tell) {
        Report((wasUp ? "lost the broker at " : "cannot reach the broker at ") +
               m_settings.url.Text() + " (" + m_mosquitto->mosquitto_strerror(rc) +
               "); trying again, " + WhileAway(false));
    }
    return false;
}

// False while the first attempt is still undecided: there is no session then, but no trouble has
// been told either.
bool CMqttClient::Unreachable() {
    std::lock_guard lock(m_lock);
    return !m_sessionUp && (m_troubleTold || m_givenUp);
}

// An id means accepted for sending, not delivered; OnPublished brings the same id once the broker
// has acknowledged. MQTT ids are positive, so -1 cannot be mistaken for one.
int CMqttClient::Publish(const std::string& topic, const std::string& payload, bool retain) {
    int mid = 0;
    const int rc = m_mosquitto->mosquitto_publish(m_mosq, &mid, topic.c_str(),
                                                  static_cast<int>(payload.size()), payload.data(),
                                                  kQos, retain);
    return rc == MOSQ_ERR_SUCCESS ? mid : -1;
}

// Returns libmosquitto's result code, where 0 is success, unlike Publish, which returns an id.
int CMqttClient::Subscribe(const std::string& filter) {
    return m_mosquitto->mosquitto_subscribe(m_mosq, nullptr, filter.c_str(), kQos);
}

void CMqttClient::Report(const std::string& line) const {
    if (m_reporter) {
        m_reporter(line);
    }
}

// On a refusal m_givenUp is set before the disconnect, so ConnectionFailed then ends the thread
// without a second report. On success the state is updated before OnSessionUp, and "again" is
// reported only after a told outage.
void CMqttClient::OnConnectCallback(mosquitto* m, void* self, int rc) {
    auto& c = *static_cast<CMqttClient*>(self);
    std::unique_lock lock(c.m_lock);
    if (rc != 0) {
        c.m_givenUp = true;
        lock.unlock();
        c.Report("the broker at " + c.m_settings.url.Text() + " refused the connection (" +
                 c.m_mosquitto->mosquitto_connack_string(rc) + "); not trying again, " +
                 c.WhileAway(true));
        c.m_mosquitto->mosquitto_disconnect(m);
        return;
    }
    const bool wasTold = std::exchange(c.m_troubleTold, false);
    c.m_sessionUp = true;
    c.m_tlsError.clear();
    lock.unlock();
    if (wasTold) {
        c.Report("connected to the broker at " + c.m_settings.url.Text() + " again");
    }
    c.OnSessionUp();
}

void CMqttClient::OnDisconnectCallback(mosquitto*, void* self, int rc) {
    auto& c = *static_cast<CMqttClient*>(self);
    if (rc == 0) { // our own goodbye
        std::unique_lock lock(c.m_lock);
        if (std::exchange(c.m_sessionUp, false)) {
            lock.unlock();
            c.OnSessionDown();
        }
    }
    // A lost connection is seen by the network loop, which tells and retries.
}

void CMqttClient::OnPublishCallback(mosquitto*, void* self, int mid) {
    static_cast<CMqttClient*>(self)->OnPublished(mid);
}

// Subscribe sends one filter per request, so the first entry is the whole answer; 0, 1 and 2 are
// granted levels.
void CMqttClient::OnSubscribeCallback(mosquitto*, void* self, int, int count,
                                      const int* grantedQos) {
    // 0x80 for a filter the broker refused.
    if (count > 0 && grantedQos != nullptr && grantedQos[0] <= 2) {
        static_cast<CMqttClient*>(self)->OnSubscribed();
    }
}

// The view points into libmosquitto's message and is valid only during the call, so an override
// must copy what it keeps. An empty payload still arrives, with length 0.
void CMqttClient::OnMessageCallback(mosquitto*, void* self, const mosquitto_message* message) {
    if (message != nullptr) {
        const auto length =
            message->payloadlen > 0 ? static_cast<std::size_t>(message->payloadlen) : 0u;
        static_cast<CMqttClient*>(self)->OnMessage(
            std::string_view(static_cast<const char*>(message->payload), length));
    }
}

void CMqttClient::OnLogCallback(mosquitto*, void* self, int level, const char* text) {
    // OpenSSL's own words for a failed handshake ("certificate verify failed").
    constexpr std::string_view kOpenSsl = "OpenSSL Error";
    if (level != MOSQ_LOG_ERR || text == nullptr || std::string_view(text).find(kOpenSsl) != 0) {
        return;
    }
    auto& c = *static_cast<CMqttClient*>(self);
    std::string_view why(text);
    // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed"
    if (const auto colons = why.rfind("::"); colons != std::string_view::npos) {
        // Leaves "certificate verify failed" of the line above. Text with neither separator is
        // kept whole.
        why.remove_prefix(colons + 2);
    } else if (const auto colon = why.rfind(": "); colon != std::string_view::npos) {
        why.remove_prefix(colon + 2);
    }
    std::lock_guard lock(c.m_lock);
    c.m_tlsError = why;
}
