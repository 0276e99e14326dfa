// The receiver's rules, step by step, over a scripted device: which read follows which reply,
// with which size and time-outs, and where the receiver purges and pauses.
#include "receiver/CComReceiver.h"
#include "receiver/CFakeSerialDevice.h"
#include "receiver/CRecordingSink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

using namespace std::chrono_literals;
using Call = CFakeSerialDevice::Call;
using Bytes = std::vector<std::uint8_t>;

namespace {

const CReadTimeouts kHunt{126, 0, 0};
const CReadTimeouts kMessage{126, 126, 180};

Bytes Repeat(std::size_t n, std::uint8_t b) {
    return Bytes(n, b);
}

Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

class CComReceiverRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto device = std::make_unique<CFakeSerialDevice>();
        fake = device.get();
        receiver = std::make_unique<CComReceiver>(profile, std::move(device));
        receiver->SetNotifyWnd(&sink);
        ASSERT_TRUE(receiver->OpenDevice("line"));
        ASSERT_TRUE(fake->WaitForCalls(Call::Read, 1));
    }
    void TearDown() override { receiver.reset(); }

    // Calls of one kind, in order.
    std::vector<Call> Of(Call::Kind kind) const {
        std::vector<Call> out;
        for (const Call& c : fake->Calls()) {
            if (c.kind == kind) {
                out.push_back(c);
            }
        }
        return out;
    }
    // The n-th read (1 = the first), once it has begun.
    Call NthRead(std::size_t n) {
        EXPECT_TRUE(fake->WaitForCalls(Call::Read, n)) << "read " << n << " never came";
        const auto reads = Of(Call::Read);
        return reads.size() >= n ? reads[n - 1] : Call{Call::Read, {}, 0, {}, {}};
    }
    // Feeds one hunt window that switches to the message state (read 1), so read 2 is the
    // first message read.
    void EnterMessageState() {
        fake->Queue(Repeat(30, 0x55), EReadEnd::Full);
        const Call second = NthRead(2);
        ASSERT_EQ(second.count, 255u);
        ASSERT_EQ(second.timeouts, kMessage);
    }

    CMemoryProfile profile;
    CRecordingSink sink;
    CFakeSerialDevice* fake = nullptr;
    std::unique_ptr<CComReceiver> receiver;
};

TEST_F(CComReceiverRulesTest, HuntReadsThirtyBytesWithTheHuntTimeouts) {
    const Call first = NthRead(1);
    EXPECT_EQ(first.count, 30u);
    EXPECT_EQ(first.timeouts, kHunt);
    EXPECT_EQ(Of(Call::Purge).size(), 1u); // the purge of the open, before the first read
    EXPECT_LT(Of(Call::Purge)[0].at, first.at);
}

TEST_F(CComReceiverRulesTest, WindowsOfTwentyFiveOrMoreSeizureBytesSwitchToTheMessage) {
    // 25 of 30 in the window, and an early-ended read of 26 whose unread places count as not
    // 0x55: both switch.
    fake->Queue(Join(Repeat(25, 0x55), Repeat(5, 0xAA)), EReadEnd::Full);
    EXPECT_EQ(NthRead(2).count, 255u);
    fake->Queue({}, EReadEnd::Total); // message read: nothing, back to the hunt
    EXPECT_EQ(NthRead(3).count, 30u);
    fake->Queue(Repeat(26, 0x55), EReadEnd::Interval);
    const Call message = NthRead(4);
    EXPECT_EQ(message.count, 255u);
    EXPECT_EQ(message.timeouts, kMessage);
    EXPECT_EQ(Of(Call::Purge).size(), 1u);
}

TEST_F(CComReceiverRulesTest, WindowOfTwentyFourIsPurgedAndFollowedByThePause) {
    fake->Queue(Join(Repeat(24, 0x55), Repeat(6, 0x00)), EReadEnd::Full);
    const Call next = NthRead(2);
    const auto purges = Of(Call::Purge);
    ASSERT_EQ(purges.size(), 2u);
    EXPECT_GE(next.at - purges[1].at, 252ms);
    EXPECT_EQ(next.count, 30u);
    EXPECT_EQ(next.timeouts, kHunt);
}

TEST_F(CComReceiverRulesTest, EmptyMessageReadReturnsToTheHuntWithoutPurgeOrPause) {
    // The 32,310 ms total ran out without a byte.
    EnterMessageState();
    const Call message = NthRead(2);
    fake->Queue({}, EReadEnd::Total);
    const Call hunt = NthRead(3);
    EXPECT_EQ(hunt.count, 30u);
    EXPECT_EQ(hunt.timeouts, kHunt);
    EXPECT_LT(hunt.at - message.at, 200ms); // no 252 ms pause
    EXPECT_EQ(Of(Call::Purge).size(), 1u);
    EXPECT_TRUE(sink.Frames().empty());
}

