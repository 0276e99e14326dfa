// The system's serial device over real pseudo-terminals.
#include "platform/posix/CPosixSerialDevice.h"
#include "receiver/CPtyLine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The fields are the longest gap between bytes, then milliseconds per byte asked for, then a
// constant, the last two adding up to the total limit. With both at zero there is no total, so on
// a silent line this read waits until a byte, a purge, a close or a lost line ends it.
const CReadTimeouts kHunt{126, 0, 0};
// For 255 bytes the total is 255 * 126 + 180 = 32,310 ms, far beyond what the tests here play, so
// in them the 126 ms gap is what ends such a read.
const CReadTimeouts kMessage{126, 126, 180};

// Upper bound for "promptly" and for lateness on a loaded machine.
constexpr auto kSlack = 60ms;

// The end time is taken on the reading thread right after Read returns, so a late pickup of the
// result does not count as a late read.
struct CTimedRead {
    CReadResult result;
    std::vector<std::uint8_t> bytes;
    Clock::time_point end;
};

// The buffer is sized for the full request, then cut to the count Read reported, so comparing
// bytes also checks how many arrived.
CTimedRead ReadNow(CSerialDevice& device, std::size_t count, const CReadTimeouts& timeouts) {
    CTimedRead r;
    r.bytes.resize(count);
    r.result = device.Read(r.bytes.data(), count, timeouts);
    r.end = Clock::now();
    r.bytes.resize(r.result.count);
    return r;
}

std::future<CTimedRead> ReadLater(CSerialDevice& device, std::size_t count,
                                  const CReadTimeouts& timeouts) {
    // The async policy forces a thread of its own; a deferred call would not start reading until
    // get(). The device is held by reference and must outlive the future, while count and timeouts
    // are copied.
    return std::async(std::launch::async,
                      [&device, count, timeouts] { return ReadNow(device, count, timeouts); });
}

// Starts a read, lets it wait, then does act: the read, and how long after act it ended.
template <class F>
std::pair<CTimedRead, Clock::duration> ReadEndedBy(CSerialDevice& device, std::size_t count,
                                                   F&& act) {
    auto pending = ReadLater(device, count, kHunt);
    // Gives the other thread time to get into its wait, so that act meets a pending read and not
    // one still to start.
    std::this_thread::sleep_for(50ms);
    // Taken before act runs, so the returned duration includes the time act itself needs.
    const auto acted = Clock::now();
    act();
    CTimedRead r = pending.get();
    return {r, r.end - acted};
}

// The process id in the name keeps test runs going on at the same time from touching each other's
// files.
std::filesystem::path TempPath(const std::string& name) {
    return std::filesystem::temp_directory_path() /
           ("ringtrace-" + std::to_string(::getpid()) + "-" + name);
}

} // namespace

class CPosixSerialDeviceTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so each test of this fixture starts
    // with the device open on the line.
    void SetUp() override { ASSERT_EQ(device.Open(line.SlavePath()), 0); }

    // Declared before the device and so destroyed after it: the pseudo-terminal is still there
    // when the device goes.
    CPtyLine line;
    CPosixSerialDevice device;
};

TEST_F(CPosixSerialDeviceTest, LineIsRaw1200And8N1WhileOpenAndRestoredAfterClose) {
    termios t{};
    // Terminal settings belong to the terminal and not to a descriptor, so the harness's own slave
    // descriptor shows what the device has set.
    ASSERT_EQ(::tcgetattr(line.SlaveFd(), &t), 0);
    EXPECT_EQ(cfgetispeed(&t), B1200);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | ICRNL), 0u);
    device.Close();

    // A line left cooked at 9600 baud by someone else gets those settings back.
    CPtyLine cooked;
    ASSERT_EQ(::tcgetattr(cooked.SlaveFd(), &t), 0);
    // CPtyLine makes its slave raw when constructed, so the cooked modes must be switched on first
    // for their return to prove anything.
    t.c_lflag |= ICANON | ECHO;
    t.c_iflag |= ICRNL;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    ASSERT_EQ(::tcsetattr(cooked.SlaveFd(), TCSANOW, &t), 0);
    ASSERT_EQ(device.Open(cooked.SlavePath()), 0);
    device.Close();
    termios after{};
    ASSERT_EQ(::tcgetattr(cooked.SlaveFd(), &after), 0);
    EXPECT_EQ(cfgetispeed(&after), B9600);
    EXPECT_NE(after.c_lflag & ICANON, 0u);
    EXPECT_NE(after.c_iflag & ICRNL, 0u);
}

TEST_F(CPosixSerialDeviceTest, EveryByteValuePassesUnchanged) {
    // The 256 values include those a cooked terminal acts on, such as 0x03, 0x0D, 0x11 and 0x13.
    // As exactly 256 bytes are asked for, the read ends full without waiting out the interval.
    std::vector<std::uint8_t> all(256);
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<std::uint8_t>(i);
    }
    line.Block(all);
    const CTimedRead r = ReadNow(device, all.size(), kHunt);
    EXPECT_EQ(r.result.end, EReadEnd::Full);
    EXPECT_EQ(r.bytes, all);
}

