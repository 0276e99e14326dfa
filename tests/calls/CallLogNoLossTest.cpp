// The call log as users' machines treat it: a damaged tail, a file truncated by another program
// while it loads, what a rewrite on a full disk leaves, several programs appending to one log,
// rewrites while another program appends, a log reached through a symbolic link, and a log
// that is mostly bytes no record covers. No call already in the log is lost or hidden.
#include "calls/CallLog.h"

#include "CallsTestSupport.h"
#include "calls/CallLogRepair.h"
#include "calls/ShowFileError.h"
#include "platform/CFile.h"
#include "platform/Cp1251.h"

#include <gtest/gtest.h>

#include "support/CChildProcess.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace calls_test;

CCallRec Call(int n, const std::string& note = "") {
    CCallRec rec = Received(CallMessage(std::to_string(1000000 + n)));
    rec.SetNote(note);
    return rec;
}

std::string StoredCall(int n, const std::string& note = "") {
    return StoredForm(Call(n, note));
}

std::string Calls(int first, int count) {
    std::vector<std::string> records;
    for (int n = first; n < first + count; ++n) {
        records.push_back(StoredCall(n));
    }
    return Log(records);
}

// The numbers of the calls a load shows, in file order, and whether it read the whole file.
struct CLoaded {
    std::vector<int> numbers;
    bool complete = false;
};

CLoaded LoadNumbers(const std::string& path) {
    CCallRecArray recs;
    const CLogLoadResult result = ReadCallLog(path, recs, {}, TestClock());
    CLoaded loaded;
    loaded.complete = result.IsComplete();
    for (const CCallRec& rec : recs) {
        loaded.numbers.push_back(std::stoi(rec.GetDisplay()) - 1000000);
    }
    return loaded;
}

std::vector<int> Range(int first, int count) {
    std::vector<int> numbers(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        numbers[static_cast<std::size_t>(i)] = first + i;
    }
    return numbers;
}

[[maybe_unused]] bool Append(const std::string& log, const CCallRec& rec, CMessageBox& box) {
    CFile file;
    return OpenLogForAppend(log, file, box) && rec.AppendTo(file, box);
}

#ifndef _WIN32
// Runs body in a child process; its exit status (0 for success) is returned.
template <class Body> int InChild(Body body) {
    const pid_t child = fork();
    if (child == 0) {
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}
#endif

class CallLogNoLossTest : public ::testing::Test {
protected:
    CTempDir m_dir;
    std::string m_log = m_dir.Path("Logged.fsk");
    CRecordingMessageBox m_box{"Ringtrace"};
};

// A torn record at the end hid every call appended after it. The first append repairs the log:
// every whole record kept, the original kept under a name no later repair reuses, one message.
TEST_F(CallLogNoLossTest, AppendToADamagedLogRepairsItFirst) {
    const std::string damaged = Calls(0, 3) + StoredCall(3).substr(0, 7);
    WriteFile(m_log, damaged);
    CFile logFile;
    ASSERT_TRUE(OpenLogForAppend(m_log, logFile, m_box));
    ASSERT_EQ(m_box.m_messages.size(), 1u);
    EXPECT_EQ(m_box.m_messages[0].icon, CMessageBox::ICON_WARNING);
    const std::string text = Cp1251ToUtf8(m_box.m_messages[0].text);
    EXPECT_NE(text.find(m_log), std::string::npos) << text;
    EXPECT_NE(text.find(m_log + ".damaged"), std::string::npos) << text;
    EXPECT_EQ(ReadFile(m_log + ".damaged"), damaged);
    ASSERT_TRUE(Call(4).AppendTo(logFile, m_box));
    ASSERT_TRUE(Call(5).AppendTo(logFile, m_box));
    logFile.Close();
    EXPECT_EQ(m_box.m_messages.size(), 1u); // told once
    CLoaded loaded = LoadNumbers(m_log);
    EXPECT_TRUE(loaded.complete);
    EXPECT_EQ(loaded.numbers, (std::vector<int>{0, 1, 2, 4, 5}));

    // Damage that another program leaves while this one appends is repaired before the next
    // call, and the first original stays as it was.
    ASSERT_TRUE(OpenLogForAppend(m_log, logFile, m_box));
    WriteFile(m_log, ReadFile(m_log) + std::string("\x30\x00\x01", 3));
    ASSERT_TRUE(Call(6).AppendTo(logFile, m_box));
    EXPECT_EQ(ReadFile(m_log + ".damaged"), damaged);
    EXPECT_TRUE(Exists(m_log + ".damaged.2"));
    EXPECT_EQ(m_box.m_messages.size(), 2u);
    loaded = LoadNumbers(m_log);
    EXPECT_TRUE(loaded.complete);
    EXPECT_EQ(loaded.numbers, (std::vector<int>{0, 1, 2, 4, 5, 6}));
}

// Another program cuts the log short while it loads: the load ends without a crash, keeps the
// records read before and reports the file error.
TEST_F(CallLogNoLossTest, LogTruncatedWhileLoadingIsAFileError) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows locks are mandatory: no program can cut a log short while it loads";
#else
    const int total = 100000; // several pieces of reading
    WriteFile(m_log, Calls(0, total));
    CCallRecArray recs;
    std::size_t rows = 0;
    const CLogLoadResult result = LoadCallLog(
        m_log, recs,
        [&](const CCallRec&, std::size_t, bool) {
            if (++rows == 10) {
                ASSERT_EQ(InChild([this] { return truncate(m_log.c_str(), 4000) == 0 ? 0 : 1; }),
                          0);
            }
        },
        m_box, TestClock());
    ASSERT_TRUE(result.readError.has_value());
    EXPECT_EQ(result.readError->m_cause, CFileException::END_OF_FILE);
    EXPECT_FALSE(result.IsComplete());
    EXPECT_GE(recs.GetSize(), 10u);
    EXPECT_LT(recs.GetSize(), static_cast<std::size_t>(total));
    ASSERT_EQ(m_box.m_messages.size(), 1u);
    EXPECT_EQ(m_box.m_messages[0].text,
              FileErrorText(CFileException(CFileException::END_OF_FILE, 0, m_log)));
#endif
}

