// ringtrace-cli config mqtt end to end: it writes the "Mqtt" section of the settings store the
// desktop program reads ($XDG_CONFIG_HOME/ringtrace/ringtrace.ini), shows it, turns it off, and
// refuses a URL that does not read (nothing written); the password itself is never stored.
#include "calls/CallsTestSupport.h"
#include "cli/CCliProcess.h"
#include "net/CTestBroker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ConfigMqttTest : public ::testing::Test {
protected:
    CCliRun Run(const std::vector<std::string>& args) const {
        return RunCli(args, {.configHome = m_dir.Folder()});
    }
    std::string Ini() const { return calls_test::ReadFile(m_dir.Path("ringtrace/ringtrace.ini")); }

    net_test::CScratch m_dir;
};

TEST_F(ConfigMqttTest, WritesShowsAndTurnsOff) {
    const struct {
        std::vector<std::string> args;
        std::string shown;
    } steps[] = {
        {{"config", "mqtt", "mqtts://ha@127.0.0.1:1884", "--topic", "house/line1",
          "--mqtt-password-file", "/etc/ringtrace/mqtt-password", "--cafile",
          "/etc/ringtrace/../ringtrace/ca.crt"},
         "url mqtts://ha@127.0.0.1:1884\ntopic house/line1\ndiscovery on\n"
         "password file /etc/ringtrace/mqtt-password\nCA file /etc/ringtrace/ca.crt\n"},
        {{"config", "mqtt", "mqtt://127.0.0.1", "--no-discovery"},
         "url mqtt://127.0.0.1\ntopic (ringtrace/HOSTNAME)\ndiscovery off\n"
         "password file (none)\nCA file (the system's)\n"},
        {{"config", "mqtt", "--off"}, "MQTT publishing off\n"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.args.back());
        const CCliRun set = Run(step.args);
        EXPECT_EQ(set.status, 0) << set.err;
        const CCliRun show = Run({"config", "mqtt"});
        EXPECT_EQ(show.status, 0) << show.err;
        EXPECT_EQ(show.out, step.shown);
    }
    EXPECT_EQ(Ini().find("Url"), std::string::npos) << Ini();
}

TEST_F(ConfigMqttTest, UrlThatDoesNotReadIsRefusedAndNothingWritten) {
    ASSERT_EQ(Run({"config", "mqtt", "mqtt://ha@127.0.0.1"}).status, 0);
    const std::string before = Ini();
    EXPECT_NE(before.find("[Mqtt]"), std::string::npos) << before;
    const CCliRun run = Run({"config", "mqtt", "mqtt://ha:secret@127.0.0.1"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "ringtrace-cli: bad broker URL mqtt://ha:secret@127.0.0.1: no password in the URL; "
              "use --mqtt-password-file or RINGTRACE_MQTT_PASSWORD\n");
    EXPECT_EQ(Ini(), before);
}

} // namespace