TEST_F(CPosixSerialDeviceTest, HuntReadEndsFullThenAtTheIntervalAfterTheLastByte) {
    auto first = ReadLater(device, 30, kHunt);
    std::this_thread::sleep_for(200ms); // the first byte may be as late as it likes
    line.Play(std::vector<std::uint8_t>(40, 0xA5));
    const CTimedRead full = first.get();
    EXPECT_EQ(full.result.end, EReadEnd::Full);
    EXPECT_EQ(full.result.count, 30u);

    // Play returned only after all 40 bytes were written, so the 10 left over by the first read
    // are already sent. The read takes them and then waits out 126 ms of silence.
    const CTimedRead rest = ReadNow(device, 30, kHunt);
    EXPECT_EQ(rest.result.end, EReadEnd::Interval);
    EXPECT_EQ(rest.result.count, 10u);
    EXPECT_GE(rest.end - line.LastWrite(), 126ms);
    EXPECT_LT(rest.end - line.LastWrite(), 126ms + kSlack);
}

TEST_F(CPosixSerialDeviceTest, GapInsideAReadSplitsItOnlyWhenLongerThanTheInterval) {
    const struct {
        std::chrono::milliseconds gap;
        std::size_t firstRead;
    } cases[] = {{110ms, 20}, {145ms, 10}};
    // A gap of 110 ms is below the 126 ms interval, so one read gets all 20 bytes. At 145 ms the
    // first read ends with 10, and the second 10 wait in the input for the next read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap.count());
        auto read = ReadLater(device, 255, kMessage);
        std::this_thread::sleep_for(20ms);
        line.Play(std::vector<std::uint8_t>(10, 0x31));
        line.Quiet(c.gap);
        line.Play(std::vector<std::uint8_t>(10, 0x32));
        const CTimedRead r = read.get();
        EXPECT_EQ(r.result.end, EReadEnd::Interval);
        EXPECT_EQ(r.result.count, c.firstRead);
        if (r.result.count < 20) {
            const CTimedRead second = ReadNow(device, 255, kMessage);
            EXPECT_EQ(second.result.count, 20 - r.result.count);
        }
    }
}

TEST_F(CPosixSerialDeviceTest, TotalLimitCountsFromTheStartOfTheRead) {
    // 1 ms per byte asked + 200 ms: 455 ms for 255 bytes (the line's rule, scaled down).
    const CReadTimeouts scaled{126, 1, 200};
    const auto start = Clock::now();
    // The interval rule starts only with a first byte, so silence passes 126 ms without ending the
    // read and the total decides.
    const CTimedRead silent = ReadNow(device, 255, scaled);
    EXPECT_EQ(silent.result.end, EReadEnd::Total);
    EXPECT_EQ(silent.result.count, 0u);
    EXPECT_GE(silent.end - start, 455ms);
    EXPECT_LT(silent.end - start, 455ms + kSlack);

    // Bytes every 60 ms keep the interval rule quiet; the total still ends the read.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // Twenty writes 60 ms apart last about 1.2 s, longer than the 455 ms read, so the line
        // cannot fall silent first. The flag lets the writer leave early once the read is over.
        for (int i = 0; i < 20 && !stop; ++i) {
            line.Block({0x42});
            std::this_thread::sleep_for(60ms);
        }
    });
    const auto busyStart = Clock::now();
    const CTimedRead busy = ReadNow(device, 255, scaled);
    stop = true;
    writer.join();
    EXPECT_EQ(busy.result.end, EReadEnd::Total);
    // About eight bytes fit into 455 ms at this pace; asking for only four leaves room for a
    // loaded machine.
    EXPECT_GE(busy.result.count, 4u);
    EXPECT_GE(busy.end - busyStart, 455ms);
    EXPECT_LT(busy.end - busyStart, 455ms + kSlack);
}

TEST_F(CPosixSerialDeviceTest, PurgeAbortsAPendingReadAndClearsTheInput) {
    const auto [r, after] = ReadEndedBy(device, 30, [&] { device.Purge(); });
    EXPECT_EQ(r.result.end, EReadEnd::Aborted);
    EXPECT_LT(after, kSlack);

    line.Block({1, 2, 3, 4, 5, 6, 7, 8});
    // Lets the eight bytes reach the slave's input; one still on its way could otherwise land
    // after the purge and be read along with the 9.
    std::this_thread::sleep_for(30ms);
    device.Purge();
    line.Block({9});
    EXPECT_EQ(ReadNow(device, 30, kHunt).bytes, std::vector<std::uint8_t>{9});
}

TEST_F(CPosixSerialDeviceTest, CloseEndsAPendingReadAndLaterReadsFail) {
    Clock::duration closing{};
    const auto [r, after] = ReadEndedBy(device, 255, [&] {
        const auto t0 = Clock::now();
        device.Close();
        // Timed apart from the read: Close itself must return promptly, and the pending read must
        // end promptly too.
        closing = Clock::now() - t0;
    });
    EXPECT_LT(closing, kSlack);
    EXPECT_LT(after, kSlack);
    // Close races with the waiting read, so either end is accepted.
    EXPECT_TRUE(r.result.end == EReadEnd::Aborted || r.result.end == EReadEnd::NotOpen);
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(ReadNow(device, 30, kHunt).result.end, EReadEnd::NotOpen);
    device.Purge(); // nothing to do, no harm
    device.Close();
}

