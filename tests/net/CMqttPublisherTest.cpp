// The publisher in the process, against a real broker of the test's own: calls stored while
// the broker is away wait up to the bound, the oldest dropped and told once, and the rest go
// out in order when it is back; OnCallStored returns at once meanwhile.
#include "net/CMqttPublisher.h"
#include "capture/MakeCallRecord.h"
#include "net/CTestBroker.h"
#include "net/CTestSubscriber.h"
#include "net/CallFrames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace {

using net_test::CReceived;

TEST(CMqttPublisherTest, CallsBeyondTheBoundDropTheOldestAndTheRestGoOutInOrder) {
    net_test::CTestBroker broker;
    // A session kept across the restart, so that the subscriber gets what comes meanwhile.
    net_test::CTestSubscriber calls(broker.Port(), "rt/bound/call", "ringtrace-test-bound");
    broker.Stop();

    std::mutex lock;
    std::vector<std::string> reports;
    CMqttPublisherSettings settings;
    settings.url = *ParseMqttUrl(broker.Url());
    settings.topicPrefix = "rt/bound";
    settings.discovery = false;
    settings.origin = {"COM3", "test-host"};
    settings.maxWaiting = 2;
    CMqttPublisher publisher(settings, [&](const std::string& line) {
        std::lock_guard hold(lock);
        reports.push_back(line);
    });

    const CFixedClock clock({2024, 5, 6, 7, 8, 0});
    const auto began = std::chrono::steady_clock::now();
    for (const char* text : {"*** 1", "*** 2", "*** 3", "*** 4", "*** 5"}) {
        const CCallRec rec = MakeCallRecord(net_test::ErrorFrame(text), clock);
        publisher.OnCallStored(rec, 0, CFrameSlot{});
    }
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1))
        << "storing a call never waits for the broker";

    broker.Start();
    const std::vector<CReceived> got = calls.WaitForTopic("rt/bound/call", 2);
    ASSERT_EQ(got.size(), 2u) << ::testing::PrintToString(reports);
    EXPECT_EQ(nlohmann::json::parse(got[0].payload)["error_text"], "*** 4");
    EXPECT_EQ(nlohmann::json::parse(got[1].payload)["error_text"], "*** 5");

    std::lock_guard hold(lock);
    std::size_t dropped = 0;
    for (const std::string& line : reports) {
        dropped += line.find("the oldest are dropped") != std::string::npos ? 1u : 0u;
    }
    EXPECT_EQ(dropped, 1u);
}

} // namespace