TEST_F(CComReceiverRulesTest, MessagesWithoutALengthByteAreDroppedOthersArePosted) {
    const struct {
        Bytes bytes;
        bool posted;
    } cases[] = {
        {{0x80}, false},                   // one byte: its second byte is 0
        {{0x80, 0x00, 0x07, 0x01}, false}, // length byte 0
        {{0x01, 0x02}, true},              // any nonzero second byte, whatever the rest
        {{0x80, 0x0B, 0x00, 0x00}, true},
    };
    std::size_t reads = 1;
    std::size_t posted = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        fake->Queue(Repeat(30, 0x55), EReadEnd::Full);
        ASSERT_EQ(NthRead(++reads).count, 255u);
        const std::size_t purgesBefore = Of(Call::Purge).size();
        fake->Queue(c.bytes);
        const Call after = NthRead(++reads);
        EXPECT_EQ(after.count, 30u);
        if (c.posted) {
            ASSERT_TRUE(sink.WaitFor(++posted));
            EXPECT_EQ(sink.Frames().back().bytes, c.bytes);
            EXPECT_EQ(Of(Call::Purge).size(), purgesBefore);
        } else {
            const auto purges = Of(Call::Purge);
            ASSERT_EQ(purges.size(), purgesBefore + 1);
            EXPECT_GE(after.at - purges.back().at, 252ms);
            EXPECT_EQ(sink.Frames().size(), posted);
        }
    }
}

TEST_F(CComReceiverRulesTest, SeizureTailAtTheHeadOfAMessageIsDropped) {
    // A read of the tail alone leaves the receiver reading the message, without purge.
    EnterMessageState();
    fake->Queue(Repeat(3, 0x55));
    const Call again = NthRead(3);
    EXPECT_EQ(again.count, 255u);
    EXPECT_EQ(again.timeouts, kMessage);
    const Bytes message{0x80, 0x03, 0x02, 0x01, 0x31, 0x49};
    fake->Queue(message);
    ASSERT_TRUE(sink.WaitFor(1));
    EXPECT_EQ(sink.Frames()[0].bytes, message);
    EXPECT_TRUE(sink.Frames()[0].zeroBehind);

    // A tail directly followed by the message: the message alone is posted.
    EXPECT_EQ(NthRead(4).count, 30u);
    fake->Queue(Repeat(30, 0x55), EReadEnd::Full);
    EXPECT_EQ(NthRead(5).count, 255u);
    fake->Queue(Join(Repeat(2, 0x55), message));
    ASSERT_TRUE(sink.WaitFor(2));
    EXPECT_EQ(sink.Frames()[1].bytes, message);
    EXPECT_TRUE(sink.Frames()[1].zeroBehind);
    EXPECT_EQ(Of(Call::Purge).size(), 1u);
}

TEST_F(CComReceiverRulesTest, SeizureTailEndsAtItsLastByteAsTheMarkLeftIt) {
    // The mark after the seizure may turn the last byte's last zero bits into 1s: that byte is
    // tail too, and ends it. What follows it is the frame, whatever it is.
    const Bytes message{0x80, 0x03, 0x02, 0x01, 0x31, 0x49};
    const Bytes longest = Join({0x55, 0xD5, 0x80, 0xFC}, Repeat(251, 0x00));
    const struct {
        std::vector<Bytes> reads; // the message reads' replies, in turn
        Bytes frame;
    } cases[] = {
        {{{0x55, 0x55, 0xD5}, message}, message}, // the tail alone, then the message
        {{Join({0xD5}, message)}, message},
        {{Join({0x55, 0xF5}, message)}, message},
        {{Join({0x55, 0x55, 0xFD}, message)}, message},
        {{Join({0xFF}, message)}, message},
        {{Join({0xD5, 0xD5}, message)}, Join({0xD5}, message)}, // one such byte at most
        {{Join({0xD5, 0x55}, message)}, Join({0x55}, message)}, // nothing of the tail after it
        // The dropped bytes were part of the read's 255: the frame holds the 253 after them.
        {{longest}, Bytes(longest.begin() + 2, longest.end())},
    };
    std::size_t reads = 1;
    std::size_t posted = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
        fake->Queue(Repeat(30, 0x55), EReadEnd::Full);
        for (const Bytes& reply : c.reads) {
            const Call read = NthRead(++reads);
            ASSERT_EQ(read.count, 255u);
            ASSERT_EQ(read.timeouts, kMessage);
            fake->Queue(reply, reply.size() == 255 ? EReadEnd::Full : EReadEnd::Interval);
        }
        ASSERT_TRUE(sink.WaitFor(++posted));
        EXPECT_EQ(sink.Frames().back().bytes, c.frame);
        EXPECT_TRUE(sink.Frames().back().zeroBehind);
        EXPECT_EQ(NthRead(++reads).count, 30u); // back to the hunt
    }
    EXPECT_EQ(Of(Call::Purge).size(), 1u);
}

