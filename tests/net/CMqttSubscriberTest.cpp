// A line fed by a broker, in the process against a real broker of the test's own: the calls a
// publisher stores become the same records on the consuming side, each once, also when the
// broker sends one again or the consumer starts again over a log that holds it; calls
// published while the consumer is away come when it is back; payloads that are no call are
// told and skipped; TLS with the right CA works and a wrong CA is told once, not retried.
#include "net/CMqttSubscriber.h"
#include "capture/CCaptureRoad.h"
#include "net/CMqttPublisher.h"
#include "net/CTestBroker.h"
#include "net/CallFrames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Keeps what the subscriber hands over, to be waited for.
class CCollectedCalls final : public CBrokerCallSink {
public:
    void PostBrokerCall(const CBrokerCall& call) override {
        std::lock_guard lock(m_lock);
        m_calls.push_back(call);
        m_changed.notify_all();
    }
    void PostLineLost() override { Count(m_lost); }
    void PostLineBack() override { Count(m_back); }

    // The calls once there are count of them, or those after the time-out.
    std::vector<CBrokerCall> WaitFor(std::size_t count, std::chrono::milliseconds timeout = 30s) {
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, timeout, [&] { return m_calls.size() >= count; });
        return m_calls;
    }
    int Lost() {
        std::lock_guard lock(m_lock);
        return m_lost;
    }

private:
    void Count(int& n) {
        std::lock_guard lock(m_lock);
        ++n;
        m_changed.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<CBrokerCall> m_calls;
    int m_lost = 0;
    int m_back = 0;
};

