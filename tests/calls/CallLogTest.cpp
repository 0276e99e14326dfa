// The call log file on a real disk: loading with every stop, files that are not call logs,
// appending, the rewrite through the temporary and the backup file, and the recovery of an
// interrupted rewrite.
#include "calls/CallLog.h"

#include "CallsTestSupport.h"
#include "calls/ShowFileError.h"
#include "platform/CFile.h"
#include "platform/Cp1251.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace calls_test;

struct CRow {
    std::string display;
    std::size_t index;
    bool atTop;
    bool operator==(const CRow&) const = default;
};

class CallLogTest : public ::testing::Test {
protected:
    CCallRowSink Sink() {
        return [this](const CCallRec& rec, std::size_t index, bool atTop) {
            m_rows.push_back({rec.GetDisplay(), index, atTop});
        };
    }
    CLogLoadResult Load() {
        m_rows.clear();
        return LoadCallLog(m_log, m_recs, Sink(), m_box, TestClock());
    }
    // A received call made the way a frame makes it.
    static CCallRec Call(const std::string& number, const std::string& note = "") {
        CCallRec rec = Received(CallMessage(number));
        rec.SetNote(note);
        return rec;
    }
    static std::string StoredCall(const std::string& number, const std::string& note = "") {
        return StoredForm(Call(number, note));
    }

    CTempDir m_dir;
    std::string m_log = m_dir.Path("Logged.fsk");
    CCallRecArray m_recs;
    CRecordingMessageBox m_box{"Ringtrace"};
    std::vector<CRow> m_rows;
};

TEST_F(CallLogTest, MissingOrEmptyLogBecomesTheSignatureAlone) {
    CLogLoadResult result = Load();
    EXPECT_TRUE(result.created);
    EXPECT_EQ(result.records, 0u);
    EXPECT_EQ(ReadFile(m_log), "FskLog");
    EXPECT_TRUE(m_box.m_messages.empty());

    WriteFile(m_log, "");
    result = Load();
    EXPECT_EQ(result.state, ELogState::EMPTY);
    EXPECT_EQ(ReadFile(m_log), "FskLog");
    EXPECT_TRUE(m_recs.IsEmpty());

    result = Load();
    EXPECT_EQ(result.state, ELogState::LOADED);
    EXPECT_TRUE(result.IsComplete());
    EXPECT_FALSE(result.created);
}

TEST_F(CallLogTest, CreatingTheLogInAMissingFolderShowsABadPath) {
    m_log = m_dir.Path("no-such-folder/Logged.fsk");
    const CLogLoadResult result = Load();
    EXPECT_FALSE(result.created);
    ASSERT_EQ(m_box.m_messages.size(), 1u);
    EXPECT_EQ(m_box.m_messages[0].text,
              FileErrorText(CFileException(CFileException::BAD_PATH, ENOENT, m_log)));
    EXPECT_EQ(m_box.m_messages[0].caption, "Ringtrace");
    EXPECT_EQ(m_box.m_messages[0].icon, CMessageBox::ICON_ERROR);
}

TEST_F(CallLogTest, LoadsEveryRecordNewestOnTop) {
    WriteFile(m_log, Log({StoredCall("111"), StoredCall("222", "note"),
                          CStored().ErrorText("*** fault").Bytes(), StoredCall("333")}));
    const CLogLoadResult result = Load();
    EXPECT_TRUE(result.IsComplete());
    EXPECT_EQ(result.records, 4u);
    const std::string error(std::string_view("*** Ошибка приёма ***"_cp));
    EXPECT_EQ(Summary(m_recs), (std::vector<std::pair<int, std::string>>{
                                   {1, "111"}, {2, "222"}, {4, error}, {1, "333"}}));
    EXPECT_EQ(m_rows, (std::vector<CRow>{
                          {"111", 0, true}, {"222", 1, true}, {error, 2, true}, {"333", 3, true}}));
    EXPECT_EQ(m_recs[1].GetNote(), "note");
    EXPECT_EQ(m_recs[1].GetDateTime(), "25.12.2024 14:05");
    EXPECT_THROW((void)m_recs[4], std::invalid_argument);
}

