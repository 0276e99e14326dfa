// The sound path as decode-audio runs it, over random calls (MDMF: date and time, a number of
// 5-15 digits, a name of 1-20 bytes; SDMF: date and time and a number), 250-450 ms apart plus
// 300 ms, noise in the gaps too, one receiver over the whole recording. Each cell counts the
// share of the calls sent that decode byte for byte (exact_pct), valid-looking calls that were
// never sent (wrong), frames that fail the checks (damaged), and the decoder's CPU per hour of
// audio (cpu_s_per_hour):
//   BM_ExactFrames/standard/snr          MDMF at -20 dBm0 (snr 99: no noise)
//   BM_Levels/standard/level             MDMF at -40..0 dBm0, 20 dB SNR
//   BM_Deviations/standard/tone/rate     MDMF with tones off by tone % and bits off by rate %,
//                                        15 dB SNR
//   BM_Sdmf/standard/snr                 SDMF at -20 dBm0
//   BM_FileRates/rate                    V.23 MDMF at 20 dB SNR, the recording at rate Hz
// Goals: 100 % clean to 14 dB, >= 99 % (V.23) / 99.5 % (Bell 202) at 12 dB, >= 95 % / 97 % at
// 10 dB, no wrong frame at 6 dB and up, -40 to 0 dBm0 with no setting, >= 99 % with tones
// +-5 % and bits +-3 % at 15 dB, CPU <= 5 s per hour.
// RINGTRACE_AUDIO_CALLS sets the calls per cell (default 200).
#include "audio/CFskLineSignal.h"
#include "audio/CRecording.h"
#include "cli/CCliProcess.h"
#include "decoder/ClipMessageFormat.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The single data message format's call setup (Bellcore SDMF).
constexpr std::uint8_t kSdmfCallSetup = 0x04;

long long CallsPerCell() {
    const char* text = std::getenv("RINGTRACE_AUDIO_CALLS");
    return text != nullptr ? std::atoll(text) : 200;
}

Bytes RandomCall(std::mt19937& rng, bool sdmf) {
    const auto digits = [&rng](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) {
            s += static_cast<char>('0' + rng() % 10);
        }
        return s;
    };
    Bytes body;
    if (sdmf) {
        const std::string text = digits(8) + digits(5 + rng() % 11);
        body.assign(text.begin(), text.end());
    }
    const auto add = [&body](std::uint8_t id, const std::string& value) {
        body.push_back(id);
        body.push_back(static_cast<std::uint8_t>(value.size()));
        body.insert(body.end(), value.begin(), value.end());
    };
    if (!sdmf) {
        add(0x01, digits(8));
        add(0x02, digits(5 + rng() % 11));
        std::string name;
        for (std::size_t i = 0, n = 1 + rng() % 20; i < n; ++i) {
            name += static_cast<char>(rng() % 2 ? 0x20 + rng() % 0x5F : 0xC0 + rng() % 0x40);
        }
        add(0x07, name);
    }
    Bytes message(body.size() + 2);
    message[0] = sdmf ? kSdmfCallSetup : CLIP_CALL_SETUP;
    message[1] = static_cast<std::uint8_t>(body.size());
    std::copy(body.begin(), body.end(), message.begin() + 2);
    message.push_back(ClipChecksum(message.data(), message.size()));
    return message;
}

std::string Hex(const Bytes& bytes) {
    std::string text;
    for (const std::uint8_t b : bytes) {
        AppendHexByte(text, b);
    }
    return text;
}

// The length byte fits and the checksum holds.
bool LooksValid(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    if (bytes.size() < 3) {
        return false;
    }
    const std::size_t n = std::size_t{bytes[1]} + 3;
    return bytes.size() >= n && ClipSumIsZero(bytes.data(), n);
}

double ChildrenCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct CCell {
    bool bell = false;
    double snr = 99; // 99: no noise
    double level = -20;
    double tonePercent = 0, ratePercent = 0;
    bool sdmf = false;
    int fileRate = 8000;
};