class CReports {
public:
    CMqttClient::Reporter Reporter() {
        return [this](const std::string& line) {
            std::lock_guard lock(m_lock);
            m_lines.push_back(line);
        };
    }
    std::vector<std::string> Lines() {
        std::lock_guard lock(m_lock);
        return m_lines;
    }
    std::size_t Count(const std::string& text) {
        std::size_t n = 0;
        for (const std::string& line : Lines()) {
            n += line.find(text) != std::string::npos ? 1u : 0u;
        }
        return n;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// One side of the test: a record array and a road without a log.
struct CSide {
    CCallRecArray recs;
    CFile noLog;
    CFixedClock clock{CLocalTime{2024, 5, 6, 7, 8, 0}};
    CCaptureRoad road{recs, noLog, clock};
};

CMqttSubscriberSettings Feed(const std::string& url, const std::string& consumer) {
    CMqttSubscriberSettings settings;
    settings.feed = *ParseMqttFeedUrl(url);
    settings.consumer = consumer;
    return settings;
}

std::unique_ptr<CMqttPublisher> Publisher(const std::string& url, const std::string& prefix,
                                          CReports& reports) {
    CMqttPublisherSettings settings;
    settings.url = *ParseMqttUrl(url);
    settings.topicPrefix = prefix;
    settings.discovery = false;
    settings.origin = {"COM5", "kitchen"};
    return std::make_unique<CMqttPublisher>(settings, reports.Reporter());
}

void ExpectSameRecord(const CCallRec& a, const CCallRec& b) {
    EXPECT_EQ(a.GetDateTime(), b.GetDateTime());
    EXPECT_EQ(a.GetDisplay(), b.GetDisplay());
    EXPECT_EQ(a.GetStatus(), b.GetStatus());
    EXPECT_EQ(a.IsErrorRecord(), b.IsErrorRecord());
    EXPECT_EQ(a.GetErrorText(), b.GetErrorText());
    ASSERT_EQ(a.GetDataLen(), b.GetDataLen());
    EXPECT_EQ(std::memcmp(a.GetData(), b.GetData(), a.GetDataLen()), 0);
}

TEST(CMqttSubscriberTest, PublishedCallsBecomeTheSameRecordsOnceEach) {
    net_test::CTestBroker broker;
    CReports reports;
    CSide there, here;
    CCollectedCalls got;
    const std::string feedUrl = broker.Url() + "/rt/feed";
    auto feed = std::make_unique<CMqttSubscriber>(Feed(feedUrl, "test-same"), got, here.recs,
                                                  reports.Reporter());
    ASSERT_TRUE(WaitUntil([&] { return feed->Subscribed(); }));
    auto publisher = Publisher(broker.Url(), "rt/feed", reports);
    there.road.AddSink(publisher.get());

    const CFrameSlot twice = net_test::Frame({{0x01, "05060708"}, {0x02, "84951234567"}});
    const CFrameSlot frames[] = {
        twice, twice, // the same call within a minute: two calls all the same
        net_test::Frame({{0x02, "84950000123"}}),          // no date: dated as stored
        net_test::ErrorFrame("*** line noise"),            // an error text
        net_test::Frame({{0x01, "05060709"}, {0x04, "P"}}) // withheld
    };
    for (const CFrameSlot& frame : frames) {
        there.road.TakeFrame(frame);
    }
    const std::vector<CBrokerCall> calls = got.WaitFor(std::size(frames));
    ASSERT_EQ(calls.size(), std::size(frames)) << ::testing::PrintToString(reports.Lines());
    for (const CBrokerCall& call : calls) {
        EXPECT_TRUE(feed->TakeCall(here.road, call));
    }
    ASSERT_EQ(here.recs.GetSize(), there.recs.GetSize());
    for (std::size_t i = 0; i < here.recs.GetSize(); ++i) {
        SCOPED_TRACE(i);
        ExpectSameRecord(here.recs[i], there.recs[i]);
    }

    // Sent again (as after a reconnect): dropped.
    for (const CBrokerCall& call : calls) {
        EXPECT_FALSE(feed->TakeCall(here.road, call));
    }
    // A consumer that starts again over the same log knows its calls from the log.
    feed.reset();
    CCollectedCalls again;
    CMqttSubscriber restarted(Feed(feedUrl, "test-same-2"), again, here.recs, reports.Reporter());
    for (const CBrokerCall& call : calls) {
        EXPECT_FALSE(restarted.TakeCall(here.road, call)) << call.id;
    }
    EXPECT_EQ(here.recs.GetSize(), std::size(frames));
    EXPECT_TRUE(reports.Lines().empty()) << ::testing::PrintToString(reports.Lines());
}

TEST(CMqttSubscriberTest, CallsPublishedWhileTheConsumerIsAwayComeWhenItIsBack) {
    net_test::CTestBroker broker;
    CReports reports;
    CSide there, here;
    const std::string feedUrl = broker.Url() + "/rt/away";
    {
        CCollectedCalls first;
        CMqttSubscriber feed(Feed(feedUrl, "test-away"), first, here.recs, reports.Reporter());
        ASSERT_TRUE(WaitUntil([&] { return feed.Subscribed(); }));
    }
    auto publisher = Publisher(broker.Url(), "rt/away", reports);
    there.road.AddSink(publisher.get());
    there.road.TakeFrame(net_test::ErrorFrame("*** 1"));
    there.road.TakeFrame(net_test::ErrorFrame("*** 2"));
    publisher.reset(); // waits until they are out, also while its connection is being made
    // The broker restarted meanwhile keeps the session too.
    broker.Stop();
    broker.Start();

    CCollectedCalls got;
    CMqttSubscriber feed(Feed(feedUrl, "test-away"), got, here.recs, reports.Reporter());
    const std::vector<CBrokerCall> calls = got.WaitFor(2);
    ASSERT_EQ(calls.size(), 2u) << ::testing::PrintToString(reports.Lines());
    for (const CBrokerCall& call : calls) {
        ASSERT_TRUE(feed.TakeCall(here.road, call));
    }
    EXPECT_EQ(here.recs[0].GetErrorText(), "*** 1");
    EXPECT_EQ(here.recs[1].GetErrorText(), "*** 2");
}

TEST(CMqttSubscriberTest, PayloadsThatAreNoCallAreToldAndSkipped) {
    net_test::CTestBroker broker;
    CReports reports;
    CSide here;
    CCollectedCalls got;
    CMqttSubscriber feed(Feed(broker.Url() + "/rt/bad", "test-bad"), got, here.recs,
                         reports.Reporter());
    ASSERT_TRUE(WaitUntil([&] { return feed.Subscribed(); }));
    for (const char* payload :
         {"not json", R"({"id":"x"})", R"({"id":"y","error_text":"*** ok"})"}) {
        ASSERT_EQ(net_test::RunProgram({"mosquitto_pub", "-h", "127.0.0.1", "-p",
                                        std::to_string(broker.Port()), "-q", "1", "-t",
                                        "rt/bad/call", "-m", payload}),
                  0);
    }
    const std::vector<CBrokerCall> calls = got.WaitFor(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, "y");
    ASSERT_TRUE(WaitUntil([&] { return reports.Count("is no call") == 2; }))
        << ::testing::PrintToString(reports.Lines());
    EXPECT_EQ(reports.Count("(not a JSON object); skipped"), 1u);
    EXPECT_EQ(reports.Count("(not exactly one of data_hex and error_text); skipped"), 1u);
}

TEST(CMqttSubscriberTest, TlsWithTheRightCaWorksAndAWrongOneIsToldOnce) {
    net_test::CTestBroker broker({}, true);
    CSide here;
    {
        CReports reports;
        CCollectedCalls got;
        CMqttSubscriberSettings settings = Feed(broker.TlsUrl() + "/rt/tls", "test-tls");
        settings.caFile = broker.CaFile();
        CMqttSubscriber feed(settings, got, here.recs, reports.Reporter());
        ASSERT_TRUE(WaitUntil([&] { return feed.Subscribed(); }))
            << ::testing::PrintToString(reports.Lines());
    }
    for (const bool withWrongCa : {true, false}) {
        SCOPED_TRACE(withWrongCa ? "wrong CA file" : "the system's store only");
        CReports reports;
        CCollectedCalls got;
        CMqttSubscriberSettings settings = Feed(broker.TlsUrl() + "/rt/tls", "test-tls-wrong");
        settings.caFile = withWrongCa ? broker.WrongCaFile() : "";
        CMqttSubscriber feed(settings, got, here.recs, reports.Reporter());
        ASSERT_TRUE(WaitUntil([&] { return !reports.Lines().empty(); }));
        // Long enough for two retries of the backoff, were there any.
        std::this_thread::sleep_for(3500ms);
        const auto lines = reports.Lines();
        ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
        EXPECT_NE(lines[0].find("the TLS handshake with the broker at " +
                                broker.TlsUrl().substr(0) + " failed (certificate verify failed"),
                  std::string::npos)
            << lines[0];
        EXPECT_NE(lines[0].find("not trying again"), std::string::npos) << lines[0];
        EXPECT_FALSE(feed.Subscribed());
        EXPECT_EQ(got.Lost(), 1);
    }
}

} // namespace
