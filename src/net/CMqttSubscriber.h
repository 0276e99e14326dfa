// A line fed by a broker: subscribes to PREFIX/call (QoS 1) and hands each call to the sink,
// read back into its frame (CBrokerCall); the owner then takes it along its capture road with
// TakeCall, once per id. The broker keeps the subscriber's session while it is away (a client
// id of its own, clean session off), so calls published meanwhile come when it is back; a call
// sent again after a reconnect or a restart, or one the log holds already, is dropped by its
// id. A payload that is no call is told (one line each) and skipped.
#pragma once

#include "calls/CCallRecArray.h"
#include "capture/CCaptureRoad.h"
#include "net/CBrokerCall.h"
#include "net/CMqttClient.h"
#include "net/MqttProfile.h"
#include "net/MqttUrl.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>

struct CMqttSubscriberSettings {
    CMqttFeedUrl feed;
    std::string password; // used for the login only, never shown
    std::string caFile;
    // Who consumes here (the program and its call log): with the host and the prefix it makes
    // the client id, so that two consumers never share one session.
    std::string consumer;

    // The settings of the feed that feedUrl names, with the password read from
    // login.passwordFile (or RINGTRACE_MQTT_PASSWORD) and login.caFile. Nothing, with *why set,
    // when the URL or the password file does not read; *warning is set when other users may
    // read the password file.
    static std::optional<CMqttSubscriberSettings> Make(const std::string& feedUrl,
                                                       const CMqttProfile& login,
                                                       const std::string& consumer,
                                                       std::string* why, std::string* warning);
};

class CMqttSubscriber final : private CMqttClient {
public:
    using CMqttClient::Reporter;
    // Ids remembered, and records of the log looked at for the ids it holds.
    static constexpr std::size_t kRememberedIds = 10000;
    static constexpr std::size_t kLoggedRecordsSeen = 1000;

    // Starts the network thread; recs (the records the log holds, and those taken since) and
    // sink must outlive the subscriber. Throws std::runtime_error when libmosquitto cannot be
    // set up (bad TLS files).
    CMqttSubscriber(CMqttSubscriberSettings settings, CBrokerCallSink& sink,
                    const CCallRecArray& recs, Reporter reporter);
    ~CMqttSubscriber() override;

    // On the owner's thread: takes the call along the road, dated as it was stored, unless a
    // call of its id was taken before or is in the last records of recs. Its index in the
    // record array, or nothing for a duplicate.
    std::optional<std::size_t> TakeCall(CCaptureRoad& road, const CBrokerCall& call);

    // "ringtrace-" and 12 hex digits.
    static std::string ClientId(const std::string& host, const std::string& prefix,
                                const std::string& consumer);
    const std::string& Topic() const { return m_topic; }
    // The broker has granted the subscription.
    bool Subscribed() const { return m_subscribed.load(); }

private:
    void OnSessionUp() override;
    void OnSessionDown() override;
    void OnMessage(std::string_view payload) override;
    void OnSubscribed() override;
    std::string WhileAway(bool givenUp) const override;

    // The ids of the last records of the array as a publisher on port gave them (the same call
    // within a minute again: "-2", "-3", ...).
    void SeedFromLog(const std::string& port);
    void Remember(const std::string& id);

    CBrokerCallSink& m_sink;
    const CCallRecArray& m_recs;
    std::string m_topic;
    std::atomic<bool> m_subscribed{false};

    std::mutex m_lock; // guards what follows
    bool m_lost = false;
    bool m_closing = false;

    // Used on the owner's thread only.
    std::set<std::string> m_seededPorts;
    std::unordered_set<std::string> m_ids;
    std::deque<std::string> m_idOrder; // oldest first, to forget beyond kRememberedIds
};
