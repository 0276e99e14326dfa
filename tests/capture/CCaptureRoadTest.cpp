// The capture road: the one step from a frame to a call record (error text, the 255-byte
// clamp, the clock), and the road's order: the sinks see the call arriving, it joins the
// array, it is appended to an open log, and the sinks hear it is stored.
#include "capture/CCaptureRoad.h"

#include "calls/CallLog.h"
#include "calls/CallsTestSupport.h"
#include "capture/MakeCallRecord.h"
#include "platform/Cp1251.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace calls_test;

CFrameSlot Frame(const std::string& bytes, std::uint32_t count = 0) {
    CFrameSlot slot;
    std::copy(bytes.begin(), bytes.end(), slot.data);
    slot.count = count != 0 ? count : static_cast<std::uint32_t>(bytes.size());
    return slot;
}

TEST(MakeCallRecordTest, FrameBecomesTheRecordItStandsFor) {
    const std::string dated = CallMessage("84951234567", "03141530");
    const std::string undated = CallSetup(Param(2, "4957654321"));
    std::string padded = dated;
    padded.resize(300, '\x07'); // more than a record holds: the bytes after 255 are dropped
    const struct {
        const char* name;
        CFrameSlot frame;
        std::uint8_t status;
        std::string dateTime;
        std::string display;
        std::uint16_t dataLen;
        std::string errorText;
    } cases[] = {
        {"dated message", Frame(dated), CALL_RECEIVED, "14.03.2024 15:30", "84951234567",
         static_cast<std::uint16_t>(dated.size()), ""},
        {"no date: the clock's", Frame(undated), CALL_RECEIVED, kTestClockText, "4957654321",
         static_cast<std::uint16_t>(undated.size()), ""},
        {"count above 255", Frame(padded), CALL_RECEIVED, "14.03.2024 15:30", "84951234567", 255,
         ""},
        {"error text from the line", Frame("*** noise on the line"), CALL_ERROR, kTestClockText,
         "*** Ошибка приёма ***", 0, "*** noise on the line"},
        {"error text ends at its zero", Frame(std::string("***a\0b", 6)), CALL_ERROR,
         kTestClockText, "*** Ошибка приёма ***", 0, "***a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CCallRec rec = MakeCallRecord(c.frame, TestClock());
        EXPECT_EQ(rec.GetStatus(), c.status);
        EXPECT_EQ(rec.GetDateTime(), c.dateTime);
        EXPECT_EQ(Cp1251ToUtf8(rec.GetDisplay()), c.display);
        EXPECT_EQ(rec.GetDataLen(), c.dataLen);
        EXPECT_EQ(rec.GetErrorText(), c.errorText);
        if (c.dataLen != 0) {
            EXPECT_TRUE(std::equal(rec.GetData(), rec.GetData() + c.dataLen, c.frame.data));
        }
    }
}

// Records what the road hands over, with what the array and the log hold at that moment.
class CRecordingSink final : public CCallSink {
public:
    CRecordingSink(const CCallRecArray& recs, const std::string& log) : m_recs(recs), m_log(log) {}
    void OnCallArriving(const CCallRec& rec, std::size_t index) override {
        m_seen.push_back("arriving " + rec.GetDisplay() + " at " + std::to_string(index) +
                         ", array " + std::to_string(m_recs.GetSize()) + ", log " +
                         std::to_string(ReadFile(m_log).size()));
    }
    void OnCallStored(const CCallRec& rec, std::size_t index, const CFrameSlot& frame) override {
        m_seen.push_back("stored " + rec.GetDisplay() + " at " + std::to_string(index) +
                         ", array " + std::to_string(m_recs.GetSize()) + ", log " +
                         std::to_string(ReadFile(m_log).size()) + ", frame " +
                         std::to_string(frame.count));
    }

    std::vector<std::string> m_seen;

private:
    const CCallRecArray& m_recs;
    const std::string& m_log;
};

TEST(CCaptureRoadTest, CallIsShownStoredLoggedThenAnnounced) {
    CTempDir dir;
    const std::string log = dir.Path("calls.fsk");
    CRecordingMessageBox box;
    CCallRecArray recs;
    CFile logFile;
    ASSERT_TRUE(OpenLogForAppend(log, logFile, box));
    CCaptureRoad road(recs, logFile, TestClock(), &box);
    CRecordingSink first(recs, log);
    CRecordingSink second(recs, log);
    road.AddSink(&first);
    road.AddSink(&second);

    const std::string message = CallMessage("111");
    const std::size_t stored = 6 + StoredForm(Received(message)).size();
    EXPECT_EQ(road.TakeFrame(Frame(message)), 0u);
    const std::vector<std::string> expected = {"arriving 111 at 0, array 0, log 6",
                                               "stored 111 at 0, array 1, log " +
                                                   std::to_string(stored) + ", frame " +
                                                   std::to_string(message.size())};
    EXPECT_EQ(first.m_seen, expected);
    EXPECT_EQ(second.m_seen, expected);

    // Without an open log the call is kept in the array only; a removed sink hears nothing.
    logFile.Close();
    road.RemoveSink(&second);
    EXPECT_EQ(road.TakeFrame(Frame(CallMessage("222"))), 1u);
    EXPECT_EQ(recs.GetSize(), 2u);
    EXPECT_EQ(ReadFile(log).size(), stored);
    EXPECT_EQ(first.m_seen.size(), 4u);
    EXPECT_EQ(second.m_seen.size(), 2u);
    EXPECT_TRUE(box.m_messages.empty());
}

// A file at the log path that takes no call (here a device, which is no call log): the call
// stays in the array and is announced all the same.
TEST(CCaptureRoadTest, CallStaysWhenTheLogRefusesIt) {
    CRecordingMessageBox box;
    CCallRecArray recs;
    CFile full("/dev/full", CFile::MODE_WRITE);
    CCaptureRoad road(recs, full, TestClock(), &box);
    CTempDir dir;
    const std::string none = dir.Path("none");
    CRecordingSink sink(recs, none);
    road.AddSink(&sink);
    road.TakeFrame(Frame(CallMessage("333")));
    EXPECT_EQ(recs.GetSize(), 1u);
    EXPECT_EQ(recs[0].GetDisplay(), "333");
    EXPECT_EQ(sink.m_seen.size(), 2u);
}

} // namespace
