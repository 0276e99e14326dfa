// ringtrace-cli simulate and listen end to end: the simulator plays calls into a pty at line
// pacing, listen captures them into a call log and prints them, and ends cleanly on a signal.
// Every run gets a settings store of its own ($XDG_CONFIG_HOME).
#include "cli/CCliProcess.h"
#include "decoder/DecoderTestSupport.h"
#include "receiver/CPtyLine.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdlib.h>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Read in binary mode, since the log holds raw message bytes. A file that cannot be opened gives
// an empty string, so the comparison with the expected content fails.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Takes two digits at a time: "8001" becomes the bytes 0x80 and 0x01. The bound i + 1 leaves out a
// lone last digit, and std::stoi throws when a pair does not start with a hex digit.
std::string BytesOfHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// Waits until a process other than the test holds the pty's line (the serial device locks it
// when it opens it).
bool HeldByOther(const CPtyLine& pty) {
    // Polls every 20 ms for up to 10 s. The state is asked once more after the loop, so the result
    // tells how things stand and not merely whether the time ran out.
    const auto deadline = Clock::now() + 10s;
    while (!pty.SlaveLockedByOther() && Clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    return pty.SlaveLockedByOther();
}

// A call as a line carries it: the seizure, the mark, the message.
void PlayCall(CPtyLine& pty, const std::vector<std::uint8_t>& message) {
    // Thirty seizure bytes, then 150 ms of silence, then the message. The raw test counts on these
    // figures to know at which byte the long gap has to appear.
    pty.Play(Seizure(30));
    pty.Quiet(150ms);
    pty.Play(message);
}

std::vector<std::uint8_t> CallMessage() {
    const std::string m = decoder_test::CallSetup(decoder_test::Param(1, "03141530") +
                                                  decoder_test::Param(2, "84951234567"));
    return {m.begin(), m.end()};
}

} // namespace

class ListenSimulateTest : public ::testing::Test {
protected:
    // mkdtemp writes the real name over the X characters, so it needs a buffer it may change, and
    // dir is set after the call. A fatal failure here keeps the test body from running. TearDown
    // still runs, and with an empty path it removes nothing.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ringtrace-listen-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        fs::create_directories(dir / "config" / "ringtrace");
    }
    void TearDown() override { fs::remove_all(dir); }

    CCliProcess Cli(const std::vector<std::string>& args) {
        return CCliProcess(args, {.configHome = dir / "config"});
    }

    // The message that simulate builds for the arguments.
    std::string DryRun(const std::vector<std::string>& args) {
        // The simulator prints the message as hex without opening a line. Given the same call
        // options as a real run, it supplies the bytes that the run has to deliver.
        std::vector<std::string> all{"simulate", "--dry-run"};
        all.insert(all.end(), args.begin(), args.end());
        CCliProcess p = Cli(all);
        std::string hex = p.ReadLine();
        EXPECT_EQ(p.Wait(), 0);
        return hex;
    }

    fs::path dir;
};

TEST_F(ListenSimulateTest, SimulatedCallsEndUpInTheLogAndOnStandardOutput) {
    const std::vector<std::string> call{"--number", "84951234567", "--date",
                                        "03141530", "--name",      "Иванов"};
    const std::string hex = DryRun(call);
    ASSERT_EQ(hex.substr(0, 2), "80");
    const fs::path log = dir / "calls.fsk";

    std::vector<std::string> args{"simulate", "--pty", "--calls", "2", "--pause", "400"};
    args.insert(args.end(), call.begin(), call.end());
    CCliProcess simulate = Cli(args);
    const std::string pty = simulate.ReadLine();
    ASSERT_EQ(pty.rfind("/dev/pts/", 0), 0u) << pty << simulate.ErrorText();

    CCliProcess listen = Cli({"listen", "--device", pty, "--log", log.string(), "--json"});
    std::vector<nlohmann::json> lines;
    // Both lines are read before the signal is sent, each as one JSON object. Stopping earlier
    // could cut off the second call.
    for (int i = 0; i < 2; ++i) {
        const std::string line = listen.ReadLine();
        ASSERT_FALSE(line.empty()) << "call " << i << " not printed";
        lines.push_back(nlohmann::json::parse(line));
    }
    EXPECT_EQ(simulate.Wait(), 0) << simulate.ErrorText();
    listen.Signal(SIGINT);
    EXPECT_EQ(listen.Wait(), 0) << listen.ErrorText();

    for (const auto& j : lines) {
        EXPECT_EQ(j["data_hex"], hex);
        EXPECT_EQ(j["display"], "84951234567");
        EXPECT_EQ(j["status"], 1);
        // The check ends before the year, because the simulated date 03141530 has a month and a
        // day but no year.
        EXPECT_EQ(j["datetime"].get<std::string>().substr(0, 6), "14.03.");
        // Three options give three fields: date, number and name. The name comes last, with the id
        // 7.
        ASSERT_EQ(j["fields"].size(), 3u);
        EXPECT_EQ(j["fields"][2]["id"], 7);
        EXPECT_EQ(j["fields"][2]["text"], "Иванов");
    }
    const std::string stored = ReadFile(log);
    EXPECT_EQ(stored.substr(0, 6), "FskLog");
    // The log keeps each message as raw bytes, so the dry run's hex, turned back into bytes, has
    // to be found once per call.
    EXPECT_EQ(Occurrences(stored, BytesOfHex(hex)), 2u);
}

