// The frame watch between the demodulator and the receiver: a message that passes its checksum
// with an unsure character or parameters that do not fill it is dropped whole; every other
// byte goes on unchanged, in order, with its stamp, and a message that stops short goes on
// once the line is quiet.
#include "audio/CClipFrameWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kCharacter = 67; // samples of one 8N1 character at 1200 bit/s

// type 0x80, length, date (01 08 ...), number (02 05 ...), then the checksum.
Bytes Message(const Bytes& body) {
    Bytes m(body.size() + 2);
    m[0] = 0x80;
    m[1] = static_cast<std::uint8_t>(body.size());
    std::copy(body.begin(), body.end(), m.begin() + 2);
    const unsigned sum = std::accumulate(m.begin(), m.end(), 0u);
    m.push_back(static_cast<std::uint8_t>((256 - sum % 256) % 256));
    return m;
}

const Bytes kBody = {0x01, 0x08, '0',  '1', '0', '2', '0', '3', '0',
                     '4',  0x02, 0x05, '8', '4', '9', '5', '1'};

struct CLine {
    CClipFrameWatch watch;
    std::deque<CFskByte> out;
    std::uint64_t now = 1000;

    // Bytes one character apart, after a pause of a mark; unsure at the index given.
    void Send(const Bytes& bytes, int unsureAt = -1) {
        now += 1200; // 150 ms of mark
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            now += kCharacter;
            watch.Take({now, 0, bytes[i], static_cast<int>(i) == unsureAt}, out);
        }
    }
    Bytes Values() const {
        Bytes values;
        for (const CFskByte& b : out) {
            values.push_back(b.value);
        }
        return values;
    }
};

} // namespace

TEST(ClipFrameWatch, DropsOnlyMessagesThatPassTheirChecksumWithoutBeingSure) {
    Bytes overrun = Message(kBody); // a parameter's length runs past the message's
    overrun[13] = 0x07;
    overrun.back() = static_cast<std::uint8_t>(overrun.back() - 2);
    Bytes damaged = Message(kBody);
    damaged[5] ^= 0x01;
    struct CRow {
        const char* what;
        Bytes message;
        int unsureAt;
        bool passes;
    } const rows[] = {
        {"a sure message", Message(kBody), -1, true},
        {"a sure message with an empty parameter", Message({0x01, 0x00, 0x02, 0x01, '5'}), -1,
         true},
        {"an unsure character in the number", Message(kBody), 15, false},
        {"an unsure checksum", Message(kBody), static_cast<int>(kBody.size()) + 2, false},
        {"parameters that do not fill the length", overrun, -1, false},
        {"a checksum that fails anyway (shown as damaged)", damaged, 6, true},
    };
    const Bytes seizure(5, 0x55);
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.what);
        CLine line;
        line.Send(seizure);
        line.Send(row.message, row.unsureAt);
        line.Send(seizure); // the next call's seizure ends the quiet after it
        Bytes expected = seizure;
        if (row.passes) {
            expected.insert(expected.end(), row.message.begin(), row.message.end());
        }
        expected.insert(expected.end(), seizure.begin(), seizure.end());
        EXPECT_EQ(line.Values(), expected);
        EXPECT_EQ(line.watch.Dropped(), row.passes ? 0u : 1u);
        // Stamps unchanged and in order.
        for (std::size_t i = 1; i < line.out.size(); ++i) {
            EXPECT_GT(line.out[i].sample, line.out[i - 1].sample);
        }
    }
}

TEST(ClipFrameWatch, HoldsAMessageUntilItIsCompleteAndLetsOneThatStopsShortGoWhenQuiet) {
    CLine line;
    const Bytes message = Message(kBody);
    const Bytes part(message.begin(), message.begin() + 6);
    line.Send(part);
    ASSERT_TRUE(line.watch.HeldSince().has_value());
    EXPECT_EQ(*line.watch.HeldSince(), line.now - 5 * kCharacter);
    EXPECT_TRUE(line.out.empty());
    line.watch.Tick(line.now + kCharacter, line.out); // a character's time: still within
    EXPECT_TRUE(line.out.empty());
    line.watch.Tick(line.now + 400, line.out); // 50 ms of quiet
    EXPECT_EQ(line.Values(), part);
    EXPECT_FALSE(line.watch.HeldSince().has_value());

    // Bytes that begin no message (no pause before 0x80) are never held.
    CLine running;
    running.Send({0x55, 0x80, 0x03});
    EXPECT_EQ(running.Values(), (Bytes{0x55, 0x80, 0x03}));
}

TEST(ClipFrameWatch, ParametersFillTheirMessageExactly) {
    struct CRow {
        Bytes message; // without its checksum
        bool fills;
    } const rows[] = {
        {{0x80, 0x03, 0x02, 0x01, '5'}, true},
        {{0x80, 0x05, 0x02, 0x01, '5', 0x07, 0x00}, true},
        {{0x80, 0x04, 0x02, 0x01, '5', 0x07}, false}, // an identifier without its length
        {{0x80, 0x03, 0x02, 0x02, '5'}, false},       // a value past the end
        {{0x80, 0x04, 0x02, 0x01, '5'}, false},       // the length byte says more than came
        {{0x80}, false},
    };
    for (const CRow& row : rows) {
        EXPECT_EQ(ClipParametersFill(row.message.data(), row.message.size()), row.fills)
            << testing::PrintToString(row.message);
    }
}