TEST_F(CComReceiverRulesTest, UnpluggedDeviceIsRetriedWithGrowingPausesNotInALoop) {
    fake->SetUnplugged(true);
    timespec cpu0{};
    timespec cpu1{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    std::this_thread::sleep_for(1600ms);
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    const double cpuMs = (static_cast<double>(cpu1.tv_sec - cpu0.tv_sec) * 1e3) +
                         (static_cast<double>(cpu1.tv_nsec - cpu0.tv_nsec) / 1e6);
    // Pauses of 100, 200, 400 and 800 ms: about five tries, never hundreds.
    const auto reopens = Of(Call::Reopen);
    EXPECT_GE(reopens.size(), 2u);
    EXPECT_LE(reopens.size(), 6u);
    EXPECT_LE(Of(Call::Read).size(), 4u);
    EXPECT_LT(cpuMs, 100.0);
    for (std::size_t i = 1; i < reopens.size(); ++i) {
        EXPECT_GE(reopens[i].at - reopens[i - 1].at, 200ms * (1u << (i - 1)) - 1ms);
    }

    // Plugged in again: the next try reopens and reads go on.
    fake->SetUnplugged(false);
    const std::size_t readsBefore = Of(Call::Read).size();
    ASSERT_TRUE(fake->WaitForCalls(Call::Read, readsBefore + 1, 3s));
    fake->Queue(Repeat(30, 0x55), EReadEnd::Full);
    ASSERT_TRUE(fake->WaitForCalls(Call::Read, readsBefore + 2, 3s));
    EXPECT_EQ(Of(Call::Read).back().count, 255u);

    // Closing while the device is lost is prompt too.
    fake->SetUnplugged(true);
    std::this_thread::sleep_for(50ms);
    const auto t0 = std::chrono::steady_clock::now();
    receiver->Close();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 100ms);
}

TEST_F(CComReceiverRulesTest, LossAndReturnOfTheLineAreEachSaidOnce) {
    fake->SetUnplugged(true);
    ASSERT_TRUE(fake->WaitForCalls(Call::Reopen, 3, 3s)); // three failed tries: one loss
    EXPECT_EQ(sink.LineChanges(), "L");
    fake->SetUnplugged(false);
    ASSERT_TRUE(sink.WaitForLineChanges(2, 3s));
    EXPECT_EQ(sink.LineChanges(), "LB");

    // A second loss is said again; a close while lost ends it without a return.
    const std::size_t reopens = fake->Count(Call::Reopen);
    fake->SetUnplugged(true);
    ASSERT_TRUE(fake->WaitForCalls(Call::Reopen, reopens + 1, 5s)); // the pause has grown
    receiver->Close();
    fake->SetUnplugged(false);
    const std::size_t reads = fake->Count(Call::Read);
    ASSERT_TRUE(receiver->OpenDevice("line"));
    ASSERT_TRUE(fake->WaitForCalls(Call::Read, reads + 1));
    EXPECT_EQ(sink.LineChanges(), "LBL");
    EXPECT_TRUE(sink.Frames().empty());
}

TEST_F(CComReceiverRulesTest, OpenOnAnOpenPortDoesNotReopenCloseOnAClosedOneDoesNothing) {
    EXPECT_TRUE(receiver->Open());
    EXPECT_TRUE(receiver->OpenDevice("other"));
    EXPECT_EQ(Of(Call::Open).size(), 1u);
    receiver->Close();
    EXPECT_FALSE(receiver->IsOpen());
    receiver->Close();
    EXPECT_EQ(Of(Call::Close).size(), 1u);

    // Reopened after a close, the thread hunts again from the start.
    const std::size_t reads = Of(Call::Read).size();
    ASSERT_TRUE(receiver->OpenDevice("line"));
    const Call hunt = NthRead(reads + 1);
    EXPECT_EQ(hunt.count, 30u);
}