TEST_F(CallLogTest, EveryStopKeepsTheRecordsBeforeIt) {
    struct Case {
        const char* name;
        std::string bad;
        ELoadStop stop;
    };
    const std::vector<Case> cases = {
        {"month 13", CStored().Date(Packed(1, 13, 2023, 1, 1)).Bytes(), ELoadStop::REJECTED},
        {"day 0", CStored().Date(Packed(0, 1, 2023, 1, 1)).Bytes(), ELoadStop::REJECTED},
        {"hour 24", CStored().Date(Packed(1, 1, 2023, 24, 1)).Bytes(), ELoadStop::REJECTED},
        {"minute 60", CStored().Date(Packed(1, 1, 2023, 1, 60)).Bytes(), ELoadStop::REJECTED},
        {"status 6", CStored().Status(6).Bytes(), ELoadStop::REJECTED},
        {"base status 0", CStored().Base(0).Bytes(), ELoadStop::REJECTED},
        {"data length 256", CStored().Data(std::string(256, 'x')).Bytes(), ELoadStop::REJECTED},
        {"length smaller", CStored().LengthDelta(-1).Bytes(), ELoadStop::REJECTED},
        {"length past the end", CStored().LengthDelta(200).Bytes(), ELoadStop::LENGTH_PAST_END},
    };
    const std::string before = StoredCall("111") + StoredCall("222");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Log({before, c.bad, StoredCall("333")});
        WriteFile(m_log, file);
        const CLogLoadResult result = Load();
        EXPECT_EQ(result.stop, c.stop);
        EXPECT_EQ(result.records, 2u);
        EXPECT_EQ(result.stopOffset, 6 + before.size());
        EXPECT_EQ(m_rows.size(), 2u);
        EXPECT_EQ(ReadFile(m_log), file); // loading never changes a log
        EXPECT_TRUE(m_box.m_messages.empty());
    }
}

TEST_F(CallLogTest, TwelveByteTailIsNeverLoaded) {
    const std::string twelve = CStored().Data("\x80").Bytes(); // one message byte, empty note
    ASSERT_EQ(twelve.size(), 12u);
    WriteFile(m_log, Log({twelve}));
    CLogLoadResult result = Load();
    EXPECT_EQ(result.records, 0u);
    EXPECT_EQ(result.stop, ELoadStop::SHORT_TAIL);

    WriteFile(m_log, Log({StoredCall("111"), twelve}));
    result = Load();
    EXPECT_EQ(result.records, 1u);
    EXPECT_EQ(result.stop, ELoadStop::SHORT_TAIL);

    // Not at the end it is an ordinary record.
    WriteFile(m_log, Log({twelve, StoredCall("111")}));
    result = Load();
    EXPECT_EQ(result.records, 2u);
    EXPECT_TRUE(result.IsComplete());
}

TEST_F(CallLogTest, ShortestRecordsWrittenLoadAlsoAsTheLast) {
    CFile logFile;
    ASSERT_TRUE(OpenLogForAppend(m_log, logFile, m_box));
    CCallRec oneByte;
    oneByte.SetData("\x80", 1);
    oneByte.DecodeData(true, TestClock());
    ASSERT_TRUE(oneByte.AppendTo(logFile, m_box));
    CCallRec emptyText;
    emptyText.SetDateTime(kTestClockText);
    emptyText.SetErrorText("", 0);
    emptyText.SetStatus(CALL_ERROR);
    ASSERT_TRUE(emptyText.AppendTo(logFile, m_box));
    logFile.Close();
    EXPECT_EQ(ReadFile(m_log).size(), 6u + 13 + 13); // each with one spare byte
    const CLogLoadResult result = Load();
    EXPECT_TRUE(result.IsComplete());
    EXPECT_EQ(result.records, 2u);
}

TEST_F(CallLogTest, LongerLengthSkipsToTheNextRecord) {
    WriteFile(m_log, Log({CStored().Note("a").LengthDelta(4).Bytes() + "\xFF\xFF\xFF\xFF",
                          StoredCall("222")}));
    const CLogLoadResult result = Load();
    EXPECT_TRUE(result.IsComplete());
    ASSERT_EQ(m_recs.GetSize(), 2u);
    EXPECT_EQ(m_recs[1].GetDisplay(), "222");
}