// Reading in pieces finds the records that straddle the pieces exactly as a walk of the whole
// image in memory does, also where a note is longer than a piece leaves.
TEST_F(CallLogNoLossTest, ReadingInPiecesMatchesTheWholeImage) {
    std::vector<std::string> records;
    for (int n = 0; n < 60000; ++n) {
        records.push_back(StoredCall(n, n % 997 == 0 ? std::string(60000, 'x') : ""));
    }
    const std::string image = Log(records) + CStored().Status(9).Bytes() + StoredCall(1);
    WriteFile(m_log, image);
    CCallRecArray fromFile;
    const CLogLoadResult read = ReadCallLog(m_log, fromFile, {}, TestClock());
    CCallRecArray inMemory;
    const CLogLoadResult walked =
        WalkCallLog({reinterpret_cast<const std::uint8_t*>(image.data()), image.size()}, inMemory,
                    {}, TestClock());
    EXPECT_EQ(read.records, 60000u);
    EXPECT_EQ(read.records, walked.records);
    EXPECT_EQ(read.stopOffset, walked.stopOffset);
    EXPECT_EQ(read.stop, ELoadStop::REJECTED);
    EXPECT_EQ(read.fault, walked.fault);
    EXPECT_EQ(Summary(fromFile), Summary(inMemory));
    EXPECT_EQ(fromFile[997].GetNote(), std::string(60000, 'x'));
}

// The log is missing beside a temporary file of a rewrite and a backup. Only a temporary file
// that loads whole and holds no fewer calls than the backup becomes the log; otherwise the log
// is a copy of the more complete file, both stay, and the user is told.
TEST_F(CallLogNoLossTest, MissingLogIsRecoveredFromTheMostCompleteFile) {
    struct CCase {
        const char* name;
        std::string sav;
        std::string bak; // "" for none
        std::vector<int> log;
        bool told;
    };
    const std::string partial = Calls(0, 3) + StoredCall(3).substr(0, 21);
    const std::vector<CCase> cases = {
        {"complete temporary file", Calls(0, 10), Calls(0, 10), Range(0, 10), false},
        {"partial temporary file", partial, Calls(0, 10), Range(0, 10), true},
        {"fewer calls than the backup", Calls(0, 3), Calls(0, 10), Range(0, 10), true},
        {"partial, no backup", partial, "", Range(0, 3), true},
    };
    for (const CCase& c : cases) {
        for (const bool byAppend : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byAppend ? ", capture" : ", load"));
            CTempDir dir;
            const std::string log = dir.Path("Logged.fsk");
            WriteFile(TempPathOf(log), c.sav);
            if (!c.bak.empty()) {
                WriteFile(BackupPathOf(log), c.bak);
            }
            CRecordingMessageBox box;
            if (byAppend) {
                CFile file;
                ASSERT_TRUE(OpenLogForAppend(log, file, box));
            } else {
                CCallRecArray recs;
                EXPECT_TRUE(LoadCallLog(log, recs, {}, box, TestClock()).recovered);
            }
            EXPECT_EQ(LoadNumbers(log).numbers, c.log);
            EXPECT_EQ(box.m_messages.size(), c.told ? 1u : 0u);
            if (c.told) {
                EXPECT_EQ(ReadFile(TempPathOf(log)), c.sav);
                EXPECT_FALSE(Exists(log + ".copy"));
            } else {
                EXPECT_FALSE(Exists(TempPathOf(log)));
            }
            if (!c.bak.empty()) {
                EXPECT_EQ(ReadFile(BackupPathOf(log)), c.bak);
            }
        }
    }
}

