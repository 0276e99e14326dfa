// The sound path as decode-audio runs it, over random calls (MDMF: date and time, a number of
// 5-15 digits, a name of 1-20 bytes), 250-450 ms apart plus 300 ms, noise in the gaps too, one
// receiver over the whole recording:
//   BM_ExactFrames/standard/snr  share of the calls sent that decode byte for byte (exact_pct),
//                                valid-looking calls that were never sent (wrong), frames
//                                that fail the checks (damaged), and the
//                                decoder's CPU per hour of audio (cpu_s_per_hour).
// snr 99 means no noise. Goals: 100 % clean to 14 dB, >= 99 % (V.23) / 99.5 % (Bell 202) at
// 12 dB, >= 95 % / 97 % at 10 dB, no wrong frame at 6 dB and up, CPU <= 5 s per hour.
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

long long CallsPerCell() {
    const char* text = std::getenv("RINGTRACE_AUDIO_CALLS");
    return text != nullptr ? std::atoll(text) : 200;
}

Bytes RandomCall(std::mt19937& rng) {
    const auto digits = [&rng](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) {
            s += static_cast<char>('0' + rng() % 10);
        }
        return s;
    };
    Bytes body;
    const auto add = [&body](std::uint8_t id, const std::string& value) {
        body.push_back(id);
        body.push_back(static_cast<std::uint8_t>(value.size()));
        body.insert(body.end(), value.begin(), value.end());
    };
    add(0x01, digits(8));
    add(0x02, digits(5 + rng() % 11));
    std::string name;
    for (std::size_t i = 0, n = 1 + rng() % 20; i < n; ++i) {
        name += static_cast<char>(rng() % 2 ? 0x20 + rng() % 0x5F : 0xC0 + rng() % 0x40);
    }
    add(0x07, name);
    Bytes message(body.size() + 2);
    message[0] = CLIP_CALL_SETUP;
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

void BM_ExactFrames(benchmark::State& state) {
    const bool bell = state.range(0) == 1;
    const auto snr = static_cast<double>(state.range(1));
    const long long calls = CallsPerCell();
    std::mt19937 rng(static_cast<unsigned>(1000 * state.range(0) + state.range(1)));
    CFskLineSignal line(bell ? EFskStandard::Bell202 : EFskStandard::V23, -20);
    std::map<std::string, int> sent;
    line.Quiet(500);
    for (long long i = 0; i < calls; ++i) {
        const Bytes call = RandomCall(rng);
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
            wav.string(), line.Samples(snr >= 99 ? std::nullopt : std::optional(snr), 5), 8000);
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

} // namespace

BENCHMARK(BM_ExactFrames)
    ->ArgNames({"bell202", "snr"})
    ->ArgsProduct({{0, 1}, {99, 20, 15, 14, 12, 10, 8, 6}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
