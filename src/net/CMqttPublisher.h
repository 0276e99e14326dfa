// A call sink that publishes every stored call to an MQTT broker: PREFIX/call (QoS 1, one JSON
// object per call), PREFIX/last (the same, retained), PREFIX/status ("online", retained, and
// "offline" as the will and on a clean stop) and, unless turned off, Home Assistant discovery
// configs (retained) for a "last caller" sensor and a "call" event entity.
//
// The broker is spoken to on the connection's network thread (CMqttClient); OnCallStored only
// queues, so capture is never held up. The calls stored while the broker is away wait in
// memory, up to a bound (the oldest dropped, told once), and go out in order when it is back;
// a clean stop waits a moment for those still waiting unless the broker is known to be away. Every
// report (lost, back, refused, dropped) is one line handed to the reporter, on the network thread.
#pragma once

#include "capture/CCallSink.h"
#include "net/CMqttClient.h"
#include "net/CallJson.h"
#include "net/MqttUrl.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

struct CMqttPublisherSettings {
    CMqttUrl url;
    std::string password;    // used for the login only, never shown
    std::string topicPrefix; // "ringtrace/HOST" when empty
    bool discovery = true;
    std::string caFile;            // for mqtts://, beside the system's CA store
    CCallOrigin origin;            // the line's name and the host, in every call's JSON
    std::size_t maxWaiting = 1000; // calls kept while the broker is away
};

class CMqttPublisher final : public CCallSink, private CMqttClient {
public:
    using CMqttClient::Reporter;

    // Starts the network thread and the first connection attempt; throws std::runtime_error
    // when libmosquitto cannot even be set up (bad TLS files).
    CMqttPublisher(CMqttPublisherSettings settings, Reporter reporter);
    // Lets the calls still waiting go out for a moment unless the broker is away, publishes
    // "offline", disconnects and stops the network thread.
    ~CMqttPublisher() override;

    void OnCallStored(const CCallRec& rec, std::size_t index, const CFrameSlot& frame) override;

    // The topics, for the tests and the help text.
    const std::string& TopicPrefix() const { return m_prefix; }
    // "ringtrace/HOST", with characters MQTT topics do not take ('+', '#') replaced by '_'.
    static std::string DefaultTopicPrefix(const std::string& host);

    // A payload published, as it goes to the broker.
    struct CMessage {
        std::string topic;
        std::string payload;
        bool retain = false;
    };
    // The discovery configs for prefix (topic and payload each), as published on connect.
    static std::vector<CMessage> DiscoveryMessages(const std::string& prefix,
                                                   const std::string& host);

private:
    void OnSessionUp() override;
    void OnSessionDown() override;
    void OnPublished(int mid) override;
    std::string WhileAway(bool givenUp) const override;

    // Sends the oldest waiting call when a session is up and no call is in flight; with
    // m_lock held. One call at a time keeps the order across a reconnect: libmosquitto sends
    // the one in flight again itself.
    void SendNextCall();

    CMqttPublisherSettings m_settings;
    std::string m_prefix;

    std::mutex m_lock;               // guards what follows
    std::condition_variable m_sent;  // a call went out, or the session ended
    bool m_connected = false;        // a session is up
    bool m_dropTold = false;         // drops since the last session have been reported
    std::deque<std::string> m_calls; // payloads not yet acknowledged, oldest first
    bool m_inFlight = false;         // m_calls.front() is with libmosquitto as m_inFlightMid
    int m_inFlightMid = 0;

    // Calls of the same minute with the same bytes share a CallId: the second and later of a
    // run get "-2", "-3", ... so that a consumer's duplicate check keeps them apart. Used on
    // the capture thread only.
    std::string m_lastId;
    unsigned m_sameIdRun = 0;
};
