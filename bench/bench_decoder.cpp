// DecodeClipMessage on three messages: a typical call (date, calling number, name), a
// redirected call with number-format octets, and a 253-byte body of many short parameters.
// Each is decoded from a received frame: a zero-filled 512-byte buffer with the byte count.
// Beside each, in the same run, a bare walk of the same message (its checksum, then each
// parameter's identifier and length): the counter times_walk is the decode's cost in walks.
#include "decoder/DecodeClipMessage.h"
#include "decoder/DecoderTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using decoder_test::Param;

struct CFrame {
    std::array<std::uint8_t, 512> bytes{};
    std::uint16_t count = 0;
};

// A call-setup message with its checksum, at the start of a frame.
CFrame CallSetup(const std::string& body) {
    const std::string message = decoder_test::CallSetup(body);
    CFrame frame;
    std::copy(message.begin(), message.end(), frame.bytes.begin());
    frame.count = static_cast<std::uint16_t>(message.size());
    return frame;
}

// The bare walk of a message: the modulo-256 sum of its bytes, then the parameters by their
// identifier and length bytes. Returns what it read, so that nothing is optimised away.
unsigned BareWalk(const std::uint8_t* message) {
    const std::size_t length = message[1];
    unsigned sum = 0;
    for (std::size_t i = 0; i < length + 3u; ++i) {
        sum += message[i];
    }
    const std::uint8_t* body = message + 2;
    for (std::size_t offset = 0; length - offset >= 2 && length - offset >= body[offset + 1] + 2u;
         offset += body[offset + 1] + 2u) {
        sum += body[offset];
    }
    return sum;
}

// Nanoseconds per call of work, the median of a few timed runs.
template <class F> double MedianNs(F&& work) {
    constexpr int kCalls = 200000;
    std::vector<double> runs;
    for (int run = 0; run < 7; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i) {
            work();
        }
        runs.push_back(
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                .count() /
            kCalls);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// Decodes the frame over and over; the first result must hold the expected number of fields.
void Decode(benchmark::State& state, const CFrame& frame, std::size_t expectedFields) {
    const CFixedYearClock clock(2024);
    if (DecodeClipMessage(frame.bytes.data(), frame.count, clock).GetSize() != expectedFields) {
        state.SkipWithError("the message does not decode as intended");
        return;
    }
    for (auto _ : state) {
        const CClipFieldArray& fields = DecodeClipMessage(frame.bytes.data(), frame.count, clock);
        benchmark::DoNotOptimize(fields.GetSize());
    }
    // Both measured the same way, one after the other, in this run.
    const double walkNs = MedianNs([&] { benchmark::DoNotOptimize(BareWalk(frame.bytes.data())); });
    const double decodeNs = MedianNs([&] {
        benchmark::DoNotOptimize(
            DecodeClipMessage(frame.bytes.data(), frame.count, clock).GetSize());
    });
    state.counters["walk_ns"] = walkNs;
    state.counters["decode_ns"] = decodeNs;
    state.counters["times_walk"] = decodeNs / walkNs;
}

void BM_TypicalCall(benchmark::State& state) {
    static const CFrame frame = CallSetup(Param(0x01, "01021530") + Param(0x02, "4951234567") +
                                          Param(0x07, "\xC8\xC2\xC0\xCD\xCE\xC2 \xC8.\xC8."));
    Decode(state, frame, 3);
}

void BM_RedirectedCall(benchmark::State& state) {
    static const CFrame frame =
        CallSetup(Param(0x01, "12312359") + Param(0x02, "4951234567") + Param(0x17, "\x11") +
                  Param(0x12, "4957654321") + Param(0x18, "\x91") + Param(0x1A, "4959876543") +
                  Param(0x1B, "\xA1") + Param(0x15, "\x01") + Param(0x16, "\x0A"));
    Decode(state, frame, 9);
}

void BM_ManyShortParameters(benchmark::State& state) {
    static const CFrame frame = [] {
        // 84 one-byte parameters (252 bytes) and a spare byte: a 253-byte body.
        const std::string params[] = {
            Param(0x04, "O"),    Param(0x08, "P"),    Param(0x0B, "\x01"),
            Param(0x11, "\x01"), Param(0x13, "\x05"), Param(0x15, "\x02"),
            Param(0x16, "\x0A"), Param(0x17, "\x91"), Param(0x02, "7"),
            Param(0x20, "x"),    Param(0x04, "A"),    Param(0x19, std::string(1, '\0'))};
        std::string body;
        for (std::size_t i = 0; i < 84; ++i) {
            body += params[i % std::size(params)];
        }
        return CallSetup(body + '\x00');
    }();
    Decode(state, frame, 84);
}

} // namespace

BENCHMARK(BM_TypicalCall);
BENCHMARK(BM_RedirectedCall);
BENCHMARK(BM_ManyShortParameters);
BENCHMARK_MAIN();