// Two programs capture into one log at once: every call of each is kept whole.
TEST_F(CallLogNoLossTest, TwoProcessesAppendingKeepEveryCall) {
    const int perWriter = 300;
    if (const std::string role = test_support::ChildRole(); !role.empty()) {
        // The child's part: "<writer> <log path>".
        const int w = std::stoi(role.substr(0, role.find(' ')));
        const std::string log = role.substr(role.find(' ') + 1);
        CRecordingMessageBox box;
        CFile file;
        if (!OpenLogForAppend(log, file, box)) {
            std::_Exit(2);
        }
        for (int n = 0; n < perWriter; ++n) {
            if (!Call(w * perWriter + n).AppendTo(file, box)) {
                std::_Exit(3);
            }
        }
        std::_Exit(box.m_messages.empty() ? 0 : 4);
    }
    WriteFile(m_log, Log({}));
    {
        test_support::CChildProcess first("0 " + m_log);
        test_support::CChildProcess second("1 " + m_log);
        EXPECT_EQ(first.Wait(), 0);
        EXPECT_EQ(second.Wait(), 0);
    }
    const CLoaded loaded = LoadNumbers(m_log);
    EXPECT_TRUE(loaded.complete);
    std::vector<int> numbers = loaded.numbers;
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, Range(0, 2 * perWriter));
}

// A rewrite while another program appends (the window's own, or a repair): the rewrite keeps
// the calls appended since the window loaded the log, and the appender follows the log to the
// new file instead of writing into the backup.
TEST_F(CallLogNoLossTest, RewritesKeepAndFollowAnotherProgramsAppends) {
    for (const bool repair : {false, true}) {
        SCOPED_TRACE(repair ? "repair" : "window's rewrite");
        CTempDir dir;
        const std::string log = dir.Path("Logged.fsk");
        WriteFile(log, Calls(0, 3));
        CCallRecArray shown;
        ReadCallLog(log, shown, {}, TestClock());
        CRecordingMessageBox box;
        CFile appender;
        ASSERT_TRUE(OpenLogForAppend(log, appender, box));
        ASSERT_TRUE(Call(10).AppendTo(appender, box));
        if (repair) {
            WriteFile(log, ReadFile(log) + std::string("\x01\x02\x03", 3));
            ASSERT_TRUE(RepairCallLog(log, box).written);
        } else {
            shown[1].SetNote("marked");
            ASSERT_TRUE(SaveCallLog(log, shown, true, box));
        }
        ASSERT_TRUE(Call(11).AppendTo(appender, box));
        appender.Close();
        CCallRecArray recs;
        const CLogLoadResult result = ReadCallLog(log, recs, {}, TestClock());
        EXPECT_TRUE(result.IsComplete());
        std::vector<std::string> displays;
        for (const CCallRec& rec : recs) {
            displays.push_back(rec.GetDisplay());
        }
        EXPECT_EQ(displays, (std::vector<std::string>{"1000000", "1000001", "1000002", "1000010",
                                                      "1000011"}));
        EXPECT_EQ(recs[1].GetNote(), repair ? "" : "marked");
    }
}

