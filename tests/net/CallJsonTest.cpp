// The JSON of a call as it leaves the machine: the fields taken from the message's parameters
// (number, name, absence reasons as words, redirecting number), the date in ISO 8601 with the
// zone's offset, an error record's text, and an id that is the same for the same call on the
// same port only.
#include "net/CallJson.h"
#include "capture/MakeCallRecord.h"
#include "decoder/ClipMessageFormat.h"
#include "net/CallFrames.h"
#include "platform/Cp1251.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using net_test::ErrorFrame;
using net_test::Frame;

// Minutes east of UTC: 180 is expected to come out as "+03:00".
int ThreeHoursEast(const CLocalTime&) {
    return 180;
}
// West is negative, and the odd half hour tests the minutes too: -90 must give "-01:30". Plain
// division leaves -1 and a remainder of -30, so the sign has to be written once and the digits
// taken from the magnitude.
int NinetyMinutesWest(const CLocalTime&) {
    return -90;
}

// The same month, day, hour and minute as the parameter "01021530" in the frames below. An error
// frame has no such parameter, so its date can only come from here.
const CFixedClock kClock({2024, 1, 2, 15, 30, 0});
const CCallOrigin kOrigin{"COM5", "kitchen"};

TEST(CallJsonTest, FieldsComeFromTheMessage) {
    // A default-constructed json is null, the value expected for a field the message doesn't give.
    const nlohmann::json null;
    const struct {
        const char* what;
        CFrameSlot frame;
        // Reasons without entries are json::object(), not null: the two compare unequal.
        nlohmann::json number, name, reasons, redirecting;
        const char* status;
    } cases[] = {
        {"number and name",
         Frame({{0x01, "01021530"}, {0x02, "84951234567"}, {0x07, std::string("Иванов"_cp)}}),
         "84951234567", "Иванов", nlohmann::json::object(), null, "received"},
        {"number withheld, name unavailable",
         Frame({{0x01, "01021530"}, {0x04, "P"}, {0x08, "O"}}),
         null,
         null,
         {{"number", "withheld"}, {"name", "unavailable"}},
         null,
         "received"},
        {"redirected", Frame({{0x01, "01021530"}, {0x02, "84951234567"}, {0x1A, "4950001122"}}),
         "84951234567", null, nlohmann::json::object(), "4950001122", "redirected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CCallRec rec = MakeCallRecord(c.frame, kClock);
        // With j const, operator[] needs the key to exist, so a field without a value must still
        // be there as null.
        const nlohmann::json j = CallToJson(rec, kOrigin, ThreeHoursEast);
        EXPECT_EQ(j["number"], c.number);
        EXPECT_EQ(j["name"], c.name);
        EXPECT_EQ(j["reasons"], c.reasons);
        EXPECT_EQ(j["redirecting"], c.redirecting);
        EXPECT_EQ(j["status"], c.status);
        EXPECT_EQ(j["datetime"], "2024-01-02T15:30:00+03:00");
        EXPECT_EQ(j["event_type"], "call");
        EXPECT_EQ(j["display"], Cp1251ToUtf8(rec.GetDisplay()));
        // The whole frame is expected, header and checksum included: for the redirected call 2 +
        // (10 + 13 + 12) + 1 = 38 bytes.
        std::string hex;
        for (std::uint32_t i = 0; i < c.frame.count; ++i) {
            AppendHexByte(hex, c.frame.data[i]);
        }
        EXPECT_EQ(j["data_hex"], hex);
        EXPECT_EQ(j["error_text"], null);
        EXPECT_EQ(j["port"], "COM5");
        EXPECT_EQ(j["host"], "kitchen");
    }
}

TEST(CallJsonTest, ErrorRecordCarriesItsTextAndTheOffsetItsSign) {
    const CCallRec rec = MakeCallRecord(ErrorFrame("*** Ошибка приёма"_cp), kClock);
    const nlohmann::json j = CallToJson(rec, kOrigin, NinetyMinutesWest);
    // The record holds cp1251 while the JSON carries UTF-8. Just one of error_text and data_hex is
    // set, as the consuming side requires.
    EXPECT_EQ(j["error_text"], "*** Ошибка приёма");
    EXPECT_EQ(j["data_hex"], nlohmann::json());
    EXPECT_EQ(j["number"], nlohmann::json());
    EXPECT_EQ(j["status"], "error");
    EXPECT_EQ(j["datetime"], "2024-01-02T15:30:00-01:30");
}

TEST(CallJsonTest, IdIsTheSameForTheSameCallOnTheSamePortOnly) {
    const CFrameSlot frame = Frame({{0x01, "01021530"}, {0x02, "84951234567"}});
    const CCallRec rec = MakeCallRecord(frame, kClock);
    const CCallRec again = MakeCallRecord(frame, kClock);
    // Differs from rec by one minute in the date parameter; number and clock are the same.
    const CCallRec other =
        MakeCallRecord(Frame({{0x01, "01021531"}, {0x02, "84951234567"}}), kClock);
    const std::string id = CallId(rec, "COM5");
    EXPECT_EQ(id.size(), 16u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_EQ(CallId(again, "COM5"), id);
    EXPECT_NE(CallId(rec, "COM6"), id);
    EXPECT_NE(CallId(other, "COM5"), id);
    // Holds because kOrigin's port is "COM5" too; CallId gets neither host nor zone offset.
    EXPECT_EQ(CallToJson(rec, kOrigin, ThreeHoursEast)["id"], id);
}

} // namespace
