// The receiver over a real pseudo-terminal, driven by bytes paced as the demodulator sends
// them (8.33 ms a byte). Gaps that must not end a read are at most 110 ms, gaps that must are
// at least 145 ms: margins that hold on a loaded two-core machine around the line's 126 ms.
#include "receiver/CComReceiver.h"
#include "calls/CCallRec.h"
#include "decoder/DecoderTestSupport.h"
#include "platform/CClock.h"
#include "receiver/CPtyLine.h"
#include "receiver/CRecordingSink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>
#ifndef _WIN32
#include <unistd.h>
#endif

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr auto kMark = 150ms;         // the mark signal between seizure and message
constexpr auto kBetweenCalls = 600ms; // longer than a reject pause and its read
constexpr auto kPrompt = 100ms;       // "within a few milliseconds", with room for a loaded machine
constexpr auto kSettle = 700ms;       // time after which a frame that has not come never will

void Burst(CPtyLine& line, std::size_t seizure, const Bytes& message) {
    line.Play(Seizure(seizure));
    line.Quiet(kMark);
    line.Play(message);
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

double ProcessCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

template <class F> Clock::duration TimeOf(F&& f) {
    const auto t0 = Clock::now();
    f();
    return Clock::now() - t0;
}

} // namespace

class CComReceiverTest : public ::testing::Test {
protected:
    void SetUp() override {
        receiver = std::make_unique<CComReceiver>(profile);
        receiver->SetNotifyWnd(&sink);
        ASSERT_TRUE(receiver->OpenDevice(line.SlavePath())) << receiver->GetLastError();
    }
    // Waits long enough for any frame still under way, then gives every frame that came.
    std::vector<CRecordingSink::Frame> SettledFrames() {
        std::this_thread::sleep_for(kSettle);
        return sink.Frames();
    }

    CPtyLine line;
    CMemoryProfile profile;
    CRecordingSink sink;
    std::unique_ptr<CComReceiver> receiver;
    const Bytes call = NumberMessage("84951234567");
};

TEST_F(CComReceiverTest, BurstBecomesOneFrameWithTheMessageBytes) {
    Burst(line, 30, call);
    ASSERT_TRUE(sink.WaitFor(1));
    const auto frames = SettledFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes, call);
    EXPECT_TRUE(frames[0].zeroBehind);
    // The frame is handed over one interval after the last byte, not sooner.
    EXPECT_GE(frames[0].at - line.LastWrite(), 126ms);
}

TEST_F(CComReceiverTest, TwentyFiveSeizureBytesInTheWindowSwitchTwentyFourDoNot) {
    const struct {
        std::size_t seizure;
        bool frame;
    } cases[] = {{25, true}, {24, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seizure);
        const std::size_t before = sink.Frames().size();
        // The window is 30 bytes: the rest are noise, and the message follows at once.
        line.Play(Concat(Bytes(30 - c.seizure, 0x00), Seizure(c.seizure)));
        line.Play(call);
        const auto frames = SettledFrames();
        ASSERT_EQ(frames.size(), before + (c.frame ? 1 : 0));
        if (c.frame) {
            EXPECT_EQ(frames.back().bytes, call);
        }
        line.Quiet(kBetweenCalls);
    }
}

TEST_F(CComReceiverTest, RejectedWindowPausesTheReceiver) {
    // A rejected window, then at once a whole burst written in one go: it waits in the queue
    // through the 252 ms pause, so its frame comes no sooner than pause + interval.
    line.Block(Bytes(30, 0x00));
    const auto rejected = Clock::now();
    std::this_thread::sleep_for(30ms);
    line.Block(Concat(Seizure(30), call));
    ASSERT_TRUE(sink.WaitFor(1));
    const auto frames = sink.Frames();
    EXPECT_EQ(frames[0].bytes, call);
    EXPECT_GE(frames[0].at - rejected, 252ms + 126ms - 5ms);
}

TEST_F(CComReceiverTest, HuntEndedEarlyByTheMarkGapStillSwitches) {
    Burst(line, 26, call); // 26 bytes, then 150 ms of mark: the window ends short
    ASSERT_TRUE(sink.WaitFor(1));
    EXPECT_EQ(sink.Frames()[0].bytes, call);
}

