// Broker URLs and the feed URLs a port maps to: the forms taken, their default ports, and the
// reason for each one refused (a password in the URL among them).
#include "net/MqttUrl.h"

#include <gtest/gtest.h>

namespace {

TEST(MqttUrlTest, TakenForms) {
    const struct {
        const char* text;
        bool tls;
        const char* user;
        const char* host;
        int port;
    } cases[] = {
        {"mqtt://broker", false, "", "broker", 1883},
        {"mqtt://broker/", false, "", "broker", 1883},
        {"mqtts://broker", true, "", "broker", 8883},
        {"mqtt://ha@192.168.1.5:1884", false, "ha", "192.168.1.5", 1884},
        {"mqtt://[::1]:2000", false, "", "::1", 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto url = ParseMqttUrl(c.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->tls, c.tls);
        EXPECT_EQ(url->user, c.user);
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port, c.port);
    }
    EXPECT_EQ(ParseMqttUrl("mqtt://ha@broker")->Text(), "mqtt://ha@broker:1883");

    const auto feed = ParseMqttFeedUrl("mqtts://ha@broker:8884/ringtrace/kitchen/");
    ASSERT_TRUE(feed);
    EXPECT_TRUE(feed->broker.tls);
    EXPECT_EQ(feed->broker.user, "ha");
    EXPECT_EQ(feed->broker.port, 8884);
    EXPECT_EQ(feed->prefix, "ringtrace/kitchen");
    EXPECT_EQ(feed->Text(), "mqtts://ha@broker:8884/ringtrace/kitchen");
    EXPECT_TRUE(IsMqttFeedName("mqtt://x"));
    EXPECT_FALSE(IsMqttFeedName("/dev/ttyS0"));
}

TEST(MqttUrlTest, RefusedFormsSayWhy) {
    const bool feed = true;
    const struct {
        bool feed; // a feed URL, else a broker's
        const char* text;
        const char* why;
    } cases[] = {
        {!feed, "http://broker", "the scheme must be mqtt:// or mqtts://"},
        {!feed, "mqtt://ha:secret@broker", "no password in the URL"},
        {!feed, "mqtt://broker:0", "the port must be a number from 1 to 65535"},
        {!feed, "mqtt://broker:x1", "the port must be a number from 1 to 65535"},
        {!feed, "mqtt://:1883", "the host is missing"},
        {!feed, "mqtt://broker/ringtrace", "a broker URL has no path"},
        {feed, "mqtt://broker", "the topic prefix is missing"},
        {feed, "mqtt://broker/", "the topic prefix is missing"},
        {feed, "mqtt://broker/ringtrace/+", "the topic prefix takes no"},
        {feed, "mqtt://broker//x", "the topic prefix takes no"},
        {feed, "mqtt://ha:pw@broker/x", "no password in the URL"},
        {feed, "mqtt://broker:99999/x", "the port must be"},
        {feed, "wav:/x/y", "the scheme must be"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        EXPECT_FALSE(c.feed ? ParseMqttFeedUrl(c.text, &why).has_value()
                            : ParseMqttUrl(c.text, &why).has_value());
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    }
}

} // namespace
