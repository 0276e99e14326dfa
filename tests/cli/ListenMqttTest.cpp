// ringtrace-cli listen --mqtt against a real broker of the test's own: calls simulated into a
// pty reach a subscriber as JSON on PREFIX/call and retained on PREFIX/last, the Home Assistant
// discovery configs are retained, a killed listen shows "offline" through its will, a broker
// that goes away and comes back loses no call and keeps their order, and a refused login, a
// wrong port or a TLS broker without the right CA is told once while capture and the log go on.
// A second listen on a port fed by the broker gets the same records into its own log, also
// those published while it was away.
#include "cli/CCliProcess.h"
#include "net/CTestBroker.h"
#include "net/CTestSubscriber.h"
#include "receiver/CPtyLine.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using net_test::CReceived;
using net_test::CScratch;
using net_test::CTestBroker;
using net_test::CTestSubscriber;

// The calls of a listen run; Simulate gives them one date so that the run is reproducible.
const std::vector<std::string> kCallOptions{"--number", "84951234567", "--name", "Иванов"};

// The search resumes one character past each match, so overlapping matches count too: "aa" is
// found twice in "aaa". The tests compare the result with 0 or 1 to show that a message was told
// once or not at all.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// Asks the binary itself, through log check, so the log is read back by a process other than the
// listen that wrote it. std::stoul stops at the line end behind the number. If the phrase is
// missing the result is 0, and the exit status is not looked at, so a log that loads partly still
// gives its count.
std::size_t LoggedCalls(const std::string& log) {
    const CCliRun check = RunCli({"log", "check", log});
    const std::string key = "records loaded: ";
    const auto at = check.out.find(key);
    return at == std::string::npos ? 0 : std::stoul(check.out.substr(at + key.size()));
}

class ListenMqttTest : public ::testing::Test {
protected:
    // simulate into a pty, its path read; the calls are played once listen opens it.
    CCliProcess Simulate(int calls, int pauseMs, const std::string& date = "01021530") {
        std::vector<std::string> args{"simulate", "--pty",
                                      "--calls",  std::to_string(calls),
                                      "--pause",  std::to_string(pauseMs)};
        args.insert(args.end(), kCallOptions.begin(), kCallOptions.end());
        // The same number, name and date go into each call of a run, so the calls carry the same
        // bytes. The tests rely on it: the first id stands alone, and the repeats are that id with
        // "-2", "-3" and so on.
        args.insert(args.end(), {"--date", date});
        return CCliProcess(args, {.configHome = m_dir.Folder()});
    }
    // Every listen started here writes to the one Log() of the test. A second run in the same test
    // adds to the records of the first, so a test that counts per run has to remove the file in
    // between.
    CCliProcess Listen(const std::string& pty, std::vector<std::string> mqtt) {
        std::vector<std::string> args{"listen", "--device", pty, "--log", Log()};
        args.insert(args.end(), mqtt.begin(), mqtt.end());
        return CCliProcess(args, {.configHome = m_dir.Folder()});
    }
    std::string Log() const { return m_dir.Path("calls.fsk"); }

    // Calls simulated into a pty while listen --log takes them with the MQTT options given:
    // each is printed and logged whatever the broker does. Listen's standard error.
    std::string CaptureWhilePublishing(int calls, const std::vector<std::string>& mqtt) {
        // The tests call this once per case of a table. Without the removal the second case of
        // three calls would find six records in the log, and the count at the end would fail.
        std::filesystem::remove(Log());
        CCliProcess simulate = Simulate(calls, 1500);
        // The simulator prints the path of its pty as its first line. Listen cannot be started
        // before that line is read, and the calls wait for listen to open the line, so none is
        // played into the void.
        const std::string pty = simulate.ReadLine();
        EXPECT_EQ(pty.rfind("/dev/pts/", 0), 0u) << simulate.ErrorText();
        CCliProcess listen = Listen(pty, mqtt);
        // One line of output is awaited per call before anything is stopped. A signal sent earlier
        // could end listen with calls still on the line, and the log count would then depend on
        // timing.
        for (int i = 0; i < calls; ++i) {
            EXPECT_FALSE(listen.ReadLine(std::chrono::seconds(30)).empty()) << listen.ErrorText();
        }
        EXPECT_EQ(simulate.Wait(), 0);
        listen.Signal(SIGINT);
        EXPECT_EQ(listen.Wait(), 0);
        EXPECT_EQ(LoggedCalls(Log()), static_cast<std::size_t>(calls));
        return listen.ErrorText();
    }