TEST_F(CComReceiverTest, MessagesWithoutALengthAreDroppedAndTheNextCallStillComes) {
    Burst(line, 30, {0x80}); // a single byte
    line.Quiet(kBetweenCalls);
    Burst(line, 30, {0x80, 0x00, 0x02, 0x01, 0x31}); // length byte 0
    line.Quiet(kBetweenCalls);
    Burst(line, 30, call);
    ASSERT_TRUE(sink.WaitFor(1));
    const auto frames = SettledFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes, call);
}

TEST_F(CComReceiverTest, SeizureLongerThanTheWindowStillYieldsTheCall) {
    // A stray byte before the seizure shifts the window, so the seizure's last bytes reach the
    // message read on their own; a longer seizure does the same.
    const struct {
        Bytes before;
        std::size_t seizure;
    } cases[] = {{{0x12}, 30}, {{0xF0, 0x0F}, 30}, {{}, 40}, {{}, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seizure + c.before.size());
        const std::size_t before = sink.Frames().size();
        line.Play(c.before);
        Burst(line, c.seizure, call);
        const auto frames = SettledFrames();
        ASSERT_EQ(frames.size(), before + 1);
        EXPECT_EQ(frames.back().bytes, call);
        EXPECT_TRUE(frames.back().zeroBehind);
        line.Quiet(kBetweenCalls);
    }
}

TEST_F(CComReceiverTest, ThreeCallsGoToSlotsZeroOneZeroWithZerosBehindTheCount) {
    // Each message shorter than the one before, so bytes left in a slot would show.
    const Bytes calls[] = {NumberMessage("4951234567890123"), NumberMessage("0123456789"),
                           NumberMessage("12345")};
    for (const Bytes& c : calls) {
        Burst(line, 30, c);
        line.Quiet(kBetweenCalls);
    }
    ASSERT_TRUE(sink.WaitFor(3));
    const auto frames = sink.Frames();
    ASSERT_EQ(frames.size(), 3u);
    const CFrameSlot* expected[] = {&receiver->FrameSlot(0), &receiver->FrameSlot(1),
                                    &receiver->FrameSlot(0)};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].slot, expected[i]);
        EXPECT_EQ(frames[i].bytes, calls[i]);
        EXPECT_TRUE(frames[i].zeroBehind);
    }
}

TEST_F(CComReceiverTest, PauseInsideAMessageSplitsItOnlyWhenLongerThanTheInterval) {
    const Bytes message = NumberMessage("8495123456789012");
    const Bytes head(message.begin(), message.begin() + 10);
    const Bytes rest(message.begin() + 10, message.end());
    const struct {
        std::chrono::milliseconds gap;
        Bytes frame;
    } cases[] = {{110ms, message}, {145ms, head}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap.count());
        const std::size_t before = sink.Frames().size();
        line.Play(Seizure(30));
        line.Quiet(kMark);
        line.Play(head);
        line.Quiet(c.gap);
        line.Play(rest);
        const auto frames = SettledFrames();
        ASSERT_EQ(frames.size(), before + 1); // the rest of a split message is no frame
        EXPECT_EQ(frames.back().bytes, c.frame);
        line.Quiet(kBetweenCalls);
    }
}

TEST_F(CComReceiverTest, CloseEndsAPendingReadAndNothingIsReadUntilOpenedAgain) {
    line.Play(Seizure(30)); // the receiver now waits in a message read
    std::this_thread::sleep_for(50ms);
    EXPECT_LT(TimeOf([&] { receiver->Close(); }), kPrompt);
    EXPECT_FALSE(receiver->IsOpen());
    receiver->Close();
    EXPECT_FALSE(receiver->IsOpen());

    EXPECT_FALSE(line.SlaveLockedByOther()); // the device was released
    ASSERT_TRUE(receiver->OpenDevice(line.SlavePath()));
    EXPECT_TRUE(receiver->OpenDevice(line.SlavePath()));
    Burst(line, 30, call);
    ASSERT_TRUE(sink.WaitFor(1));
    EXPECT_EQ(sink.Frames()[0].bytes, call);
}

TEST_F(CComReceiverTest, DestructionIsPromptWhileAReadIsPending) {
    std::this_thread::sleep_for(50ms); // hunt read: waits without limit for a byte
    EXPECT_LT(TimeOf([&] { receiver.reset(); }), kPrompt);

    receiver = std::make_unique<CComReceiver>(profile);
    ASSERT_TRUE(receiver->OpenDevice(line.SlavePath()));
    line.Play(Seizure(30)); // message read: up to 32 s
    std::this_thread::sleep_for(50ms);
    EXPECT_LT(TimeOf([&] { receiver.reset(); }), kPrompt);
    EXPECT_FALSE(line.SlaveLockedByOther());
}

