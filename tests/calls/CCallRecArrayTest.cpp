// The record array: copies made by the note rule, indexes checked, emptied, and storage large
// enough to be mapped on its own.
#include "calls/CCallRecArray.h"

#include "CallsTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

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

} // namespace