TEST_F(ListenSimulateTest, PortNameMapsThroughThePortsTableAndNoiseGivesAnErrorRecord) {
    const fs::path link = dir / "line";
    // The stream is a temporary, so the settings are written out and closed at the end of this
    // statement, before listen reads them.
    std::ofstream(dir / "config" / "ringtrace" / "ringtrace.ini")
        << "[Ports]\nCOM9=" << link.string() << "\n";
    // The pty's own path is not known in advance, so the settings name a link and the simulator
    // points that link at its pty. The seed makes the damaged bit the same in each run.
    CCliProcess simulate = Cli({"simulate", "--pty", "--link", link.string(), "--number", "555",
                                "--noise", "1", "--seed", "7"});
    ASSERT_FALSE(simulate.ReadLine().empty()) << simulate.ErrorText();

    CCliProcess listen = Cli({"listen", "--port", "COM9"});
    const std::string line = listen.ReadLine();
    EXPECT_EQ(simulate.Wait(), 0) << simulate.ErrorText();
    // A plain exists follows the link and would also say false for a link left behind with its pty
    // gone. The symlink status looks at the link itself.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))); // the simulator removed its link
    listen.Signal(SIGTERM);
    EXPECT_EQ(listen.Wait(), 0) << listen.ErrorText();
    // One damaged bit: the record of a reception error.
    EXPECT_NE(line.find("*** Ошибка приёма ***"), std::string::npos) << line;
    EXPECT_NE(line.find("(error, "), std::string::npos) << line;
}

TEST_F(ListenSimulateTest, HexMessagesTakeSeparatorsAndWholeBytesOnly) {
    EXPECT_EQ(DryRun({"--hex", "80 01:02-7d"}), "8001027D");
    // The first three hold no full pair of digits or one digit too many: "80 0" has three. The
    // others hold a character that is neither a hex digit nor a separator. A tab is refused
    // although a blank is taken.
    const struct {
        std::string hex;
        std::string why;
    } refused[] = {
        {"", "needs a whole number of bytes, at least one"},
        {"::", "needs a whole number of bytes, at least one"},
        {"80 0", "needs a whole number of bytes, at least one"},
        {"80:0G", "holds a character that is not a hex digit"},
        {"0x80", "holds a character that is not a hex digit"},
        {"80\t01", "holds a character that is not a hex digit"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.hex);
        CCliProcess p = Cli({"simulate", "--dry-run", "--hex", c.hex});
        EXPECT_EQ(p.Wait(), 2);
        EXPECT_EQ(p.OutputText(), "");
        EXPECT_EQ(p.ErrorText(), "ringtrace-cli: --hex '" + c.hex + "' " + c.why + "\n");
    }
}

TEST_F(ListenSimulateTest, LinesAndLogsThatDoNotOpenAreOneLineErrors) {
    const CPtyLine pty;
    const std::string& name = pty.SlavePath();
    // Status 2 stands for a command line that is wrong in itself, such as a name that is no COM
    // port, no line at all, or two options that exclude each other. Status 1 stands for a
    // well-formed one whose line or log cannot be opened.
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"listen", "--device", "/dev/null"}, 1},
        {{"listen", "--device", (dir / "missing").string()}, 1},
        {{"listen", "--port", "COM25"}, 1}, // no default device, no entry
        {{"listen", "--port", "LPT1"}, 2},
        {{"listen"}, 2},
        {{"listen", "--port", "COM1", "--device", name}, 2},
        {{"listen", "--device", name, "--log", dir.string()}, 1}, // a folder
        {{"simulate", "--device", name}, 2},                      // no message
        {{"simulate", "--number", "1", "--withheld", "X", "--dry-run"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        CCliProcess p = Cli(c.args);
        EXPECT_EQ(p.Wait(), c.status);
        EXPECT_EQ(std::count(p.ErrorText().begin(), p.ErrorText().end(), '\n'), 1) << p.ErrorText();
    }
}

