// A call read back from another machine's JSON: the frame it was made from (message bytes or
// the error text in cp1251), the time it was stored with, and the reason for each payload that
// is no call.
#include "net/CBrokerCall.h"
#include "capture/MakeCallRecord.h"
#include "net/CallFrames.h"
#include "net/CallJson.h"
#include "platform/Cp1251.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Dates the frame that carries no date of its own; fixed, so that the stored record is the same on
// every run.
const CFixedClock kClock({2024, 1, 2, 15, 30, 0});

TEST(CBrokerCallTest, PublishedCallsReadBackIntoTheirFrames) {
    const CFrameSlot frames[] = {
        net_test::Frame(
            {{0x01, "01021530"}, {0x02, "84951234567"}, {0x07, std::string("Иванов"_cp)}}),
        net_test::Frame({{0x02, "84950000123"}}), // no date: dated as stored
        net_test::ErrorFrame(std::string("*** Ошибка приёма ***"_cp)),
    };
    for (const CFrameSlot& frame : frames) {
        const CCallRec stored = MakeCallRecord(frame, kClock);
        const nlohmann::json json = CallToJson(stored, {"COM5", "kitchen"});
        std::string why;
        const auto call = BrokerCallFromJson(json.dump(), &why);
        // Fatal, since the lines below dereference call; why holds the reason for the failure
        // output.
        ASSERT_TRUE(call) << why << " " << json.dump();
        EXPECT_EQ(call->id, json["id"]);
        EXPECT_EQ(call->port, "COM5");
        ASSERT_EQ(call->frame.count, frame.count);
        // Compares the whole buffer, not just count bytes, so whatever lies behind the message has
        // to match too.
        EXPECT_EQ(std::memcmp(call->frame.data, frame.data, sizeof frame.data), 0);
        ASSERT_TRUE(call->at);
        // Rebuilt with the clock set to the time that travelled in the JSON: the undated frame
        // gets its stored date again only this way, and the id computed from the new record can
        // equal the published one.
        const CCallRec again = MakeCallRecord(call->frame, CFixedClock(*call->at));
        EXPECT_EQ(again.GetDateTime(), stored.GetDateTime());
        EXPECT_EQ(again.GetDisplay(), stored.GetDisplay());
        EXPECT_EQ(again.GetStatus(), stored.GetStatus());
        EXPECT_EQ(CallId(again, "COM5"), json["id"]);
    }
}

TEST(CBrokerCallTest, PayloadsThatAreNoCallSayWhy) {
    // 3 + 509 = 512 characters, beginning with the stars, so that it is refused for its length and
    // not for its beginning.
    const std::string longText = "***" + std::string(509, 'x');
    const struct {
        std::string payload;
        const char* why;
    } cases[] = {
        {"not json", "not a JSON object"},
        {"[1,2]", "not a JSON object"},
        {R"({"data_hex":"8000"})", "no id"},
        {R"({"id":"a b","data_hex":"8000"})", "the id is not"},
        {R"({"id":")" + std::string(65, 'a') + R"(","data_hex":"8000"})", "the id is not"},
        {R"({"id":"1"})", "not exactly one of"},
        {R"({"id":"1","data_hex":"80","error_text":"***"})", "not exactly one of"},
        {R"({"id":"1","data_hex":"8"})", "data_hex is not 1 to 255 bytes"},
        {R"({"id":"1","data_hex":")" + std::string(512, '0') + R"("})",
         "data_hex is not 1 to 255 bytes"},
        {R"({"id":"1","data_hex":"80zz"})", "data_hex is no hex"},
        {R"({"id":"1","error_text":"no stars"})", "error_text does not begin"},
        {R"({"id":"1","error_text":")" + longText + R"("})", "error_text is longer"},
        {R"({"id":"1","error_text":"*** a\u0000b"})", "error_text is longer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload.substr(0, 80));
        std::string why;
        EXPECT_FALSE(BrokerCallFromJson(c.payload, &why));
        // rfind from position 0 matches only at the start, so c.why needs to be just the beginning
        // of the reason.
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    }
    // A date that does not read leaves the call undated (dated when it is taken).
    const auto undated =
        BrokerCallFromJson(R"({"id":"1","data_hex":"80","datetime":"x"})", nullptr);
    // Read with nullptr for the reason, which a caller may pass when it does not want one.
    ASSERT_TRUE(undated);
    EXPECT_FALSE(undated->at);
}

} // namespace