    // Holds both the log and the settings folder given to the processes. GoogleTest builds a new
    // fixture object for each test, so neither records nor port mappings pass from one test to
    // another.
    CScratch m_dir;
};

TEST_F(ListenMqttTest, CallsReachTheSubscriberAndDiscoveryIsRetained) {
    CTestBroker broker;
    // Subscribed before listen starts, so the calls arrive live and their retained flag is false.
    // The wildcard also brings the status and the last call, which is why the waits below pick by
    // topic or look at the newest message.
    CTestSubscriber calls(broker.Port(), "rt/e2e/#");
    CCliProcess simulate = Simulate(2, 500);
    const std::string pty = simulate.ReadLine();
    ASSERT_EQ(pty.rfind("/dev/pts/", 0), 0u) << simulate.ErrorText();
    CCliProcess listen = Listen(pty, {"--mqtt", broker.Url(), "--topic", "rt/e2e"});

    const std::vector<CReceived> published = calls.WaitForTopic("rt/e2e/call", 2);
    ASSERT_EQ(published.size(), 2u) << listen.ErrorText();
    std::vector<std::string> ids;
    for (const CReceived& m : published) {
        const nlohmann::json j = nlohmann::json::parse(m.payload);
        EXPECT_FALSE(m.retained);
        EXPECT_EQ(j["number"], "84951234567");
        EXPECT_EQ(j["name"], "Иванов");
        EXPECT_EQ(j["display"], "84951234567");
        EXPECT_EQ(j["status"], "received");
        EXPECT_EQ(j["event_type"], "call");
        EXPECT_EQ(j["reasons"], nlohmann::json::object());
        // A default-built nlohmann::json is null. The fields that do not apply to a call are
        // therefore expected as null, while "reasons" has to be an empty object.
        EXPECT_EQ(j["redirecting"], nlohmann::json());
        EXPECT_EQ(j["error_text"], nlohmann::json());
        EXPECT_EQ(j["port"], pty);
        EXPECT_FALSE(j["host"].get<std::string>().empty());
        const std::string when = j["datetime"];
        // The year is skipped because the simulated date 01021530 holds month, day, hour and
        // minute alone. The full form has 25 characters: 19 for date and time, then a zone offset
        // such as +03:00, whose sign stands at index 19.
        EXPECT_EQ(when.substr(4, 15), "-01-02T15:30:00") << when;
        EXPECT_TRUE(when.size() == 25 && (when[19] == '+' || when[19] == '-')) << when;
        EXPECT_EQ(j["data_hex"].get<std::string>().rfind("80", 0), 0u);
        ids.push_back(j["id"]);
    }
    EXPECT_EQ(ids[1], ids[0] + "-2"); // the same bytes twice: two calls, told apart

    EXPECT_EQ(simulate.Wait(), 0) << simulate.ErrorText();
    listen.Signal(SIGINT);
    EXPECT_EQ(listen.Wait(), 0) << listen.ErrorText();
    // The predicate looks at the newest message, since by now the subscriber also holds the calls,
    // the last caller and earlier status messages. Waiting for "offline" in last place shows that
    // nothing was published after it.
    const auto offline = calls.WaitFor([](const std::vector<CReceived>& all) {
        return !all.empty() && all.back().topic == "rt/e2e/status" &&
               all.back().payload == "offline";
    });
    EXPECT_EQ(offline.back().payload, "offline") << "a clean stop says offline";
    EXPECT_EQ(LoggedCalls(Log()), 2u);

    // A consumer that comes later gets the configs, the last caller and the status retained.
    CTestSubscriber late(broker.Port(), "#");
    // Four topics are retained: two discovery configs, the last call and the status. The calls
    // themselves are not, so a late subscriber to "#" gets exactly these kinds. They are matched
    // by topic below because their order of arrival is not assumed.
    const auto retained =
        late.WaitFor([](const std::vector<CReceived>& all) { return all.size() >= 4; });
    nlohmann::json sensor, event, last;
    std::string status;
    for (const CReceived& m : retained) {
        EXPECT_TRUE(m.retained) << m.topic;
        if (m.topic == "homeassistant/sensor/rt_e2e/last_caller/config") {
            sensor = nlohmann::json::parse(m.payload);
        } else if (m.topic == "homeassistant/event/rt_e2e/call/config") {
            event = nlohmann::json::parse(m.payload);
        } else if (m.topic == "rt/e2e/last") {
            last = nlohmann::json::parse(m.payload);
        } else if (m.topic == "rt/e2e/status") {
            status = m.payload;
        }
    }
    EXPECT_EQ(status, "offline");
    // A retained message is replaced by the next one on its topic, so after two calls the later id
    // is left, the one that ends in "-2".
    EXPECT_EQ(last["id"], ids[1]);
    EXPECT_EQ(sensor["state_topic"], "rt/e2e/last");
    EXPECT_EQ(sensor["json_attributes_topic"], "rt/e2e/last");
    // Home Assistant takes a state of at most 255 characters, so the template cuts the display
    // text. The whole record still reaches it through the attributes topic.
    EXPECT_EQ(sensor["value_template"], "{{ value_json.display[:255] }}");
    EXPECT_EQ(event["state_topic"], "rt/e2e/call");
    EXPECT_EQ(event["event_types"], nlohmann::json::array({"call"}));
    for (const nlohmann::json& config : {sensor, event}) {
        EXPECT_EQ(config["availability_topic"], "rt/e2e/status");
        EXPECT_TRUE(config["unique_id"].is_string());
        // The identifier is the topic prefix with its slash turned into an underscore, rt/e2e to
        // rt_e2e, as in the config topics. Both configs carry the same one, which makes Home
        // Assistant show the two entities under one device.
        EXPECT_EQ(config["device"]["identifiers"], nlohmann::json::array({"rt_e2e"}));
        EXPECT_EQ(config["origin"]["name"], "Ringtrace");
    }
}

