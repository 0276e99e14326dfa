// A subscriber for the tests, over libmosquitto: subscribes to a topic filter at QoS 1 and
// keeps every message it gets (topic, payload, retained or not), to be waited for. With a
// client id it keeps its session across a broker restart (clean session off), so that it
// misses nothing published meanwhile.
#pragma once

#include <mosquitto.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace net_test {

struct CReceived {
    std::string topic;
    std::string payload;
    bool retained = false;
};

class CTestSubscriber {
public:
    CTestSubscriber(int port, const std::string& filter, const std::string& clientId = {})
        : m_filter(filter) {
        mosquitto_lib_init();
        m_mosq =
            mosquitto_new(clientId.empty() ? nullptr : clientId.c_str(), clientId.empty(), this);
        if (m_mosq == nullptr) {
            throw std::runtime_error("mosquitto_new failed");
        }
        mosquitto_connect_callback_set(m_mosq, &OnConnect);
        mosquitto_message_callback_set(m_mosq, &OnMessage);
        mosquitto_subscribe_callback_set(m_mosq, &OnSubscribe);
        mosquitto_reconnect_delay_set(m_mosq, 1, 2, false);
        if (mosquitto_connect(m_mosq, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS ||
            mosquitto_loop_start(m_mosq) != MOSQ_ERR_SUCCESS) {
            throw std::runtime_error("the subscriber cannot connect");
        }
        std::unique_lock lock(m_lock);
        if (!m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_subscribed; })) {
            throw std::runtime_error("the subscription was not granted");
        }
    }
    ~CTestSubscriber() {
        mosquitto_disconnect(m_mosq);
        mosquitto_loop_stop(m_mosq, false);
        mosquitto_destroy(m_mosq);
        mosquitto_lib_cleanup();
    }
    CTestSubscriber(const CTestSubscriber&) = delete;
    CTestSubscriber& operator=(const CTestSubscriber&) = delete;

    // The messages so far, once done says they are complete; those there are after the
    // time-out otherwise.
    std::vector<CReceived> WaitFor(const std::function<bool(const std::vector<CReceived>&)>& done,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, timeout, [&] { return done(m_messages); });
        return m_messages;
    }
    // The messages on one topic, once there are at least count of them (or after the time-out).
    std::vector<CReceived>
    WaitForTopic(const std::string& topic, std::size_t count,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        const auto on = [&](const std::vector<CReceived>& all) {
            std::vector<CReceived> out;
            for (const auto& m : all) {
                if (m.topic == topic) {
                    out.push_back(m);
                }
            }
            return out;
        };
        return on(WaitFor([&](const auto& all) { return on(all).size() >= count; }, timeout));
    }

private:
    static void OnConnect(mosquitto* m, void* self, int rc) {
        if (rc == 0) {
            mosquitto_subscribe(m, nullptr, static_cast<CTestSubscriber*>(self)->m_filter.c_str(),
                                1);
        }
    }
    static void OnSubscribe(mosquitto*, void* self, int, int, const int*) {
        auto& s = *static_cast<CTestSubscriber*>(self);
        std::lock_guard lock(s.m_lock);
        s.m_subscribed = true;
        s.m_changed.notify_all();
    }
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
        auto& s = *static_cast<CTestSubscriber*>(self);
        std::lock_guard lock(s.m_lock);
        s.m_messages.push_back({message->topic,
                                std::string(static_cast<const char*>(message->payload),
                                            static_cast<std::size_t>(message->payloadlen)),
                                message->retain});
        s.m_changed.notify_all();
    }

    std::string m_filter;
    mosquitto* m_mosq = nullptr;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_subscribed = false;
    std::vector<CReceived> m_messages;
};

} // namespace net_test