TEST_F(CallLogTest, ErrorTextEndingInTheLastByteStopsTheLoad) {
    // Its length counts the file's last byte (or one more): no byte is left for the note.
    for (const int delta : {-1, 0}) {
        const std::string error = CStored().ErrorText("*** e").LengthDelta(delta).Bytes();
        WriteFile(m_log, Log({StoredCall("111"), error.substr(0, error.size() - 1)}));
        const CLogLoadResult result = Load();
        EXPECT_EQ(result.records, 1u);
        EXPECT_EQ(result.stop, delta < 0 ? ELoadStop::REJECTED : ELoadStop::LENGTH_PAST_END);
        EXPECT_EQ(result.fault,
                  delta < 0 ? CCallRec::EFault::TEXT_PAST_END : CCallRec::EFault::NONE);
    }
}

TEST_F(CallLogTest, FileThatIsNoCallLogIsNeverChanged) {
    struct Case {
        const char* name;
        std::string content;
    };
    const std::vector<Case> cases = {
        {"shorter than the signature", "FskL"},
        {"other signature", "FskLOG" + StoredCall("111")},
        {"a text file", "Dear diary,\nthe phone rang twice today.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_box.m_messages.clear();
        WriteFile(m_log, c.content);
        WriteFile(BackupPathOf(m_log), "old backup");
        const CLogLoadResult result = Load();
        EXPECT_EQ(result.state, ELogState::NOT_A_LOG);
        EXPECT_TRUE(m_recs.IsEmpty());
        ASSERT_EQ(m_box.m_messages.size(), 1u);
        EXPECT_EQ(m_box.m_messages[0].text, NotALogText(m_log));

        // Capture refuses to append to it.
        CFile logFile;
        EXPECT_FALSE(OpenLogForAppend(m_log, logFile, m_box));
        EXPECT_FALSE(logFile.IsOpen());
        // A rewrite refuses to replace it, and says so.
        m_recs.Add(Call("999"));
        EXPECT_FALSE(SaveCallLog(m_log, m_recs, true, m_box));
        EXPECT_EQ(m_box.m_messages.size(), 2u);

        EXPECT_EQ(ReadFile(m_log), c.content);
        EXPECT_EQ(ReadFile(BackupPathOf(m_log)), "old backup");
        EXPECT_FALSE(Exists(TempPathOf(m_log)));
    }
    const std::string text = Cp1251ToUtf8(NotALogText("/x/Logged.fsk"));
    EXPECT_EQ(text, "Ошибка при обращении к файлу /x/Logged.fsk:\n"
                    "файл не является журналом вызовов и оставлен без изменений\n\n");
}

TEST_F(CallLogTest, FolderOrPipeAtTheLogPathIsLeftAlone) {
    CFile logFile;
    std::size_t refused = 0;
#ifndef _WIN32 // a named pipe in a folder of files is POSIX's own
    ASSERT_EQ(mkfifo(m_log.c_str(), 0600), 0);
    // Neither loading nor opening for append waits for a writer on the pipe.
    EXPECT_EQ(Load().state, ELogState::NOT_A_LOG);
    EXPECT_FALSE(OpenLogForAppend(m_log, logFile, m_box));
    unlink(m_log.c_str());
    ++refused;
#endif

    ASSERT_TRUE(std::filesystem::create_directory(m_log));
    EXPECT_EQ(Load().state, ELogState::NOT_A_LOG);
    EXPECT_FALSE(OpenLogForAppend(m_log, logFile, m_box));
    ++refused;
    EXPECT_EQ(m_box.m_messages.size(), refused);
}

TEST_F(CallLogTest, OpenForAppendOnAMissingPathStartsWithTheSignature) {
    CFile logFile;
    ASSERT_TRUE(OpenLogForAppend(m_log, logFile, m_box));
    EXPECT_TRUE(OpenLogForAppend(m_log, logFile, m_box)); // open already
    const CCallRec first = Call("84951234567", "first");
    ASSERT_TRUE(first.AppendTo(logFile, m_box));
    EXPECT_EQ(ReadFile(m_log), "FskLog" + StoredCall("84951234567", "first"));
    ASSERT_TRUE(Call("222").AppendTo(logFile, m_box));
    logFile.Close();

    ASSERT_TRUE(OpenLogForAppend(m_log, logFile, m_box));
    ASSERT_TRUE(Call("333").AppendTo(logFile, m_box));
    logFile.Close();
    const CLogLoadResult result = Load();
    EXPECT_TRUE(result.IsComplete());
    EXPECT_EQ(Summary(m_recs), (std::vector<std::pair<int, std::string>>{
                                   {2, "84951234567"}, {1, "222"}, {1, "333"}}));
    EXPECT_TRUE(m_box.m_messages.empty());
}

TEST_F(CallLogTest, AppendSkipsStatusSixAndRecordsTheReaderWouldRefuse) {
    CFile logFile;
    ASSERT_TRUE(OpenLogForAppend(m_log, logFile, m_box));
    CCallRec marked = Call("111");
    marked.SetStatus(CALL_TO_DELETE);
    EXPECT_TRUE(marked.AppendTo(logFile, m_box));
    CCallRec unfilled;
    EXPECT_FALSE(unfilled.AppendTo(logFile, m_box));
    EXPECT_EQ(ReadFile(m_log), "FskLog");
    EXPECT_TRUE(m_box.m_messages.empty());
}

// In a child process whose file size limit lies inside the next record: the write stops part
// way with "file too large", as on a full disk.
TEST_F(CallLogTest, FailedAppendLeavesTheFileAsItWas) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a file size limit (setrlimit) in a forked child; POSIX only";
#else
    WriteFile(m_log, Log({StoredCall("111")}));
    const std::string before = ReadFile(m_log);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{before.size() + 7, before.size() + 7};
        setrlimit(RLIMIT_FSIZE, &limit);
        CRecordingMessageBox box;
        CFile logFile;
        if (!OpenLogForAppend(m_log, logFile, box)) {
            _exit(10);
        }
        const bool appended =
            Call("222", "a note long enough to cross the limit").AppendTo(logFile, box);
        const bool shown =
            box.m_messages.size() == 1 &&
            box.m_messages[0].text ==
                FileErrorText(CFileException(CFileException::DISK_FULL, EFBIG, m_log));
        _exit(appended ? 11 : shown ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(m_log), before);

    // The next call follows the last whole record directly.
    CFile logFile;
    ASSERT_TRUE(OpenLogForAppend(m_log, logFile, m_box));
    ASSERT_TRUE(Call("333").AppendTo(logFile, m_box));
    logFile.Close();
    EXPECT_TRUE(Load().IsComplete());
    EXPECT_EQ(m_recs.GetSize(), 2u);
#endif
}

