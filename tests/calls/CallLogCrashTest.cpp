// What a crash leaves: a child process appends calls and is killed with SIGKILL at random
// moments; a rewrite is stopped dead after each of its steps, or killed at random moments. The
// next load must find every call whose append had returned, and either the old or the new log
// whole.
#include "calls/CallLog.h"

#include "CallsTestSupport.h"
#include "platform/CFile.h"
#include "support/CChildProcess.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace calls_test;

CCallRec NumberedCall(int n) {
    CCallRec rec = Received(CallMessage(std::to_string(1000000 + n)));
    if (n % 3 == 0) {
        rec.SetNote("note of call " + std::to_string(n));
    }
    return rec;
}

#ifndef _WIN32
// Appends numbered calls from first on, telling the parent each number once its append has
// returned; ends only when killed.
[[noreturn]] void AppendForever(const std::string& log, int first, int ackFd) {
    CRecordingMessageBox box;
    CFile logFile;
    if (!OpenLogForAppend(log, logFile, box)) {
        _exit(3);
    }
    for (int n = first;; ++n) {
        if (!NumberedCall(n).AppendTo(logFile, box)) {
            _exit(4);
        }
        if (write(ackFd, &n, sizeof n) != sizeof n) {
            _exit(5);
        }
    }
}

#endif

TEST(CallLogCrashTest, KilledAppendsLoseNoReturnedCall) {
#ifdef _WIN32
    GTEST_SKIP() << "the appender is a forked child that reports through a pipe; POSIX only";
#else
    CTempDir dir;
    const std::string log = dir.Path("Logged.fsk");
    std::mt19937 random(20240309);
    std::uniform_int_distribution<int> delayMs(1, 40);
    int acknowledged = 0; // calls whose append returned, over all rounds
    int written = 0;      // calls found in the log
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int ack[2];
        ASSERT_EQ(pipe(ack), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ack[0]);
            AppendForever(log, written, ack[1]);
        }
        close(ack[1]);
        int last = written - 1;
        const auto readAcks = [&](int timeoutMs) {
            pollfd p{ack[0], POLLIN, 0};
            int n = 0;
            while (poll(&p, 1, timeoutMs) > 0 && read(ack[0], &n, sizeof n) == sizeof n) {
                last = n;
                timeoutMs = 0;
            }
        };
        // At least one call per round, then the kill at a random moment.
        const auto start = std::chrono::steady_clock::now();
        const auto deadline = start + std::chrono::milliseconds(delayMs(random));
        const auto giveUp = start + std::chrono::seconds(10);
        while ((last < written || std::chrono::steady_clock::now() < deadline) &&
               std::chrono::steady_clock::now() < giveUp) {
            readAcks(1);
        }
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
        readAcks(0);
        close(ack[0]);
        acknowledged = last + 1;

        CCallRecArray recs;
        const CLogLoadResult result = ReadCallLog(log, recs, {}, TestClock());
        ASSERT_EQ(result.state, ELogState::LOADED);
        // Every returned append is there; the call being appended at the kill may be too.
        ASSERT_GE(static_cast<int>(result.records), acknowledged);
        ASSERT_LE(static_cast<int>(result.records), acknowledged + 1);
        EXPECT_TRUE(result.IsComplete()) << "unread bytes from " << result.stopOffset;
        for (std::size_t i = 0; i < recs.GetSize(); ++i) {
            const CCallRec expected = NumberedCall(static_cast<int>(i));
            ASSERT_EQ(recs[i].GetDisplay(), expected.GetDisplay()) << i;
            ASSERT_EQ(recs[i].GetNote(), expected.GetNote()) << i;
        }
        written = static_cast<int>(result.records);
    }
    EXPECT_GT(written, 12);
#endif
}

// The child's part: one rewrite of the log, stopped dead right after the given step, as a
// crash would stop it. The role is "<step> <log path>".
[[noreturn]] void RewriteStoppedAfter(const std::string& role) {
    const std::size_t space = role.find(' ');
    const auto stop = static_cast<ERewriteStep>(std::stoi(role.substr(0, space)));
    const std::string log = role.substr(space + 1);
    CRecordingMessageBox box;
    CCallRecArray recs;
    LoadCallLog(log, recs, {}, box, TestClock());
    recs[1].SetStatus(CALL_TO_DELETE);
    recs[2].SetNote("changed");
    SaveCallLog(log, recs, true, box, [stop](ERewriteStep step) {
        if (step == stop) {
            std::_Exit(0);
        }
    });
    std::_Exit(1);
}

