// One call log for both systems: the log that the append path writes is the same bytes on
// Linux and on Windows (data/cross-system.fsk, written on Linux), the other system loads that
// file with every field, and a rewrite of what it loaded gives those bytes back.
#include "calls/CallLog.h"

#include "CallsTestSupport.h"
#include "platform/CFile.h"
#include "platform/Cp1251.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace calls_test;

const std::string kFixture = std::string(RINGTRACE_TEST_DATA) + "/cross-system.fsk";

// The calls of the fixture: a plain call with a Cyrillic note, a redirected call, an error
// record, a call marked "can be forgotten", and a call whose message the decoder refuses.
std::vector<CCallRec> FixtureCalls() {
    std::vector<CCallRec> calls;
    calls.push_back(Received(CallMessage("84951234567", "12251405")));
    calls.back().SetNote("перезвонить завтра"_cp);
    calls.push_back(Received(CallMessage("", "01010000", "4959876543")));
    CCallRec error;
    const std::string text("*** Ошибка приёма ***"_cp);
    error.SetErrorText(text, static_cast<std::uint16_t>(text.size() + 1));
    error.SetDateTime("31.12.2023 23:59");
    error.SetStatus(CALL_ERROR);
    calls.push_back(std::move(error));
    calls.push_back(Received(CallMessage("112", "06300830")));
    calls.back().SetStatus(CALL_FORGETTABLE);
    const std::string refused = decoder_test::Bytes({0x80, 0x01, 0x7F});
    calls.push_back(Received(refused));
    return calls;
}

TEST(CrossSystemLogTest, AppendsWriteTheSameBytesOnEverySystem) {
    CTempDir dir;
    const std::string log = dir.Path("Logged.fsk");
    CRecordingMessageBox box;
    CFile logFile;
    ASSERT_TRUE(OpenLogForAppend(log, logFile, box));
    for (const CCallRec& rec : FixtureCalls()) {
        ASSERT_TRUE(rec.AppendTo(logFile, box));
    }
    logFile.Close();
    EXPECT_TRUE(box.m_messages.empty());
    // RINGTRACE_WRITE_FIXTURE=1 makes the fixture anew from what this system wrote.
    if (std::getenv("RINGTRACE_WRITE_FIXTURE") != nullptr) {
        WriteFile(kFixture, ReadFile(log));
    }
    ASSERT_TRUE(Exists(kFixture));
    EXPECT_EQ(ReadFile(log), ReadFile(kFixture));
}

TEST(CrossSystemLogTest, TheOtherSystemsLogLoadsWholeAndARewriteGivesItsBytesBack) {
    CTempDir dir;
    const std::string log = dir.Path("Logged.fsk");
    const std::string fixture = ReadFile(kFixture);
    ASSERT_FALSE(fixture.empty());
    WriteFile(log, fixture);

    CRecordingMessageBox box;
    CCallRecArray recs;
    const CLogLoadResult result = LoadCallLog(log, recs, {}, box, TestClock());
    EXPECT_TRUE(result.IsComplete());
    const std::vector<CCallRec> expected = FixtureCalls();
    ASSERT_EQ(recs.GetSize(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recs[i].GetStatus(), expected[i].GetStatus());
        EXPECT_EQ(recs[i].GetBaseStatus(), expected[i].GetBaseStatus());
        EXPECT_EQ(recs[i].GetDateTime(), expected[i].GetDateTime());
        EXPECT_EQ(recs[i].GetDisplay(), expected[i].GetDisplay());
        EXPECT_EQ(recs[i].GetNote(), expected[i].GetNote());
        EXPECT_EQ(StoredForm(recs[i]), StoredForm(expected[i]));
    }
    EXPECT_EQ(Cp1251ToUtf8(recs[0].GetNote()), "перезвонить завтра");

    // Changed and changed back: the rewrite puts the same bytes at the path.
    recs[1].SetNote("x");
    recs[1].SetNote("");
    ASSERT_TRUE(SaveCallLog(log, recs, true, box));
    EXPECT_EQ(ReadFile(log), fixture);
    EXPECT_EQ(ReadFile(BackupPathOf(log)), fixture);
    EXPECT_TRUE(box.m_messages.empty());
}

} // namespace