TEST_F(CallLogTest, UnchangedLogIsNotRewritten) {
    WriteFile(m_log, Log({StoredCall("111")}));
    Load();
    EXPECT_TRUE(SaveCallLog(m_log, m_recs, false, m_box));
    EXPECT_FALSE(Exists(BackupPathOf(m_log)));
    EXPECT_FALSE(Exists(TempPathOf(m_log)));
    EXPECT_EQ(ReadFile(m_log), Log({StoredCall("111")}));
}

TEST_F(CallLogTest, RewriteDropsStatusSixKeepsOrderAndReplacesTheBackup) {
    const std::string original =
        Log({StoredCall("111"), StoredCall("222"), StoredCall("333"), StoredCall("444")});
    WriteFile(m_log, original);
    WriteFile(BackupPathOf(m_log), "backup of an earlier rewrite");
    Load();
    m_recs[1].SetStatus(CALL_TO_DELETE);
    m_recs[2].SetNote("call back");
    m_recs.Add(Call("555")); // received since the load
    ASSERT_TRUE(SaveCallLog(m_log, m_recs, true, m_box));
    EXPECT_EQ(ReadFile(m_log), Log({StoredCall("111"), StoredCall("333", "call back"),
                                    StoredCall("444"), StoredCall("555")}));
    EXPECT_EQ(ReadFile(BackupPathOf(m_log)), original);
    EXPECT_FALSE(Exists(TempPathOf(m_log)));

    // A second rewrite in the same run: the backup now holds the first rewrite's log.
    const std::string first = ReadFile(m_log);
    m_recs[0].SetStatus(CALL_TO_DELETE);
    ASSERT_TRUE(SaveCallLog(m_log, m_recs, true, m_box));
    EXPECT_EQ(ReadFile(BackupPathOf(m_log)), first);
    Load();
    EXPECT_EQ(Summary(m_recs),
              (std::vector<std::pair<int, std::string>>{{2, "333"}, {1, "444"}, {1, "555"}}));
    EXPECT_TRUE(m_box.m_messages.empty());
}