TEST_F(ListenMqttTest, KilledListenShowsOfflineThroughItsWill) {
    CTestBroker broker;
    CTestSubscriber status(broker.Port(), "rt/kill/status");
    // No call is played here. The pty just gives listen a line that opens, so the status topic
    // depends on the connection to the broker alone.
    const CPtyLine pty;
    CCliProcess listen = Listen(pty.SlavePath(), {"--mqtt", broker.Url(), "--topic", "rt/kill"});
    // "online" has to be seen before the kill. It shows that the connection stands, and a will is
    // handed to the broker as part of connecting; a kill before that would leave the broker
    // nothing to publish.
    const auto online = status.WaitForTopic("rt/kill/status", 1);
    ASSERT_EQ(online.size(), 1u) << listen.ErrorText();
    EXPECT_EQ(online[0].payload, "online");
    listen.Signal(SIGKILL);
    // SIGKILL cannot be caught, so listen has no chance to publish "offline" itself. The wait
    // reports death by a signal in the shell's way, 128 plus the signal number, here 128 + 9 =
    // 137.
    EXPECT_EQ(listen.Wait(), 128 + SIGKILL);
    // The count covers all messages on the topic since the subscription, so two means the "online"
    // already seen plus the will.
    const auto both = status.WaitForTopic("rt/kill/status", 2);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].payload, "offline");
}

TEST_F(ListenMqttTest, BrokerAwayAndBackLosesNoCallAndKeepsTheirOrder) {
    CTestBroker broker;
    // A session that survives the restart, so that the subscriber misses nothing either.
    CTestSubscriber calls(broker.Port(), "rt/away/call", "ringtrace-test-away");
    constexpr int kCalls = 5;
    CCliProcess simulate = Simulate(kCalls, 1500);
    const std::string pty = simulate.ReadLine();
    ASSERT_EQ(pty.rfind("/dev/pts/", 0), 0u) << simulate.ErrorText();
    CCliProcess listen = Listen(pty, {"--mqtt", broker.Url(), "--topic", "rt/away"});
    // One call has to get through before the broker is stopped. The test then covers a connection
    // that worked and was lost, not one that never came about.
    ASSERT_EQ(calls.WaitForTopic("rt/away/call", 1).size(), 1u) << listen.ErrorText();

    broker.Stop();
    ASSERT_TRUE(listen.WaitForErrorText("lost the broker", std::chrono::seconds(30)))
        << listen.ErrorText();
    // Calls captured while the broker is away.
    for (int i = 0; i < 3; ++i) {
        // No line of listen was read before this loop, so the first read returns the call that was
        // already published. After three reads calls 1 to 3 are captured, and the broker comes
        // back with at least the fifth or later work still ahead.
        ASSERT_FALSE(listen.ReadLine(std::chrono::seconds(30)).empty()) << listen.ErrorText();
    }
    broker.Start();

    const auto all = calls.WaitFor(
        [](const std::vector<CReceived>& got) {
            std::vector<std::string> ids;
            for (const auto& m : got) {
                const std::string id = nlohmann::json::parse(m.payload)["id"];
                // Only neighbours with the same id are merged: a, a, a-2 counts as two calls. A
                // repeat out of place, as in a, a-2, a, counts as three, so the exact size check
                // further down catches a broken order as well as a lost call.
                if (ids.empty() || ids.back() != id) {
                    ids.push_back(id);
                }
            }
            return ids.size() >= kCalls;
        },
        std::chrono::seconds(90));
    // In order, each once (a call in flight at the loss may come twice, back to back).
    std::vector<std::string> ids;
    for (const auto& m : all) {
        const std::string id = nlohmann::json::parse(m.payload)["id"];
        if (ids.empty() || ids.back() != id) {
            ids.push_back(id);
        }
    }
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(kCalls)) << listen.ErrorText();
    for (int i = 1; i < kCalls; ++i) {
        // Ids count from 1 while the index counts from 0: ids[1] ends in "-2" and ids[4] in "-5".
        // Comparing each position with its own suffix proves the order, not just that five
        // different calls arrived.
        EXPECT_EQ(ids[static_cast<std::size_t>(i)], ids[0] + "-" + std::to_string(i + 1));
    }
    EXPECT_EQ(simulate.Wait(), 0);
    listen.Signal(SIGINT);
    EXPECT_EQ(listen.Wait(), 0);
    // Listen connects twice in this run, at the start and after the broker's return, yet the
    // phrase may stand in its standard error once.
    EXPECT_EQ(Count(listen.ErrorText(), "connected to the broker"), 1u) << listen.ErrorText();
    EXPECT_EQ(LoggedCalls(Log()), static_cast<std::size_t>(kCalls));
}

