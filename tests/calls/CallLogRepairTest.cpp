// Salvaging a damaged log: every record that passes the reader's checks is kept, the scan finds
// the next record after damage, the original is kept as the backup, and an intact log or a
// file that is no log is not written.
#include "calls/CallLogRepair.h"

#include "CallsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace calls_test;

// Gives the bytes one received call takes in a log, so tests can join records, cut them short or
// add up their sizes.
std::string Stored(const std::string& number, const std::string& note = "") {
    CCallRec rec = Received(CallMessage(number));
    rec.SetNote(note);
    return StoredForm(rec);
}

// Reads the log back through the ordinary loader. The completeness check sits here, so a test that
// compares the returned list also fails if the loader stopped before the end of the file.
std::vector<std::string> Displays(const std::string& log) {
    CCallRecArray recs;
    const CLogLoadResult result = ReadCallLog(log, recs, {}, TestClock());
    EXPECT_TRUE(result.IsComplete());
    std::vector<std::string> out;
    for (const CCallRec& rec : recs) {
        out.push_back(rec.GetDisplay());
    }
    return out;
}

class CallLogRepairTest : public ::testing::Test {
protected:
    CTempDir m_dir;
    // Built from m_dir, so it must stay declared after it: members are initialized in declaration
    // order.
    std::string m_log = m_dir.Path("Logged.fsk");
    CRecordingMessageBox m_box;
};

TEST_F(CallLogRepairTest, FindsTheRecordsAfterEachDamagedPlace) {
    // The 13 in the date makes this record fail the reader's checks although its layout is whole,
    // so the scan has to skip all of it.
    const std::string broken = CStored().Date(Packed(1, 13, 2023, 1, 1)).Bytes();
    const std::string original = Log({Stored("111"), broken, Stored("222", "n"), "garbage!",
                                      Stored("333"), Stored("444").substr(0, 9)});
    WriteFile(m_log, original);
    const CLogRepairResult result = RepairCallLog(m_log, m_box);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.scan.records, 3u);
    EXPECT_EQ(result.scan.damagedRegions, 3u);
    // The broken record, the 8 bytes of "garbage!" and the 9 bytes left of the torn last record:
    // one term for each of the three damaged regions.
    EXPECT_EQ(result.scan.skippedBytes, broken.size() + 8 + 9);
    EXPECT_EQ(ReadFile(m_log), Log({Stored("111"), Stored("222", "n"), Stored("333")}));
    EXPECT_EQ(ReadFile(BackupPathOf(m_log)), original);
    EXPECT_FALSE(Exists(TempPathOf(m_log)));
    EXPECT_EQ(Displays(m_log), (std::vector<std::string>{"111", "222", "333"}));
    EXPECT_TRUE(m_box.m_messages.empty());
}

TEST_F(CallLogRepairTest, LengthCoveringLaterRecordsIsSetToItsContents) {
    // A damaged length swallows the two records behind it; the loader would skip them.
    std::string first = Stored("111");
    // The length counts the whole record, its own two bytes included. This sum ends exactly where
    // "444" starts, so a loader that trusts it carries on there without noticing a fault.
    const std::size_t covering = first.size() + Stored("222").size() + Stored("333").size();
    // The length is stored low byte first: 300 (0x012C) would be written as 2C 01.
    first[0] = static_cast<char>(covering & 0xFF);
    first[1] = static_cast<char>(covering >> 8);
    WriteFile(m_log, Log({first, Stored("222"), Stored("333"), Stored("444")}));
    const CLogRepairResult result = RepairCallLog(m_log, m_box);
    EXPECT_TRUE(result.written);
    // Only the first record's length is changed; the two it covered become reachable again with
    // their own bytes untouched.
    EXPECT_EQ(result.scan.lengthsFixed, 1u);
    EXPECT_EQ(Displays(m_log), (std::vector<std::string>{"111", "222", "333", "444"}));
}

TEST_F(CallLogRepairTest, IntactLogOrNoLogIsNotWritten) {
    const std::string intact = Log({Stored("111"), Stored("222")});
    WriteFile(m_log, intact);
    CLogRepairResult result = RepairCallLog(m_log, m_box);
    EXPECT_EQ(result.state, ELogState::LOADED);
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.scan.records, 2u);
    EXPECT_FALSE(Exists(BackupPathOf(m_log)));

    // The first text is shorter than the six bytes that stand before the first record, the second
    // is long enough but does not match them. Both must stay as they are.
    for (const std::string& content : {std::string("Fsk"), std::string("hello, world")}) {
        WriteFile(m_log, content);
        result = RepairCallLog(m_log, m_box);
        EXPECT_EQ(result.state, ELogState::NOT_A_LOG);
        EXPECT_FALSE(result.written);
        EXPECT_EQ(ReadFile(m_log), content);
    }
    EXPECT_EQ(RepairCallLog(m_dir.Path("none.fsk"), m_box).state, ELogState::MISSING);
    // A repair of a missing log must not leave a new file at its path.
    EXPECT_FALSE(Exists(m_dir.Path("none.fsk")));
    EXPECT_TRUE(m_box.m_messages.empty());
}

TEST_F(CallLogRepairTest, ScanAgreesWithTheLoaderOnAnIntactLog) {
    const std::string file = Log({Stored("1"), CStored().ErrorText("*** x").Note("y").Bytes(),
                                  CStored().Status(5).Bytes(), Stored("2")});
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    std::vector<std::size_t> offsets;
    const CLogScan scan =
        ScanCallLog({bytes, file.size()}, [&](std::size_t offset, std::size_t, std::size_t) {
            offsets.push_back(offset);
        });
    EXPECT_EQ(scan.records, 4u);
    EXPECT_FALSE(scan.NeedsRepair());
    // The first record starts right behind the six bytes that open the log.
    EXPECT_EQ(offsets.front(), 6u);
}

} // namespace

TEST_F(CallLogRepairTest, KeepsAWholeTwelveByteRecordAtTheEnd) {
    // The loader never reads a 12-byte record at the end of a file; repair keeps it, with the
    // spare byte that makes it load.
    const std::string twelve = CStored().Data(decoder_test::Bytes({0x80})).Bytes();
    // The padded length below is worked out from this size, so the test stops here if the stored
    // form ever changes.
    ASSERT_EQ(twelve.size(), 12u);
    // The four stray bytes give the repair a reason to rewrite the log; they are the only ones
    // counted as skipped.
    const std::string damaged = "junk" + twelve;
    WriteFile(m_log, Log({Stored("111"), damaged}));
    const CLogRepairResult result = RepairCallLog(m_log, m_box);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.scan.records, 2u);
    EXPECT_EQ(result.scan.skippedBytes, 4u);
    std::string padded = twelve + '\0';
    // Twelve bytes and the spare one make 13. Setting the low byte is enough, as the high byte of
    // so short a length is already zero.
    padded[0] = 13;
    EXPECT_EQ(ReadFile(m_log), Log({Stored("111"), padded}));
    CCallRecArray recs;
    EXPECT_TRUE(ReadCallLog(m_log, recs, {}, TestClock()).IsComplete());
    EXPECT_EQ(recs.GetSize(), 2u);
}