TEST_F(CallLogTest, RewriteKeepsEveryByteFromWhereLoadingStopped) {
    const std::string rejected = CStored().Date(Packed(1, 13, 2023, 1, 1)).Bytes();
    const std::string rest = rejected + StoredCall("333") + "\x01\x02";
    WriteFile(m_log, Log({StoredCall("111"), StoredCall("222")}) + rest);
    Load();
    ASSERT_EQ(m_recs.GetSize(), 2u);
    m_recs[0].SetStatus(CALL_TO_DELETE);
    m_recs.Add(Call("444"));
    ASSERT_TRUE(SaveCallLog(m_log, m_recs, true, m_box));
    EXPECT_EQ(ReadFile(m_log), Log({StoredCall("222"), StoredCall("444")}) + rest);
    // And again after the reload that follows clearing the list.
    Load();
    EXPECT_EQ(m_recs.GetSize(), 2u);
    ASSERT_TRUE(SaveCallLog(m_log, m_recs, true, m_box));
    EXPECT_EQ(ReadFile(m_log), Log({StoredCall("222"), StoredCall("444")}) + rest);

    // A torn last record and a short tail are kept the same way.
    for (const std::string& tail :
         {StoredCall("555").substr(0, 20), std::string("\x10\x00\x01", 3)}) {
        WriteFile(m_log, Log({StoredCall("111")}) + tail);
        Load();
        ASSERT_TRUE(SaveCallLog(m_log, m_recs, true, m_box));
        EXPECT_EQ(ReadFile(m_log), Log({StoredCall("111")}) + tail);
    }
}

TEST_F(CallLogTest, FailedRewriteLeavesLogAndBackupUnchanged) {
    const std::string original = Log({StoredCall("111"), StoredCall("222")});
    WriteFile(m_log, original);
    WriteFile(BackupPathOf(m_log), "earlier backup");
    Load();
    m_recs[0].SetNote("changed");
#ifdef _WIN32
    // Windows has no device that is always full: a folder at the temporary file's path cannot
    // be written.
    ASSERT_TRUE(std::filesystem::create_directory(TempPathOf(m_log)));
    const std::string reason = "в доступе к файлу отказано";
#else
    // The temporary file's path leads to a device that is always full.
    ASSERT_EQ(symlink("/dev/full", TempPathOf(m_log).c_str()), 0);
    const std::string reason = "на диске больше нет места для данных";
#endif
    EXPECT_FALSE(SaveCallLog(m_log, m_recs, true, m_box));
    ASSERT_EQ(m_box.m_messages.size(), 1u);
    EXPECT_EQ(Cp1251ToUtf8(m_box.m_messages[0].text),
              "Ошибка при обращении к файлу " + TempPathOf(m_log) + ":\n" + reason + "\n\n");
    EXPECT_EQ(ReadFile(m_log), original);
    EXPECT_EQ(ReadFile(BackupPathOf(m_log)), "earlier backup");
}

TEST_F(CallLogTest, RewriteWithoutALogAtThePathKeepsTheOldBackup) {
    WriteFile(m_log, Log({StoredCall("111")}));
    Load();
    unlink(m_log.c_str());
    WriteFile(BackupPathOf(m_log), "earlier backup");
    ASSERT_TRUE(SaveCallLog(m_log, m_recs, true, m_box));
    EXPECT_EQ(ReadFile(m_log), Log({StoredCall("111")}));
    EXPECT_EQ(ReadFile(BackupPathOf(m_log)), "earlier backup");
}