// A rewrite keeps a log path that is a symbolic link: the file it leads to gets the new log,
// with the companions beside it, and the next call goes there too.
TEST_F(CallLogNoLossTest, RewriteWritesThroughASymbolicLink) {
#ifdef _WIN32
    GTEST_SKIP()
        << "symbolic links need a privilege on Windows; a log path is the file itself there";
#else
    CTempDir elsewhere;
    const std::string target = elsewhere.Path("calls.fsk");
    WriteFile(target, Calls(0, 2));
    ASSERT_EQ(symlink(target.c_str(), m_log.c_str()), 0);
    CCallRecArray recs;
    ReadCallLog(m_log, recs, {}, TestClock());
    recs[0].SetNote("kept");
    ASSERT_TRUE(SaveCallLog(m_log, recs, true, m_box));
    struct stat st {};
    ASSERT_EQ(lstat(m_log.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(target), Log({StoredCall(0, "kept"), StoredCall(1)}));
    EXPECT_EQ(ReadFile(BackupPathOf(target)), Calls(0, 2));
    EXPECT_FALSE(Exists(BackupPathOf(m_log)));
    ASSERT_TRUE(Append(m_log, Call(2), m_box));
    EXPECT_EQ(LoadNumbers(target).numbers, Range(0, 3));
    EXPECT_TRUE(m_box.m_messages.empty());
#endif
}

// A log read ahead of the walk in pieces gives, at every offset asked in any order, the bytes
// of the file itself, and the walks over it (the loader's checks, the repair's scan, the repair
// after a scan of the same bytes) find what they find in the image in memory, also over damage
// between the pieces.
TEST_F(CallLogNoLossTest, BytesReadAheadAreTheFileInAnyOrder) {
    std::vector<std::string> records;
    for (int n = 0; n < 90000; ++n) {
        records.push_back(StoredCall(n, n % 4999 == 0 ? std::string(30000, 'x') : ""));
    }
    std::string image = Log(records);
    std::size_t damaged = image.size() - Log({}).size(); // record 60000: a bad status
    for (std::size_t n = 60000; n < records.size(); ++n) {
        damaged -= records[n].size();
    }
    image[Log({}).size() + damaged + 2] = '\x09';
    WriteFile(m_log, image);
    ASSERT_GT(image.size(), std::size_t{3} << 20);
    const std::span<const std::uint8_t> memory(reinterpret_cast<const std::uint8_t*>(image.data()),
                                               image.size());
    CFile file(m_log, CFile::MODE_READ | CFile::TYPE_BINARY);
    CLogFileBytes bytes(file, image.size());
    CLogSpanBytes inMemory(memory);

    std::vector<std::uint64_t> offsets;
    for (std::uint64_t at = 0; at < image.size(); at += 40000 + at % 977) {
        offsets.push_back(at); // forwards, in steps shorter than a piece
    }
    offsets.insert(offsets.end(), {image.size() - 1, 0, image.size() / 2, 5, (3u << 20) + 17});
    for (const std::uint64_t at : offsets) {
        const std::span<const std::uint8_t> read = bytes.At(at);
        const std::size_t rest = image.size() - static_cast<std::size_t>(at);
        ASSERT_GE(read.size(), std::min(rest, CLogBytes::LOOKAHEAD)) << at;
        ASSERT_LE(read.size(), rest) << at;
        ASSERT_TRUE(std::equal(read.begin(), read.end(), memory.begin() + static_cast<long>(at)))
            << at;
    }
    const CLogScan scanned = ScanCallLog(bytes);
    const CLogScan scannedInMemory = ScanCallLog(inMemory);
    EXPECT_EQ(scanned.records, scannedInMemory.records);
    EXPECT_EQ(scanned.skippedBytes, scannedInMemory.skippedBytes);
    const CLogLoadResult checked = CheckCallLog(bytes);
    const CLogLoadResult checkedInMemory = CheckCallLog(inMemory);
    EXPECT_EQ(checked.records, checkedInMemory.records);
    EXPECT_EQ(checked.stopOffset, checkedInMemory.stopOffset);
    EXPECT_EQ(checked.records, 60000u);
    EXPECT_FALSE(bytes.Shrank());
    CFile repaired(m_log + ".repaired", CFile::MODE_CREATE | CFile::MODE_WRITE);
    WriteSalvagedRecords(bytes, repaired);
    repaired.Close();
    CFile repairedFromMemory(m_log + ".memory", CFile::MODE_CREATE | CFile::MODE_WRITE);
    WriteSalvagedRecords(inMemory, repairedFromMemory);
    repairedFromMemory.Close();
    EXPECT_EQ(ReadFile(m_log + ".repaired"), ReadFile(m_log + ".memory"));
}

// A gigabyte of zeros behind the last record: loading takes memory for the records it shows,
// not for the bytes behind them.
TEST_F(CallLogNoLossTest, BytesBehindTheRecordsTakeNoMemory) {
#ifdef _WIN32
    GTEST_SKIP() << "measured with a sparse file and getrusage in a forked child; POSIX only";
#else
    WriteFile(m_log, Calls(0, 3));
    ASSERT_EQ(truncate(m_log.c_str(), std::int64_t{1} << 30), 0); // sparse: no disk taken
    const int status = InChild([this] {
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        CCallRecArray recs;
        const CLogLoadResult result = ReadCallLog(m_log, recs, {}, TestClock());
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        const long grownKiB = after.ru_maxrss - before.ru_maxrss;
        return result.records == 3 && !result.IsComplete() && grownKiB < 64 * 1024 ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
#endif
}

} // namespace
