/*
 * Checks the rules that end a serial read, using made-up moments instead of a running clock, so
 * limits can be tested to the millisecond. A deadline is built from the timeouts, the bytes asked
 * for and the start; Next then gives the moment to wait for, and EndAt tells whether and why the
 * read is over at a given moment. Both take the count so far and the time of the last byte, so the
 * object itself stays const.
 */
#include "platform/CReadDeadline.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;
using TimePoint = CReadDeadline::TimePoint;

namespace {

const CReadTimeouts kHunt{126, 0, 0};
const CReadTimeouts kMessage{126, 126, 180};
const TimePoint kStart = TimePoint{} + 1000s;

} // namespace

TEST(CReadDeadlineTest, HuntReadWaitsWithoutLimitForItsFirstByte) {
    const CReadDeadline d(kHunt, 30, kStart);
    EXPECT_FALSE(d.Next(0, kStart).has_value());
    EXPECT_FALSE(d.EndAt(kStart + 24h, 0, kStart).has_value());
}

TEST(CReadDeadlineTest, IntervalCountsFromTheLastByte) {
    const CReadDeadline d(kHunt, 30, kStart);
    const TimePoint byte = kStart + 5s;
    EXPECT_EQ(d.Next(3, byte), byte + 126ms);
    EXPECT_FALSE(d.EndAt(byte + 125ms, 3, byte).has_value());
    EXPECT_EQ(d.EndAt(byte + 126ms, 3, byte), EReadEnd::Interval);
    // A full buffer ends the read at once, with no time passed.
    EXPECT_EQ(d.EndAt(byte, 30, byte), EReadEnd::Full);
}

TEST(CReadDeadlineTest, MessageReadEndsAtTheTotalOf32310Ms) {
    const CReadDeadline d(kMessage, 255, kStart);
    EXPECT_EQ(d.Next(0, kStart), kStart + 32310ms);
    EXPECT_FALSE(d.EndAt(kStart + 32309ms, 0, kStart).has_value());
    EXPECT_EQ(d.EndAt(kStart + 32310ms, 0, kStart), EReadEnd::Total);

    // Bytes every 120 ms keep the interval rule from ending it; the total still does.
    const TimePoint last = kStart + 32300ms;
    // The interval would run to 32,426 ms, so the earlier total is the next moment.
    EXPECT_EQ(d.Next(250, last), kStart + 32310ms);
    EXPECT_EQ(d.EndAt(kStart + 32310ms, 250, last), EReadEnd::Total);
}

TEST(CReadDeadlineTest, TheEarlierRuleEndsTheRead) {
    const CReadDeadline d(kMessage, 255, kStart);
    const TimePoint early = kStart + 1s;
    EXPECT_EQ(d.Next(1, early), early + 126ms);
    EXPECT_EQ(d.EndAt(early + 200ms, 1, early), EReadEnd::Interval);
    // Both passed: the interval ended at 32,326 ms, after the total.
    const TimePoint late = kStart + 32200ms;
    EXPECT_EQ(d.EndAt(kStart + 40s, 1, late), EReadEnd::Total);
}

TEST(CReadDeadlineTest, NoRulesMeansOnlyAFullBufferEndsIt) {
    // Zeros switch the rules off; they do not mean limits that expire at once.
    const CReadDeadline d(CReadTimeouts{}, 10, kStart);
    EXPECT_FALSE(d.Next(5, kStart).has_value());
    EXPECT_FALSE(d.EndAt(kStart + 1h, 5, kStart).has_value());
    EXPECT_EQ(d.EndAt(kStart, 10, kStart), EReadEnd::Full);
}

TEST(CReadDeadlineTest, ConstantAloneBoundsTheRead) {
    const CReadDeadline d(CReadTimeouts{0, 0, 50}, 255, kStart);
    EXPECT_EQ(d.Next(4, kStart + 10ms), kStart + 50ms);
    EXPECT_EQ(d.EndAt(kStart + 50ms, 4, kStart + 10ms), EReadEnd::Total);
}
