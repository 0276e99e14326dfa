// Broker URLs: the forms taken, their default ports, and the reason for each one refused (a
// password in the URL among them).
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
}

TEST(MqttUrlTest, RefusedFormsSayWhy) {
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"http://broker", "the scheme must be mqtt:// or mqtts://"},
        {"mqtt://ha:secret@broker", "no password in the URL"},
        {"mqtt://broker:0", "the port must be a number from 1 to 65535"},
        {"mqtt://broker:x1", "the port must be a number from 1 to 65535"},
        {"mqtt://:1883", "the host is missing"},
        {"mqtt://broker/ringtrace", "a broker URL has no path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        EXPECT_FALSE(ParseMqttUrl(c.text, &why));
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    }
}

} // namespace
