/*
 * Receives calls that a publisher sends to PREFIX/call and feeds them into this program. On the
 * network thread OnMessage decodes the JSON and posts the call to the sink; TakeCall later drops
 * repeats and passes the frame to the capture road. m_lock covers only m_lost and m_closing. The
 * remembered ids have no lock, so calls of TakeCall must not overlap.
 */
#include "net/CMqttSubscriber.h"

#include "net/CallJson.h"
#include "platform/LocalHost.h"

#include <string_view>
#include <utility>

namespace {

CMqttConnectionSettings ConnectionOf(const CMqttSubscriberSettings& settings) {
    return {settings.feed.broker, settings.password, settings.caFile,
            CMqttSubscriber::ClientId(HostName(), settings.feed.prefix, settings.consumer)};
}

} // namespace

// The feed address is parsed first, so a bad one fails before the password file is read.
std::optional<CMqttSubscriberSettings>
CMqttSubscriberSettings::Make(const std::string& feedUrl, const CMqttProfile& login,
                              const std::string& consumer, std::string* why, std::string* warning) {
    std::string problem;
    const auto feed = ParseMqttFeedUrl(feedUrl, &problem);
    if (!feed) {
        if (why != nullptr) {
            *why = "bad broker feed " + feedUrl + ": " + problem;
        }
        return std::nullopt;
    }
    std::optional<std::string> password = ReadMqttPassword(login.passwordFile, why, warning);
    if (!password) {
        return std::nullopt;
    }
    CMqttSubscriberSettings settings;
    settings.feed = *feed;
    settings.password = std::move(*password);
    settings.caFile = login.caFile;
    settings.consumer = consumer;
    return settings;
}

std::string CMqttSubscriber::ClientId(const std::string& host, const std::string& prefix,
                                      const std::string& consumer) {
    std::string key = host;
    // The zero bytes keep the parts apart: without them "ab" with "c" and "a" with "bc" would give
    // the same key. The id must come out the same in each run, or the broker would not find the
    // kept session. It has at most 22 characters, within the 23 that MQTT 3.1.1 brokers must
    // accept.
    key += '\0';
    key += prefix;
    key += '\0';
    key += consumer;
    return "ringtrace-" + TextHash(key).substr(0, 12);
}

CMqttSubscriber::CMqttSubscriber(CMqttSubscriberSettings settings, CBrokerCallSink& sink,
                                 const CCallRecArray& recs, Reporter reporter)
    : CMqttClient(ConnectionOf(settings), std::move(reporter)), m_sink(sink), m_recs(recs),
      m_topic(settings.feed.prefix + "/call") {
    settings.password.assign(settings.password.size(), '\0');
    Start();
}

CMqttSubscriber::~CMqttSubscriber() {
    {
        std::lock_guard lock(m_lock);
        // Set before Stop, so that the session end it causes is not posted as a lost line.
        m_closing = true;
    }
    Stop();
}

std::string CMqttSubscriber::WhileAway(bool givenUp) const {
    return givenUp ? "no calls come from it" : "its calls come when it is back";
}

void CMqttSubscriber::OnSessionUp() {
    Subscribe(m_topic);
    std::unique_lock lock(m_lock);
    // True only after a loss was posted, so the first connection posts no return.
    if (std::exchange(m_lost, false)) {
        lock.unlock();
        m_sink.PostLineBack();
    }
}

void CMqttSubscriber::OnSessionDown() {
    std::unique_lock lock(m_lock);
    // Failed retries call this again; the exchange lets one PostLineLost through per outage.
    if (!m_closing && !std::exchange(m_lost, true)) {
        lock.unlock();
        m_sink.PostLineLost();
    }
}

void CMqttSubscriber::OnSubscribed() {
    m_subscribed.store(true);
    m_sink.PostSubscribed();
}

void CMqttSubscriber::OnMessage(std::string_view payload) {
    std::string why;
    if (const auto call = BrokerCallFromJson(payload, &why)) {
        m_sink.PostBrokerCall(*call);
        return;
    }
    Report("a message on " + m_topic + " is no call (" + why + "); skipped");
}

std::optional<std::size_t> CMqttSubscriber::TakeCall(CCaptureRoad& road, const CBrokerCall& call) {
    // The ids depend on the port, so the log is read once for each port, at its first call.
    if (m_seededPorts.insert(call.port).second) {
        SeedFromLog(call.port);
    }
    // QoS 1 may deliver a message twice, and a kept session may bring calls already logged.
    if (m_ids.contains(call.id)) {
        return std::nullopt;
    }
    Remember(call.id);
    if (call.at) {
        const CFixedClock storedAt(*call.at);
        return road.TakeFrame(call.frame, storedAt);
    }
    return road.TakeFrame(call.frame);
}

void CMqttSubscriber::SeedFromLog(const std::string& port) {
    const std::size_t size = m_recs.GetSize();
    // The comparison guards the unsigned subtraction when the log is shorter than the window.
    const std::size_t first = size > kLoggedRecordsSeen ? size - kLoggedRecordsSeen : 0;
    std::map<std::string, unsigned> times;
    for (std::size_t i = first; i < size; ++i) {
        const std::string id = CallId(m_recs[i], port);
        const unsigned n = ++times[id];
        // Must match the suffixes CMqttPublisher adds: a third record with id A is remembered as
        // A-3.
        Remember(n == 1 ? id : id + "-" + std::to_string(n));
    }
}

void CMqttSubscriber::Remember(const std::string& id) {
    // A known id must not enter the queue twice, or dropping its older entry would erase it from
    // the set too early. Past the limit the oldest id is forgotten.
    if (!m_ids.insert(id).second) {
        return;
    }
    m_idOrder.push_back(id);
    if (m_idOrder.size() > kRememberedIds) {
        m_ids.erase(m_idOrder.front());
        m_idOrder.pop_front();
    }
}