// Bursts as demodulators on real lines deliver them: noise as the carrier detect opens, the
// seizure's last byte read with the mark's 1s in its last bits, bytes after the checksum, a
// short mark, a call type ahead of the date. Each gives one frame of exactly the bytes from
// the message's type to the line's silence; the record made of it decodes.
struct CRealBurst {
    const char* name;
    std::size_t noise;        // 0x00 bytes before the seizure
    std::uint8_t lastSeizure; // the seizure's 30th byte
    Bytes trailing;           // after the checksum
    std::chrono::milliseconds mark;
    bool callType; // parameter 0x11 before the date
};

void PrintTo(const CRealBurst& burst, std::ostream* os) {
    *os << burst.name;
}

class CComReceiverRealBurstTest : public CComReceiverTest,
                                  public ::testing::WithParamInterface<CRealBurst> {};

TEST_P(CComReceiverRealBurstTest, GivesOneCallWithTheMessageBytes) {
    using decoder_test::Param;
    const CRealBurst& b = GetParam();
    const std::string body = (b.callType ? Param(0x11, "\x01") : "") + Param(0x01, "03141530") +
                             Param(0x02, "84951234567") + Param(0x07, "IVANOV");
    const std::string setup = decoder_test::CallSetup(body);
    const Bytes message(setup.begin(), setup.end());

    line.Play(Bytes(b.noise, 0x00));
    Bytes seizure = Seizure(30);
    seizure.back() = b.lastSeizure;
    line.Play(seizure);
    line.Quiet(b.mark);
    line.Play(Concat(message, b.trailing));

    ASSERT_TRUE(sink.WaitFor(1));
    const auto frames = SettledFrames();
    ASSERT_EQ(frames.size(), 1u);
    // The checksum covers the length byte's range: bytes after it stay in the frame and the
    // record, and the message decodes all the same.
    const Bytes delivered = Concat(message, b.trailing);
    EXPECT_EQ(frames[0].bytes, delivered);
    EXPECT_TRUE(frames[0].zeroBehind);

    CCallRec rec;
    rec.SetData(frames[0].bytes.data(), static_cast<std::uint16_t>(frames[0].bytes.size()));
    EXPECT_TRUE(rec.DecodeData(true, CFixedClock(CLocalTime{2024, 1, 1, 0, 0, 0})));
    EXPECT_EQ(rec.GetStatus(), CALL_RECEIVED);
    EXPECT_EQ(rec.GetDisplay(), "84951234567");
    EXPECT_EQ(rec.GetDateTime(), "14.03.2024 15:30");
    EXPECT_EQ(Bytes(rec.GetData(), rec.GetData() + rec.GetDataLen()), delivered);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CComReceiverRealBurstTest,
    ::testing::Values(CRealBurst{"Clean", 0, 0x55, {}, 150ms, false},
                      CRealBurst{"CleanNoise3Mark60", 3, 0x55, {0x01, 0x00}, 60ms, true},
                      CRealBurst{"D5Noise2", 2, 0xD5, {0x00}, 150ms, true},
                      CRealBurst{"D5Noise2Mark60", 2, 0xD5, {0x01, 0x00}, 60ms, true},
                      CRealBurst{"D5Noise1Mark60", 1, 0xD5, {}, 60ms, false},
                      CRealBurst{"D5Noise0", 0, 0xD5, {0x01, 0x00}, 150ms, false},
                      CRealBurst{"F5Noise1", 1, 0xF5, {}, 150ms, false},
                      CRealBurst{"F5Noise3Mark60", 3, 0xF5, {0x00}, 60ms, true},
                      CRealBurst{"FDNoise2", 2, 0xFD, {0x01, 0x00}, 150ms, false},
                      CRealBurst{"FDNoise1Mark60", 1, 0xFD, {0x00}, 60ms, true},
                      CRealBurst{"FFNoise3", 3, 0xFF, {0x00}, 150ms, true},
                      CRealBurst{"FFNoise2Mark60", 2, 0xFF, {}, 60ms, false}),
    [](const ::testing::TestParamInfo<CRealBurst>& row) { return std::string(row.param.name); });