TEST_F(CPosixSerialDeviceTest, PortIsExclusiveWhileOpen) {
    CPosixSerialDevice other;
    // Both devices live in one process, so the exclusion must hold between two opens and not just
    // between processes.
    EXPECT_EQ(other.Open(line.SlavePath()), EBUSY);
    EXPECT_FALSE(other.IsOpen());
    device.Close();
    EXPECT_EQ(other.Open(line.SlavePath()), 0);
}

TEST_F(CPosixSerialDeviceTest, OtherSideGoneEndsTheReadAsLostAndEveryLaterReadAtOnce) {
    const auto [r, after] = ReadEndedBy(device, 30, [&] { line.CloseMaster(); });
    EXPECT_EQ(r.result.end, EReadEnd::Lost);
    EXPECT_LT(after, kSlack);

    const auto again = Clock::now();
    EXPECT_EQ(ReadNow(device, 30, kHunt).result.end, EReadEnd::Lost);
    // Once lost, the device must not wait again: this hunt read has no total limit and would
    // otherwise hang on the silent line.
    EXPECT_LT(Clock::now() - again, 10ms);
    EXPECT_EQ(device.Reopen(), ENOENT); // a pty's slave path goes with its master
    // A failed Reopen leaves the device counted as open, so it can be tried again; only Close ends
    // that, after which Reopen gives EBADF.
    EXPECT_TRUE(device.IsOpen());
    device.Close();
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.Reopen(), EBADF);
}

TEST(CPosixSerialDeviceReopenTest, ReopenFindsTheDeviceAgainBehindItsPath) {
    const auto link = TempPath("replug");
    // Clears a leftover link, since create_symlink throws when the path exists; removing a missing
    // path is no error.
    std::filesystem::remove(link);
    auto first = std::make_unique<CPtyLine>();
    std::filesystem::create_symlink(first->SlavePath(), link);
    CPosixSerialDevice device;
    ASSERT_EQ(device.Open(link.string()), 0);

    first->CloseMaster();
    EXPECT_EQ(ReadNow(device, 30, kHunt).result.end, EReadEnd::Lost);
    CPtyLine second;
    std::filesystem::remove(link);
    std::filesystem::create_symlink(second.SlavePath(), link);
    // Reopen takes no path: it uses the one given to Open and follows the link afresh, which now
    // leads to the second terminal. The bytes played there prove it.
    ASSERT_EQ(device.Reopen(), 0);
    second.Block({0x80, 0x01});
    const CTimedRead r = ReadNow(device, 30, kHunt);
    EXPECT_EQ(r.bytes, (std::vector<std::uint8_t>{0x80, 0x01}));
    device.Close();
    std::filesystem::remove(link);
}

TEST(CPosixSerialDeviceOpenTest, OpenFailuresTellWhy) {
    CPosixSerialDevice device;
    EXPECT_EQ(device.Open(""), ENOENT);
    EXPECT_EQ(device.Open("/dev/does-not-exist-ringtrace"), ENOENT);
    // This node exists and can be opened but is no terminal, hence a different error from that of
    // a missing path.
    EXPECT_EQ(device.Open("/dev/null"), ENOTTY);
    EXPECT_FALSE(device.IsOpen());
    char buffer[4];
    EXPECT_EQ(device.Read(buffer, sizeof buffer, kHunt).end, EReadEnd::NotOpen);
}

TEST(SerialDeviceExistsTest, PseudoTerminalsAndLinksToThemCountOtherNodesDoNot) {
    CPtyLine line;
    const auto link = TempPath("exists-link");
    const auto file = TempPath("exists-file");
    std::filesystem::remove(link);
    std::filesystem::create_symlink(line.SlavePath(), link);
    std::ofstream(file) << "not a device";

    EXPECT_TRUE(SerialDeviceExists(line.SlavePath()));
    EXPECT_TRUE(SerialDeviceExists(link.string()));
    EXPECT_FALSE(SerialDeviceExists(file.string()));
    EXPECT_FALSE(SerialDeviceExists("/dev/null"));
    EXPECT_FALSE(SerialDeviceExists("/dev/tty"));
    EXPECT_FALSE(SerialDeviceExists("/dev/ptmx"));
    EXPECT_FALSE(SerialDeviceExists("/dev/console"));
    if (std::filesystem::exists("/dev/tty1")) {
        EXPECT_FALSE(SerialDeviceExists("/dev/tty1")); // a virtual console
    }
    EXPECT_FALSE(SerialDeviceExists("/dev/does-not-exist-ringtrace"));
    EXPECT_FALSE(SerialDeviceExists(""));

    line.CloseMaster();
    // The slave's node goes with its master, so the path that counted above no longer does.
    EXPECT_FALSE(SerialDeviceExists(line.SlavePath()));
    std::filesystem::remove(link);
    std::filesystem::remove(file);
}