void RunCell(benchmark::State& state, const CCell& cell) {
    const bool bell = cell.bell;
    const double snr = cell.snr;
    const long long calls = CallsPerCell();
    std::mt19937 rng(static_cast<unsigned>(1000 * (bell ? 1 : 0) + 7 * snr - cell.level +
                                           31 * cell.tonePercent + 97 * cell.ratePercent +
                                           (cell.sdmf ? 5 : 0) + cell.fileRate));
    CFskLineSignal line(bell ? EFskStandard::Bell202 : EFskStandard::V23, cell.level);
    line.SetDeviation(cell.tonePercent / 100, cell.ratePercent / 100);
    std::map<std::string, int> sent;
    line.Quiet(500);
    for (long long i = 0; i < calls; ++i) {
        const Bytes call = RandomCall(rng, cell.sdmf);
        ++sent[Hex(call)];
        line.Characters(Bytes(30, CLIP_SEIZURE_BYTE));
        line.MarkBits(180);
        line.Characters(call);
        line.MarkBits(5);
        line.Quiet(300 + static_cast<double>(250 + rng() % 201));
    }
    const double seconds = line.Seconds();
    const fs::path wav = fs::temp_directory_path() / "ringtrace-bench-audio.wav";
    if (const std::string failure = WriteRecording(
            wav.string(), line.Samples(snr >= 99 ? std::nullopt : std::optional(snr), 5),
            cell.fileRate);
        !failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    long long exact = 0, wrong = 0, damaged = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double before = ChildrenCpuSeconds();
        CCliProcess p(
            {"decode-audio", "--json", "--standard", bell ? "bell202" : "v23", wav.string()});
        if (p.Wait(std::chrono::minutes(30)) != 0) {
            state.SkipWithError("decode-audio failed");
            return;
        }
        cpu = ChildrenCpuSeconds() - before;
        std::map<std::string, int> left = sent;
        std::istringstream out(p.OutputText());
        for (std::string text; std::getline(out, text);) {
            const auto call = nlohmann::json::parse(text);
            // The frame up to its checksum: bytes after it are no part of the call.
            std::string hex = call["data_hex"];
            if (hex.size() >= 4) {
                hex.resize(
                    std::min(hex.size(), 2 * (std::stoul(hex.substr(2, 2), nullptr, 16) + 3)));
            }
            if (left[hex] > 0) {
                --left[hex];
                ++exact;
            } else if (LooksValid(hex)) {
                ++wrong; // a call that passes the checks but was never sent
            } else {
                ++damaged; // shown as a damaged call
            }
        }
    }
    fs::remove(wav);
    state.counters["exact_pct"] = 100.0 * static_cast<double>(exact) / static_cast<double>(calls);
    state.counters["wrong"] = static_cast<double>(wrong);
    state.counters["damaged"] = static_cast<double>(damaged);
    state.counters["cpu_s_per_hour"] = cpu * 3600 / seconds;
}

void BM_ExactFrames(benchmark::State& state) {
    RunCell(state, {.bell = state.range(0) == 1, .snr = static_cast<double>(state.range(1))});
}

void BM_Levels(benchmark::State& state) {
    RunCell(state,
            {.bell = state.range(0) == 1, .snr = 20, .level = static_cast<double>(state.range(1))});
}

void BM_Deviations(benchmark::State& state) {
    RunCell(state, {.bell = state.range(0) == 1,
                    .snr = 15,
                    .tonePercent = static_cast<double>(state.range(1)),
                    .ratePercent = static_cast<double>(state.range(2))});
}

void BM_Sdmf(benchmark::State& state) {
    RunCell(
        state,
        {.bell = state.range(0) == 1, .snr = static_cast<double>(state.range(1)), .sdmf = true});
}

void BM_FileRates(benchmark::State& state) {
    RunCell(state, {.snr = 20, .fileRate = static_cast<int>(state.range(0))});
}

} // namespace

BENCHMARK(BM_ExactFrames)
    ->ArgNames({"bell202", "snr"})
    ->ArgsProduct({{0, 1}, {99, 20, 15, 14, 12, 10, 8, 6}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_Levels)
    ->ArgNames({"bell202", "dbm0"})
    ->ArgsProduct({{0, 1}, {-40, -35, -30, -20, -10, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_Deviations)
    ->ArgNames({"bell202", "tone_pct", "rate_pct"})
    ->ArgsProduct({{0, 1}, {-5, 0, 5}, {-3, 0, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_Sdmf)
    ->ArgNames({"bell202", "snr"})
    ->ArgsProduct({{0, 1}, {99, 14, 12, 10}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_FileRates)
    ->ArgNames({"rate"})
    ->Args({8000})
    ->Args({44100})
    ->Args({48000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