TEST_F(CComReceiverRulesTest, OpenAfterACloseAlwaysWakesTheThread) {
    // Opens at different moments of the thread's way from the aborted read to its sleep: none
    // may leave it asleep on an open port.
    for (int i = 0; i < 300; ++i) {
        const std::size_t reads = Of(Call::Read).size();
        receiver->Close();
        // From no delay to one long enough for the thread to reach its sleep.
        std::this_thread::sleep_for(std::chrono::microseconds((i % 10) * (i % 10) * 10));
        ASSERT_TRUE(receiver->OpenDevice("line"));
        ASSERT_TRUE(fake->WaitForCalls(Call::Read, reads + 1, 2s)) << "asleep after open " << i;
    }
}

TEST_F(CComReceiverRulesTest, CloseDuringAPauseEndsItAndNoFrameFollows) {
    fake->Queue(Repeat(10, 0x00), EReadEnd::Full); // rejected: purge and pause
    ASSERT_TRUE(fake->WaitForCalls(Call::Purge, 2));
    const auto t0 = std::chrono::steady_clock::now();
    receiver->Close();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 100ms);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Of(Call::Read).size(), 1u); // asleep until opened again
}

TEST(CComReceiverPortTest, OpenMapsThePortNameThroughThePortsTable) {
    CMemoryProfile profile;
    profile.WriteProfileString("Settings", "COM port", "COM7");
    profile.WriteProfileString("Ports", "COM7", "/dev/demodulator");
    profile.WriteProfileString("Ports", "COM9", "missing");
    auto device = std::make_unique<CFakeSerialDevice>();
    CFakeSerialDevice* fake = device.get();
    CComReceiver receiver(profile, std::move(device));
    ASSERT_TRUE(receiver.Open());
    const auto calls = fake->Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].path, "/dev/demodulator");
    receiver.Close();

    receiver.SetPortName("COM9");
    EXPECT_FALSE(receiver.Open());
    EXPECT_EQ(receiver.GetLastError(), static_cast<std::uint32_t>(ENOENT));
    EXPECT_FALSE(receiver.IsOpen());

    receiver.SetPortName("bad");
    EXPECT_FALSE(receiver.Open());
    EXPECT_EQ(receiver.GetLastError(), static_cast<std::uint32_t>(ENOENT));
#ifdef _WIN32
    // Every COMn up to COM32 is the system's own port there.
    receiver.SetPortName("COM25");
    receiver.Open();
    ASSERT_EQ(fake->Count(Call::Open), 3u);
    std::string opened;
    for (const auto& call : fake->Calls()) {
        opened = call.path.empty() ? opened : call.path;
    }
    EXPECT_EQ(opened, "\\\\.\\COM25");
#else
    receiver.SetPortName("COM25"); // no default device, no entry
    EXPECT_FALSE(receiver.Open());
    EXPECT_EQ(fake->Count(Call::Open), 2u); // the unmapped names never reached the device
#endif
}

TEST(CComReceiverPortTest, PortNameRulesAndTheSavedSetting) {
    const struct {
        const char* name;
        const char* kept;
    } cases[] = {
        {"COM1", "COM1"},
        {"COM3", "COM3"},
        {"com1", ""},
        {"COM", ""},
        {"XCOM1", ""},
        {"COMX", "COMX"},
        {"COM12345678", "COM12345678"},
        {"COM123456789", ""},
        {"COM1COM2COM3", ""},
        {"", ""},
        {"COM1 ", "COM1 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMemoryProfile profile;
        {
            CComReceiver receiver(profile, std::make_unique<CFakeSerialDevice>());
            receiver.SetPortName("COM2");
            receiver.SetPortName(c.name);
            EXPECT_STREQ(receiver.GetPortName(), c.kept);
        }
        EXPECT_EQ(profile.GetProfileString("Settings", "COM port", "unset"), c.kept);
    }
}

TEST(CComReceiverPortTest, PortNameComesFromTheProfileWithCom1AsDefault) {
    CMemoryProfile empty;
    EXPECT_STREQ(CComReceiver(empty, std::make_unique<CFakeSerialDevice>()).GetPortName(), "COM1");
    CMemoryProfile set;
    set.WriteProfileString("Settings", "COM port", "COM4");
    EXPECT_STREQ(CComReceiver(set, std::make_unique<CFakeSerialDevice>()).GetPortName(), "COM4");
    CMemoryProfile invalid;
    invalid.WriteProfileString("Settings", "COM port", "LPT1");
    EXPECT_STREQ(CComReceiver(invalid, std::make_unique<CFakeSerialDevice>()).GetPortName(), "");
}
