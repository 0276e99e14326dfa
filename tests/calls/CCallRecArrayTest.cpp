// The record array: copies made by the note rule, indexes checked, emptied, storage large
// enough to be mapped on its own, and loaded records made only when asked for: the same
// whenever that is, never one past where loading stopped, independent of the file afterwards.
#include "calls/CCallRecArray.h"

#include "CallsTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace calls_test;

CCallRec Call(const std::string& number) {
    return Received(CallMessage(number));
}

TEST(CCallRecArrayTest, AddMakesACopyByTheNoteRule) {
    CCallRecArray recs;
    CCallRec rec = Call("111");
    rec.SetNote("n");
    rec.SetStatus(CALL_FORGETTABLE);
    EXPECT_EQ(recs.Add(rec), 0u);
    EXPECT_EQ(recs[0].GetStatus(), CALL_NOTED);
    EXPECT_EQ(rec.GetStatus(), CALL_FORGETTABLE);
    // A record of the array itself, while the array grows.
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(recs.Add(recs[0]), static_cast<std::size_t>(i + 1));
    }
    EXPECT_EQ(recs[100].GetDisplay(), "111");
    EXPECT_THROW((void)recs[101], std::invalid_argument);
    EXPECT_THROW((void)recs.GetAt(static_cast<std::size_t>(-1)), std::invalid_argument);

    recs.RemoveAll();
    EXPECT_TRUE(recs.IsEmpty());
    EXPECT_TRUE(g_callRecs.IsEmpty());
}

TEST(CCallRecArrayTest, LargeArrayKeepsEveryRecord) {
    const std::size_t n = RECORD_BLOCK_MAPPED / sizeof(CCallRec) + 1000;
    CCallRecArray recs;
    recs.Reserve(n);
    const CCallRec first = Call("84951234567");
    for (std::size_t i = 0; i < n; ++i) {
        CCallRec rec;
        rec.CopyFrom(first);
        if (i % 1000 == 0) {
            rec.SetNote(std::to_string(i));
        }
        recs.AddRead(std::move(rec));
    }
    recs.Add(first); // beyond the reserved room: the block moves
    ASSERT_EQ(recs.GetSize(), n + 1);
    for (std::size_t i = 0; i < n; i += 1000) {
        EXPECT_EQ(recs[i].GetNote(), std::to_string(i));
        EXPECT_EQ(recs[i].GetDisplay(), "84951234567");
    }
    recs.RemoveAll();
    EXPECT_EQ(recs.GetSize(), 0u);
}

// Every field a user sees of a record, in one text.
std::string Shown(const CCallRec& rec) {
    return std::to_string(rec.GetStatus()) + "/" + std::to_string(rec.GetBaseStatus()) + "|" +
           rec.GetDateTime() + "|" + rec.GetDisplay() + "|" + std::string(rec.GetErrorText()) +
           "|" + std::string(reinterpret_cast<const char*>(rec.GetData()), rec.GetDataLen()) + "|" +
           rec.GetNote();
}

// Records of every kind: shown numbers, a redirected call, a hidden number, bytes that are no
// message, an error text, notes, a mark kept, a record whose length runs past its contents.
std::string MixedLog() {
    CCallRec forgettable = Call("444");
    forgettable.SetStatus(CALL_FORGETTABLE);
    CCallRec noted = Call("555");
    noted.SetNote("перезвонить"_cp);
    return Log({StoredForm(Call("111")), StoredForm(Received(CallMessage("", "01021530", "777"))),
                StoredForm(Received(CallSetup(Param(1, "03041200")))), CStored().Bytes(),
                CStored().ErrorText("*** fault").Base(1).Note("n").Bytes(), StoredForm(forgettable),
                StoredForm(noted), CStored().LengthDelta(4).Bytes() + Bytes({1, 2, 3, 4}),
                CStored().Data("\x80").LengthDelta(1).Bytes() + Bytes({0}),
                StoredForm(Call("888"))});
}