TEST(CComReceiverLifeTest, DestructionIsPromptWhileWaitingForAnOpen) {
    CMemoryProfile profile;
    auto receiver = std::make_unique<CComReceiver>(profile);
    std::this_thread::sleep_for(50ms);
    EXPECT_LT(TimeOf([&] { receiver.reset(); }), kPrompt);
    EXPECT_EQ(profile.GetProfileString("Settings", "COM port", "unset"), "COM1");
}

TEST(CComReceiverLifeTest, OpenFailsOnAMissingDeviceAndStaysClosed) {
    CMemoryProfile profile;
    CComReceiver receiver(profile);
    EXPECT_FALSE(receiver.OpenDevice("/dev/does-not-exist-ringtrace"));
    EXPECT_EQ(receiver.GetLastError(), static_cast<std::uint32_t>(ENOENT));
    EXPECT_FALSE(receiver.IsOpen());
}

TEST(CComReceiverLifeTest, UnpluggedLineCostsNoCpuAndCaptureResumesWhenItComesBack) {
#ifdef _WIN32
    // The wrapper's socat joins the ports: ending it hangs both up, starting it again brings
    // them back under the same names.
    auto first = std::make_unique<CPtyLine>();
    CMemoryProfile profile;
    CRecordingSink sink;
    CComReceiver receiver(profile);
    receiver.SetNotifyWnd(&sink);
    ASSERT_TRUE(receiver.OpenDevice(first->SlavePath()));
    std::this_thread::sleep_for(100ms);

    first.reset();
    ASSERT_TRUE(CPtyLine::HangUp()); // the adapter goes away while open
    const double cpu0 = ProcessCpuMs();
    std::this_thread::sleep_for(1500ms);
    EXPECT_LT(ProcessCpuMs() - cpu0, 100.0); // a spinning thread would take ~1500 ms
    EXPECT_TRUE(receiver.IsOpen());
    EXPECT_EQ(sink.LineChanges(), "L"); // said once, however many tries failed

    ASSERT_TRUE(CPtyLine::PlugBackIn());
    CPtyLine second;
    // Wine does not keep a second opener off a port, so the receiver's word that the line is
    // back is what tells that it has the port again.
    const auto deadline = Clock::now() + 10s;
    while (sink.LineChanges() != "LB" && Clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(sink.LineChanges(), "LB") << receiver.GetLastError();
    Burst(second, 30, NumberMessage("555"));
    ASSERT_TRUE(sink.WaitFor(1));
    EXPECT_EQ(sink.Frames()[0].bytes, NumberMessage("555"));
    EXPECT_EQ(sink.LineChanges(), "LB");
    EXPECT_LT(TimeOf([&] { receiver.Close(); }), kPrompt);
#else
    const auto link = std::filesystem::temp_directory_path() /
                      ("ringtrace-" + std::to_string(::getpid()) + "-unplug");
    std::filesystem::remove(link);
    auto first = std::make_unique<CPtyLine>();
    std::filesystem::create_symlink(first->SlavePath(), link);
    CMemoryProfile profile;
    CRecordingSink sink;
    CComReceiver receiver(profile);
    receiver.SetNotifyWnd(&sink);
    ASSERT_TRUE(receiver.OpenDevice(link.string()));

    first->CloseMaster(); // the adapter goes away while open
    const double cpu0 = ProcessCpuMs();
    std::this_thread::sleep_for(1500ms);
    EXPECT_LT(ProcessCpuMs() - cpu0, 100.0); // a spinning thread would take ~1500 ms
    EXPECT_TRUE(receiver.IsOpen());
    EXPECT_EQ(sink.LineChanges(), "L"); // said once, however many tries failed

    // Back behind the same path: the receiver takes it again and captures.
    CPtyLine second;
    std::filesystem::remove(link);
    std::filesystem::create_symlink(second.SlavePath(), link);
    const auto deadline = Clock::now() + 5s;
    while (!second.SlaveLockedByOther() && Clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(second.SlaveLockedByOther());
    Burst(second, 30, NumberMessage("555"));
    ASSERT_TRUE(sink.WaitFor(1));
    EXPECT_EQ(sink.Frames()[0].bytes, NumberMessage("555"));
    EXPECT_EQ(sink.LineChanges(), "LB");

    EXPECT_LT(TimeOf([&] { receiver.Close(); }), kPrompt);
    std::filesystem::remove(link);
#endif
}