TEST_F(ListenMqttTest, RefusedLoginOrWrongPortIsToldOnceAndCaptureGoesOn) {
    const std::string password = "right-horse-battery";
    CTestBroker broker({"ringtrace", password});
    const std::string wrongFile = m_dir.Path("wrong-password");
    // The wrong password contains the right one as its tail. The search for the password in the
    // error text therefore also notices when the content of this file is printed.
    net_test::WriteText(wrongFile, "not-" + password + "\n");
    ::chmod(wrongFile.c_str(), 0600);
    const int nobodyPort = net_test::FreeLoopbackPort();
    const struct {
        const char* what;
        std::vector<std::string> mqtt;
        const char* told;
    } cases[] = {
        {"refused password",
         {"--mqtt", broker.Url("ringtrace"), "--mqtt-password-file", wrongFile},
         "refused the connection"},
        {"wrong port",
         {"--mqtt", "mqtt://127.0.0.1:" + std::to_string(nobodyPort)},
         "cannot reach the broker"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string err = CaptureWhilePublishing(3, c.mqtt);
        // Both counts have to be 1: a single MQTT line in the whole run, and in the error text a
        // single mention of the reason. Further attempts during the three calls must not add
        // lines.
        EXPECT_EQ(Count(err, "ringtrace-cli: MQTT:"), 1u) << err;
        EXPECT_EQ(Count(err, c.told), 1u) << err;
        EXPECT_EQ(err.find(password), std::string::npos);
    }
}

TEST_F(ListenMqttTest, ASecondConsumerThroughABrokerPortGetsTheSameRecordsIntoItsOwnLog) {
    CTestBroker broker;
    const CCliSetup setup{.configHome = m_dir.Folder()};
    // The mapping is stored in the settings folder of the setup. The consumers are started with
    // the same setup, which is how they find the broker behind the name COM7.
    const CCliRun map = RunCli({"ports", "map", "COM7", broker.Url() + "/rt/feed"}, setup);
    ASSERT_EQ(map.status, 0) << map.err;
    EXPECT_NE(map.out.find("COM7   " + broker.Url() + "/rt/feed yes"), std::string::npos)
        << map.out;
    const std::string consumerLog = m_dir.Path("consumer.fsk");
    const auto consume = [&] {
        return CCliProcess({"listen", "--port", "COM7", "--log", consumerLog}, setup);
    };
    // Calls captured and published here; each taken from the broker there.
    const auto produce = [&](int calls, const std::string& date, CCliProcess* consumer) {
        CCliProcess simulate = Simulate(calls, 300, date);
        const std::string pty = simulate.ReadLine();
        ASSERT_EQ(pty.rfind("/dev/pts/", 0), 0u) << simulate.ErrorText();
        CCliProcess listen = Listen(pty, {"--mqtt", broker.Url(), "--topic", "rt/feed"});
        for (int i = 0; i < calls; ++i) {
            ASSERT_FALSE(listen.ReadLine(std::chrono::seconds(30)).empty()) << listen.ErrorText();
            if (consumer != nullptr) {
                ASSERT_FALSE(consumer->ReadLine(std::chrono::seconds(30)).empty())
                    << consumer->ErrorText();
            }
        }
        EXPECT_EQ(simulate.Wait(), 0);
        listen.Signal(SIGINT);
        EXPECT_EQ(listen.Wait(), 0);
    };
    {
        CCliProcess consumer = consume();
        // The first calls may be published once the consumer says that it is receiving. Its
        // session then exists at the broker, and the calls published after it has stopped are kept
        // for that session.
        ASSERT_TRUE(consumer.WaitForErrorText("receiving calls from", std::chrono::seconds(30)))
            << consumer.ErrorText();
        // The second batch is dated one minute later, 01021531, so its calls differ in their bytes
        // from these three and the two batches can be told apart in the logs.
        produce(3, "01021530", &consumer);
        consumer.Signal(SIGINT);
        EXPECT_EQ(consumer.Wait(), 0);
    }
    // Published while the consumer is away: its session at the broker keeps them.
    produce(2, "01021531", nullptr);
    CCliProcess consumer = consume();
    for (int i = 0; i < 2; ++i) {
        ASSERT_FALSE(consumer.ReadLine(std::chrono::seconds(30)).empty()) << consumer.ErrorText();
    }
    // After the two missed calls the line must stay silent for 1.5 s. A call of the first batch
    // delivered again would show up here as a third line.
    EXPECT_TRUE(consumer.ReadLine(std::chrono::milliseconds(1500)).empty()) << "one call too many";
    consumer.Signal(SIGINT);
    EXPECT_EQ(consumer.Wait(), 0);
    EXPECT_EQ(consumer.ErrorText().find("MQTT:"), std::string::npos) << consumer.ErrorText();

    const CCliRun here = RunCli({"log", "dump", "--json", Log()});
    const CCliRun there = RunCli({"log", "dump", "--json", consumerLog});
    ASSERT_EQ(here.status, 0) << here.err;
    ASSERT_EQ(there.status, 0) << there.err;
    // The producer's log grew over both runs, 3 + 2 = 5 records. The JSON arrays are compared
    // whole, so the consumer must have the same fields and the same order.
    const auto records = nlohmann::json::parse(here.out)["records"];
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(nlohmann::json::parse(there.out)["records"], records);
}

TEST_F(ListenMqttTest, TlsBrokerWithTheRightCaTakesTheCallsAndAWrongCaIsToldOnce) {
    CTestBroker broker({}, true);
    CTestSubscriber calls(broker.Port(), "rt/tls/call");
    const struct {
        const char* what;
        std::string caFile;
        bool published;
    } cases[] = {
        {"the broker's CA", broker.CaFile(), true},
        {"a wrong CA", broker.WrongCaFile(), false},
    };
    std::size_t expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        constexpr int kCalls = 2;
        const std::string err = CaptureWhilePublishing(
            kCalls, {"--mqtt", broker.TlsUrl(), "--topic", "rt/tls", "--cafile", c.caFile});
        // The subscriber lives through both cases and keeps what it got, so the expected number is
        // a running total: 2 after the right CA, and still 2 after the wrong one.
        expected += c.published ? kCalls : 0;
        EXPECT_EQ(calls.WaitForTopic("rt/tls/call", expected, std::chrono::seconds(10)).size(),
                  expected);
        EXPECT_EQ(Count(err, "ringtrace-cli: MQTT:"), c.published ? 0u : 1u) << err;
        EXPECT_EQ(Count(err, "certificate verify failed"), c.published ? 0u : 1u) << err;
    }
}

TEST_F(ListenMqttTest, ALineFedByABrokerRefusesWhatItCannotDo) {
    // No broker is started, for each case has to be refused from its arguments alone.
    // Contradicting options end with status 2, a broker address without a topic with status 1.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* told;
    } cases[] = {
        {{"--device", "mqtt://127.0.0.1:1/rt/x", "--mqtt", "mqtt://127.0.0.1:1"},
         2,
         "calls taken from a broker are not published again"},
        {{"--device", "mqtt://127.0.0.1:1/rt/x", "--raw"}, 2, "--raw needs a serial line"},
        {{"--device", "mqtt://127.0.0.1:1"}, 1, "bad broker feed mqtt://127.0.0.1:1: the topic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        std::vector<std::string> args{"listen"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CCliRun run = RunCli(args, {.configHome = m_dir.Folder()});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
    }
}

} // namespace
