// ringtrace-cli listen and its call log: a damaged log is repaired before the first call is
// appended (and the user told on one line), and a log that cannot be opened is refused with
// its reason.
#include "calls/CallsTestSupport.h"
#include "cli/CCliProcess.h"
#include "receiver/CPtyLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using calls_test::CStored;
using calls_test::ReadFile;
using calls_test::WriteFile;

// Gives each test its own temporary folder, which holds the call log and also serves as the
// configuration home of every process started through Cli().
class ListenLogTest : public ::testing::Test {
protected:
    CCliProcess Cli(const std::vector<std::string>& args) {
        return CCliProcess(args, {.configHome = m_dir.Folder()});
    }

    calls_test::CTempDir m_dir;
};

TEST_F(ListenLogTest, DamagedLogIsRepairedBeforeTheFirstCall) {
    const std::string log = m_dir.Path("calls.fsk");
    const std::string record = CStored().Bytes();
    // Three whole records and the first 7 bytes of a fourth, as if a write had stopped midway.
    const std::string damaged = "FskLog" + record + record + record + record.substr(0, 7);
    WriteFile(log, damaged);

    CCliProcess simulate = Cli({"simulate", "--pty", "--number", "84951234567"});
    // The simulator's first output line is the pty's path, so listen can't be started before it is
    // read.
    const std::string pty = simulate.ReadLine();
    ASSERT_EQ(pty.rfind("/dev/pts/", 0), 0u) << pty << simulate.ErrorText();
    CCliProcess listen = Cli({"listen", "--device", pty, "--log", log});
    // A line on standard output means the call has arrived; signalling listen before that could
    // end it with nothing appended.
    ASSERT_FALSE(listen.ReadLine().empty()) << listen.ErrorText();
    EXPECT_EQ(simulate.Wait(), 0) << simulate.ErrorText();
    listen.Signal(SIGINT);
    EXPECT_EQ(listen.Wait(), 0) << listen.ErrorText();

    const std::string& err = listen.ErrorText();
    // One line for the repair, before capture began.
    const std::size_t repaired = err.find("восстановлен");
    // Stops the test here if the word is absent, since the search below starts from this position.
    ASSERT_NE(repaired, std::string::npos) << err;
    EXPECT_EQ(err.find("восстановлен", repaired + 1), std::string::npos) << err;
    EXPECT_LT(repaired, err.find("listening on")) << err;
    // The first line break stands directly before "listening on", so the repair notice takes
    // exactly one line and nothing comes between the two.
    EXPECT_EQ(err.find('\n'), err.find("listening on") - 1) << err;
    EXPECT_NE(err.find(log + ".damaged"), std::string::npos) << err;
    // The copy keeps the old log byte for byte, the cut record included.
    EXPECT_EQ(ReadFile(log + ".damaged"), damaged);
    const CCliRun check = RunCli({"log", "check", log});
    EXPECT_EQ(check.status, 0) << check.out;
    // 3 whole records kept + 1 call captured = 4; the 7-byte fragment is not counted.
    EXPECT_NE(check.out.find("records loaded: 4\n"), std::string::npos) << check.out;
}

TEST_F(ListenLogTest, LogThatDoesNotOpenIsRefusedWithItsReason) {
    const CPtyLine pty;
    const std::string notALog = m_dir.Path("notes.txt");
    WriteFile(notALog, "shopping list");
    // The first path lies in a folder that is never created; the second names an existing file
    // with other content.
    const struct {
        std::string log;
        std::string reason;
    } cases[] = {
        {m_dir.Path("missing/calls.fsk"), "No such file or directory (errno 2)"},
        {notALog, "the file is not a call log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        CCliProcess listen = Cli({"listen", "--device", pty.SlavePath(), "--log", c.log});
        // No signal is sent: listen has to end by itself with status 1.
        EXPECT_EQ(listen.Wait(), 1);
        EXPECT_EQ(listen.ErrorText(), "ringtrace-cli: cannot open the call log " + c.log +
                                          " for appending: " + c.reason + "\n");
    }
    // A refused file keeps its content: nothing is repaired or appended.
    EXPECT_EQ(ReadFile(notALog), "shopping list");
}

} // namespace