TEST(CallLogCrashTest, RewriteStoppedAfterAnyStepLeavesTheOldOrTheNewLog) {
    if (const std::string role = test_support::ChildRole(); !role.empty()) {
        RewriteStoppedAfter(role);
    }
    std::vector<std::string> stored;
    for (int n = 0; n < 5; ++n) {
        std::vector<std::uint8_t> out;
        ASSERT_TRUE(NumberedCall(n).AppendStoredForm(out));
        stored.emplace_back(out.begin(), out.end());
    }
    const std::string oldLog = Log(stored) + "\x7F\x7F"; // two bytes the loader cannot read
    const std::vector<std::string> oldDisplays = {"1000000", "1000001", "1000002", "1000003",
                                                  "1000004"};
    const std::vector<std::string> newDisplays = {"1000000", "1000002", "1000003", "1000004"};
    const std::vector<ERewriteStep> steps = {
        ERewriteStep::CREATE_TEMP, ERewriteStep::WRITE_SIGNATURE, ERewriteStep::WRITE_RECORDS,
        ERewriteStep::SYNC_TEMP,   ERewriteStep::REMOVE_BACKUP,   ERewriteStep::MAKE_BACKUP,
        ERewriteStep::RENAME_TEMP, ERewriteStep::SYNC_FOLDER};
    for (const ERewriteStep step : steps) {
        SCOPED_TRACE("stopped after step " + std::to_string(static_cast<int>(step)));
        CTempDir dir;
        const std::string log = dir.Path("Logged.fsk");
        WriteFile(log, oldLog);
        WriteFile(BackupPathOf(log), "earlier backup");
        {
            test_support::CChildProcess child(std::to_string(static_cast<int>(step)) + " " + log);
            ASSERT_EQ(child.Wait(), 0) << "the rewrite did not reach the step";
        }

        // Where an open log cannot be replaced (Windows), it is renamed away first: between
        // the two renames no log stands at the path, and the load takes the temporary file.
        const bool gap = !CFile::ReplacesOpenFiles() && step == ERewriteStep::MAKE_BACKUP;
        ASSERT_TRUE(Exists(log) || gap) << "no log at the path";
        CRecordingMessageBox box;
        CCallRecArray recs;
        const CLogLoadResult result = LoadCallLog(log, recs, {}, box, TestClock());
        std::vector<std::string> displays;
        for (const CCallRec& rec : recs) {
            displays.push_back(rec.GetDisplay());
        }
        if (gap) {
            // The temporary file holds fewer calls than the backup (one was deleted): the log
            // is made a copy of the backup, every file kept, and the user told.
            EXPECT_TRUE(result.recovered);
            EXPECT_EQ(box.m_messages.size(), 1u);
            EXPECT_EQ(displays, oldDisplays);
            EXPECT_EQ(ReadFile(BackupPathOf(log)), oldLog);
            EXPECT_TRUE(Exists(TempPathOf(log)));
            continue;
        }
        EXPECT_TRUE(box.m_messages.empty());
        const bool renamed = step >= ERewriteStep::RENAME_TEMP;
        EXPECT_EQ(displays, renamed ? newDisplays : oldDisplays);
        if (renamed) {
            EXPECT_EQ(recs[1].GetNote(), "changed");
            EXPECT_EQ(ReadFile(BackupPathOf(log)), oldLog);
        } else {
            EXPECT_EQ(ReadFile(log), oldLog);
        }
        EXPECT_EQ(result.fileLength - result.stopOffset, 2u); // the unreadable bytes stay
    }
}

// The child's part: rewrites the log again and again, each time with another note on its first
// call, telling the parent once the first rewrite is done; ends only when killed.
[[noreturn]] void RewriteForever(const std::string& log) {
    for (int round = 0;; ++round) {
        CRecordingMessageBox box;
        CCallRecArray recs;
        LoadCallLog(log, recs, {}, box, TestClock());
        if (recs.GetSize() != 5) {
            std::_Exit(3);
        }
        recs[0].SetNote(round % 2 == 0 ? "even" : "odd");
        if (!SaveCallLog(log, recs, true, box)) {
            std::_Exit(4);
        }
        if (round == 0) {
            WriteFile(log + ".ready", "");
        }
    }
}

// A rewrite killed at a random moment, round after round: every load after a kill finds the
// old or the new log whole, each call once, with no message.
TEST(CallLogCrashTest, RewriteKilledAtRandomKeepsTheOldOrTheNewLog) {
    if (const std::string role = test_support::ChildRole(); !role.empty()) {
        RewriteForever(role);
    }
    std::vector<std::string> stored;
    std::vector<std::string> displays;
    for (int n = 0; n < 5; ++n) {
        std::vector<std::uint8_t> out;
        ASSERT_TRUE(NumberedCall(n).AppendStoredForm(out));
        stored.emplace_back(out.begin(), out.end());
        displays.push_back(NumberedCall(n).GetDisplay());
    }
    CTempDir dir;
    const std::string log = dir.Path("Logged.fsk");
    WriteFile(log, Log(stored));
    std::mt19937 random(20241223);
    std::uniform_int_distribution<int> delayUs(0, 40000);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::remove((log + ".ready").c_str());
        {
            test_support::CChildProcess child(log);
            ASSERT_TRUE(child.Started());
            // The kill falls somewhere in the rewrites that follow the first one.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!Exists(log + ".ready") && std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ASSERT_TRUE(Exists(log + ".ready")) << "the child made no rewrite";
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
            child.Kill();
            EXPECT_EQ(child.Wait(), -1) << "the child ended by itself";
        }
        CRecordingMessageBox box;
        CCallRecArray recs;
        const CLogLoadResult result = LoadCallLog(log, recs, {}, box, TestClock());
        EXPECT_TRUE(result.IsComplete());
        EXPECT_TRUE(box.m_messages.empty());
        ASSERT_EQ(recs.GetSize(), displays.size());
        for (std::size_t i = 0; i < recs.GetSize(); ++i) {
            EXPECT_EQ(recs[i].GetDisplay(), displays[i]) << i;
        }
        const std::string note = recs[0].GetNote();
        EXPECT_TRUE(note == "even" || note == "odd") << note;
    }
}

} // namespace