TEST_F(ListenSimulateTest, SignalEndsAnIdleCaptureAndReleasesTheLine) {
    const CPtyLine pty;
    const fs::path log = dir / "idle.fsk";
    CCliProcess listen = Cli({"listen", "--device", pty.SlavePath(), "--log", log.string()});
    // Waiting for the lock makes sure that the capture holds the line when the signal comes.
    // Otherwise the signal could hit a process still starting up, and the released line below
    // would prove nothing.
    EXPECT_TRUE(HeldByOther(pty));
    listen.Signal(SIGTERM);
    EXPECT_EQ(listen.Wait(), 0) << listen.ErrorText();
    EXPECT_FALSE(pty.SlaveLockedByOther());
    EXPECT_EQ(ReadFile(log), "FskLog"); // a new log holds the signature alone
}

TEST_F(ListenSimulateTest, RawShowsEachByteReadWithTheTimeSinceTheOneBefore) {
    CPtyLine pty;
    CCliProcess listen = Cli({"listen", "--device", pty.SlavePath(), "--raw"});
    ASSERT_TRUE(HeldByOther(pty));
    std::this_thread::sleep_for(200ms); // the open's flush comes after the lock
    const std::vector<std::uint8_t> message = CallMessage();
    pty.Play({0x00});
    PlayCall(pty, message);

    std::vector<std::uint8_t> sent{0x00};
    sent.insert(sent.end(), 30, 0x55);
    sent.insert(sent.end(), message.begin(), message.end());
    // One output line per byte: the gap in milliseconds with one decimal, right-aligned behind a
    // plus sign, then the byte as two upper-case hex digits.
    const std::regex format(R"(\+ *([0-9]+\.[0-9]) ms  0x([0-9A-F]{2}))");
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string line = listen.ReadLine();
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, format)) << line;
        EXPECT_EQ(std::stoi(m[2], nullptr, 16), sent[i]);
        const double ms = std::stod(m[1]);
        // Index 0 is the lone zero byte and 1 to 30 are the seizure, so the message starts at 31.
        // Its gap is the 150 ms of silence; the limit of 120 leaves room for timing. The gap of
        // the first byte is not checked, as nothing came before it.
        if (i == 31) {
            EXPECT_GT(ms, 120.0); // the mark before the message
        } else if (i > 0) {
            EXPECT_LT(ms, 100.0); // one byte time, 8.3 ms, or 0 for bytes read together
        }
    }
    // The call follows its bytes.
    const std::string call = listen.ReadLine();
    // The number has to start exactly at column 18, so this checks the layout of the printed line
    // as well as its content.
    EXPECT_EQ(call.find("84951234567"), 18u) << call;
    listen.Signal(SIGINT);
    EXPECT_EQ(listen.Wait(), 0) << listen.ErrorText();
}

TEST_F(ListenSimulateTest, LostLineIsToldOnceAndSoIsItsReturn) {
    // Listen is given a link because a second pty has another path. Pointing the link at the new
    // one looks to listen like the same device plugged in again.
    const fs::path link = dir / "line";
    auto first = std::make_unique<CPtyLine>();
    fs::create_symlink(first->SlavePath(), link);
    CCliProcess listen = Cli({"listen", "--device", link.string()});
    ASSERT_TRUE(HeldByOther(*first));

    first->CloseMaster(); // unplugged
    const std::string lost =
        "ringtrace-cli: line " + link.string() + " lost; waiting for it to come back\n";
    ASSERT_TRUE(listen.WaitForErrorText(lost)) << listen.ErrorText();
    // Leaves time for failed attempts to reopen the line. The count of the message at the end
    // shows that they added no text.
    std::this_thread::sleep_for(800ms); // tries that fail say nothing more

    CPtyLine second; // plugged in again, behind the same path
    // The old link has to go first, as a link cannot be created over an existing name. For a
    // moment the path does not exist, and listen has to bear that too.
    fs::remove(link);
    fs::create_symlink(second.SlavePath(), link);
    const std::string back = "ringtrace-cli: line " + link.string() + " back; listening again\n";
    // The call is played after listen says that the line is back. Bytes sent before it has
    // reopened the line could be missed.
    ASSERT_TRUE(listen.WaitForErrorText(back)) << listen.ErrorText();
    PlayCall(second, CallMessage());
    EXPECT_NE(listen.ReadLine().find("84951234567"), std::string::npos);

    listen.Signal(SIGTERM);
    EXPECT_EQ(listen.Wait(), 0);
    EXPECT_EQ(Occurrences(listen.ErrorText(), lost), 1u) << listen.ErrorText();
    EXPECT_EQ(Occurrences(listen.ErrorText(), back), 1u);
}