TEST(CCallRecArrayTest, RecordMadeLateShowsWhatTheLoadShowedEarly) {
    CTempDir dir;
    const std::string log = dir.Path("Logged.fsk");
    WriteFile(log, MixedLog());
    // Early: every row reads its texts as it is loaded.
    CCallRecArray early;
    std::vector<std::string> rows;
    ReadCallLog(
        log, early, [&](const CCallRec& rec, std::size_t, bool) { rows.push_back(Shown(rec)); },
        TestClock());
    // Late: nothing is asked for while loading, then the records newest first.
    CCallRecArray late;
    ASSERT_TRUE(ReadCallLog(log, late, {}, TestClock()).IsComplete());
    ASSERT_EQ(late.GetSize(), 10u);
    ASSERT_EQ(rows.size(), late.GetSize());
    for (std::size_t i = late.GetSize(); i-- > 0;) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(late.IsMade(i));
        std::vector<std::uint8_t> fromBytes;
        ASSERT_TRUE(late.AppendStoredForm(i, fromBytes));
        EXPECT_EQ(Shown(late[i]), rows[i]);
        EXPECT_EQ(Shown(early[i]), rows[i]);
        EXPECT_EQ(std::string(fromBytes.begin(), fromBytes.end()), StoredForm(late[i]));
    }
    EXPECT_EQ(late[1].GetDisplay(), "777" + std::string(" (п/адр.)"_cp));
    EXPECT_EQ(late[4].GetStatus(), CALL_NOTED);
    EXPECT_EQ(late[4].GetBaseStatus(), CALL_ERROR);
    EXPECT_EQ(late[5].GetStatus(), CALL_FORGETTABLE);
}

TEST(CCallRecArrayTest, NoRecordPastTheStopIsEverShown) {
    CTempDir dir;
    const std::string log = dir.Path("Logged.fsk");
    const std::string rejected = CStored().Date(Packed(1, 13, 2023, 1, 1)).Bytes();
    WriteFile(log, Log({StoredForm(Call("111")), StoredForm(Call("222")), rejected,
                        StoredForm(Call("333"))}));
    CCallRecArray recs;
    std::vector<std::size_t> rows;
    const CLogLoadResult result = ReadCallLog(
        log, recs, [&](const CCallRec&, std::size_t index, bool) { rows.push_back(index); },
        TestClock());
    EXPECT_EQ(result.stop, ELoadStop::REJECTED);
    EXPECT_EQ(rows, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(Summary(recs), (std::vector<std::pair<int, std::string>>{{1, "111"}, {1, "222"}}));
    EXPECT_THROW((void)recs[2], std::invalid_argument);
    std::vector<std::uint8_t> stored;
    EXPECT_THROW((void)recs.AppendStoredForm(2, stored), std::invalid_argument);
}

TEST(CCallRecArrayTest, LogChangedOnDiskAfterTheLoadLeavesTheLoadedRecordsAsRead) {
    CTempDir dir;
    const std::string log = dir.Path("Logged.fsk");
    WriteFile(log,
              Log({StoredForm(Call("111")), StoredForm(Call("222")), StoredForm(Call("333"))}));
    CCallRecArray recs;
    ASSERT_TRUE(ReadCallLog(log, recs, {}, TestClock()).IsComplete());
    const std::string shownFirst = Shown(recs[0]);
    // Another program rewrites the log shorter, with other calls, and appends to it.
    WriteFile(log, Log({StoredForm(Call("999"))}));
    WriteFile(log, ReadFile(log) + StoredForm(Call("000")));
    EXPECT_EQ(Shown(recs[0]), shownFirst);
    EXPECT_EQ(Summary(recs),
              (std::vector<std::pair<int, std::string>>{{1, "111"}, {1, "222"}, {1, "333"}}));
    std::vector<std::uint8_t> stored;
    ASSERT_TRUE(recs.AppendStoredForm(2, stored));
    EXPECT_EQ(std::string(stored.begin(), stored.end()), StoredForm(Call("333")));
}

} // namespace