TEST_F(CallLogTest, MissingLogNextToACompleteTemporaryFileIsRecovered) {
    // What a rewrite leaves when its second rename failed.
    const std::string previous = Log({StoredCall("111"), StoredCall("222")});
    const std::string rewritten = Log({StoredCall("111"), StoredCall("222", "kept")});
    WriteFile(BackupPathOf(m_log), previous);
    WriteFile(TempPathOf(m_log), rewritten);
    const CLogLoadResult result = Load();
    EXPECT_TRUE(result.recovered);
    EXPECT_FALSE(result.created);
    EXPECT_EQ(ReadFile(m_log), rewritten);
    EXPECT_FALSE(Exists(TempPathOf(m_log)));
    EXPECT_EQ(ReadFile(BackupPathOf(m_log)), previous);
    ASSERT_EQ(m_recs.GetSize(), 2u);
    EXPECT_EQ(m_recs[1].GetNote(), "kept");

    // Capture recovers it the same way before it would create an empty log.
    unlink(m_log.c_str());
    WriteFile(TempPathOf(m_log), rewritten);
    CFile logFile;
    ASSERT_TRUE(OpenLogForAppend(m_log, logFile, m_box));
    logFile.Close();
    EXPECT_EQ(ReadFile(m_log), rewritten);

    // A temporary file that is no log is left where it is.
    unlink(m_log.c_str());
    WriteFile(TempPathOf(m_log), "Fsk");
    EXPECT_TRUE(Load().created);
    EXPECT_EQ(ReadFile(m_log), "FskLog");
    EXPECT_EQ(ReadFile(TempPathOf(m_log)), "Fsk");
    EXPECT_TRUE(m_box.m_messages.empty());
}

TEST_F(CallLogTest, ReadCallLogChangesNothing) {
    CCallRecArray recs;
    EXPECT_EQ(ReadCallLog(m_log, recs, {}, TestClock()).state, ELogState::MISSING);
    EXPECT_FALSE(Exists(m_log));
    WriteFile(TempPathOf(m_log), Log({StoredCall("111")}));
    EXPECT_EQ(ReadCallLog(m_log, recs, {}, TestClock()).state, ELogState::MISSING);
    EXPECT_FALSE(Exists(m_log));
    WriteFile(m_log, "");
    EXPECT_EQ(ReadCallLog(m_log, recs, {}, TestClock()).state, ELogState::EMPTY);
    EXPECT_EQ(ReadFile(m_log), "");
}

TEST_F(CallLogTest, ReceivedCallsReadBackAsTheyWereShown) {
    CFile logFile;
    ASSERT_TRUE(OpenLogForAppend(m_log, logFile, m_box));
    std::vector<std::pair<int, std::string>> shown;
    const std::vector<std::string> frames = {
        CallMessage("84951234567"), CallMessage("", "01021530", "5550101"),
        CallSetup(Param(7, "Name") + Param(4, "P")), Bytes({0x80, 0x0A, 0x01}),
        std::string("*** ") + std::string(std::string_view("Ошибка"_cp))};
    for (const std::string& frame : frames) {
        CCallRec rec;
        if (frame.rfind("***", 0) == 0) {
            rec.SetDateTime(CurrentTimeText(TestClock()));
            rec.SetErrorText(frame, 0);
            rec.SetStatus(CALL_ERROR);
        } else {
            rec.SetData(frame.data(), static_cast<std::uint16_t>(frame.size()));
            rec.DecodeData(true, TestClock());
        }
        shown.emplace_back(rec.GetStatus(), rec.GetDisplay());
        ASSERT_TRUE(rec.AppendTo(logFile, m_box));
    }
    logFile.Close();
    EXPECT_TRUE(Load().IsComplete());
    EXPECT_EQ(Summary(m_recs), shown);
    EXPECT_EQ(m_recs[4].GetErrorText(), frames[4]);
}

} // namespace
