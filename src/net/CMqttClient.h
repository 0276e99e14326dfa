// One connection to an MQTT broker over libmosquitto, shared by the publisher and the broker
// feed: the login, TLS (the system's CA store and an optional CA file), the will, and the
// network thread with its reconnect backoff (1 s doubling to 30 s). A broker that is away (at
// start or later) is told once per outage and tried again; a refused login or a failed TLS
// handshake is told once and not tried again, since no retry can mend either. Reports go to
// the reporter, one line each, on the network thread.
#pragma once

#include "net/MqttUrl.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

struct mosquitto;
struct mosquitto_message;
class CMosquittoLibrary;

struct CMqttConnectionSettings {
    CMqttUrl url;
    std::string password; // used for the login only, never shown
    std::string caFile;   // for mqtts://, beside the system's CA store
    // Empty: an id of the broker's choosing and a clean session. Else the broker keeps the
    // session (subscriptions, QoS 1 messages) while the client is away.
    std::string clientId;
};

class CMqttClient {
public:
    using Reporter = std::function<void(const std::string& line)>;

    CMqttClient(const CMqttClient&) = delete;
    CMqttClient& operator=(const CMqttClient&) = delete;

protected:
    // Makes the client; throws std::runtime_error when libmosquitto cannot be loaded or set up
    // (bad TLS files). Nothing is sent before Start.
    CMqttClient(CMqttConnectionSettings settings, Reporter reporter);
    // Stop must have run.
    virtual ~CMqttClient();

    // A retained message the broker publishes when the connection dies; before Start.
    void SetWill(const std::string& topic, const std::string& payload);
    // The first connection attempt and the network thread; at the end of the derived
    // constructor, as the callbacks below run from then on.
    void Start();
    // Disconnects and ends the network thread: no callback runs afterwards. At the start of the
    // derived destructor.
    void Stop();

    // A session is up (on the network thread).
    virtual void OnSessionUp() = 0;
    // No session: the broker went away, cannot be reached or refused, or Stop disconnected;
    // may come more than once.
    virtual void OnSessionDown() {}
    // A message's payload (on the network thread).
    virtual void OnMessage(std::string_view payload) { static_cast<void>(payload); }
    virtual void OnPublished(int mid) { static_cast<void>(mid); }
    // The broker granted a subscription.
    virtual void OnSubscribed() {}
    // What the reports of an outage add about the calls: while retrying, and after giving up.
    virtual std::string WhileAway(bool givenUp) const = 0;

    // Hands one message to libmosquitto at QoS 1; its message id, or -1 when refused.
    int Publish(const std::string& topic, const std::string& payload, bool retain);
    int Subscribe(const std::string& filter);
    void Report(const std::string& line) const;
    const CMqttUrl& Url() const { return m_settings.url; }
    // No session, and the outage (or a refusal) has been told: nothing goes out for now.
    bool Unreachable();

private:
    static void OnConnectCallback(mosquitto* m, void* self, int rc);
    static void OnDisconnectCallback(mosquitto* m, void* self, int rc);
    static void OnPublishCallback(mosquitto* m, void* self, int mid);
    static void OnSubscribeCallback(mosquitto* m, void* self, int mid, int count,
                                    const int* grantedQos);
    static void OnMessageCallback(mosquitto* m, void* self, const mosquitto_message* message);
    static void OnLogCallback(mosquitto* m, void* self, int level, const char* text);
    // The network thread: the first connection, the loop, and every retry after a failure,
    // with backoff, until Stop or a failure no retry can mend.
    void RunNetwork();
    // A connection that failed or ended with rc: told (once per outage); true when it is not to
    // be tried again (a refused login, a failed TLS handshake).
    bool ConnectionFailed(int rc);
    bool Stopping();
    // Waits for the pause; false when Stop came first.
    bool PauseUnlessStopped(std::chrono::seconds pause);

    CMqttConnectionSettings m_settings;
    Reporter m_reporter;
    std::shared_ptr<const CMosquittoLibrary> m_mosquitto; // shared: the stand-in has none
    mosquitto* m_mosq = nullptr;
    std::thread m_network;
    bool m_loopStarted = false;

    std::mutex m_stopLock;
    std::condition_variable m_stopped;
    bool m_stopping = false;

    std::mutex m_lock;          // guards what follows
    bool m_sessionUp = false;   // connected, the broker accepted us
    bool m_troubleTold = false; // the current outage has been reported
    bool m_givenUp = false;     // refused or TLS failed: no more attempts
    std::string m_tlsError;     // what OpenSSL said last
};
