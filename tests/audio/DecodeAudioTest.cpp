// simulate --wav and decode-audio end to end, and listen on a recording mapped to a port: the
// bursts written as sound decode to the very frames the byte-level simulator plays, at any
// standard, level, rate and noise that a line may bring; sounds that are no burst give no
// call; files that are no recording give one clear line.
#include "audio/CFskDemodulator.h"
#include "audio/CFskLineSignal.h"
#include "audio/CRecording.h"
#include "audio/CSoundLineTest.h"
#include "cli/CCliProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <random>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A second of a sound at 8 kHz, full scale ±32767.
using CSound = std::function<float(double t, std::mt19937& rng)>;

float Amplitude(double dbm0) {
    return static_cast<float>(32767.0 * std::pow(10.0, (dbm0 - 3.14) / 20));
}

} // namespace

using DecodeAudioTest = CSoundLineTest;
using sound_test::kMessages;
using sound_test::Lines;

TEST_F(DecodeAudioTest, BurstsAsSoundDecodeToTheFramesThatWereSent) {
    struct CRow {
        const char* standard;
        const char* level;
        const char* rate;
        const char* snr; // "" for none
    };
    const CRow rows[] = {
        {"v23", "-20", "8000", ""},    {"bell202", "-20", "8000", ""},
        {"v23", "-40", "16000", "25"}, {"bell202", "-40", "8000", "25"},
        {"v23", "0", "44100", "20"},   {"bell202", "0", "48000", "20"},
        {"v23", "-30", "11025", "20"}, {"bell202", "-10", "22050", "20"},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(std::string(row.standard) + " " + row.level + " dBm0, " + row.rate +
                     " Hz, snr " + row.snr);
        std::vector<std::string> extra{"--standard", row.standard, "--level",
                                       row.level,    "--rate",     row.rate};
        if (*row.snr != '\0') {
            extra.insert(extra.end(), {"--snr", row.snr});
        }
        const auto calls = Decode(Simulate(extra), row.standard);
        ASSERT_EQ(calls.size(), 4u);
        double previous = 0;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i]["data_hex"], kMessages[i % 2]) << "call " << i;
            EXPECT_GT(calls[i]["offset_s"].get<double>(), previous);
            previous = calls[i]["offset_s"].get<double>();
        }
        // The first burst begins after the recording's half second of quiet.
        EXPECT_NEAR(calls[0]["offset_s"].get<double>(), 0.5, 0.02);
    }
}

// Sounds a line carries besides bursts: none gives a byte, so none gives a call.
TEST_F(DecodeAudioTest, NoiseSpeechRingAndToneGiveNoByteAndNoCall) {
    struct CRow {
        const char* name;
        CSound sound;
    };
    const auto noise = std::make_shared<std::normal_distribution<double>>(0.0, 1.0);
    // Speech-like: noise shaped to speech's spectrum (most power below 1 kHz), in syllables.
    struct CSpeech {
        double low = 0, lower = 0;
    };
    const auto speech = std::make_shared<CSpeech>();
    const CRow rows[] = {
        {"white noise at -10 dBm0",
         [noise](double, std::mt19937& rng) {
             return Amplitude(-10) * static_cast<float>((*noise)(rng)) /
                    std::numbers::sqrt2_v<float>;
         }},
        {"speech-like noise at -5 dBm0",
         [noise, speech](double t, std::mt19937& rng) {
             speech->low += 0.25 * ((*noise)(rng)-speech->low);
             speech->lower += 0.25 * (speech->low - speech->lower);
             const double syllable = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 4 * t);
             return static_cast<float>(Amplitude(-5) * 4 * speech->lower * syllable);
         }},
        {"25 Hz ring, clipped, 1 s on 1 s off",
         [](double t, std::mt19937&) {
             const bool on = std::fmod(t, 2.0) < 1.0;
             return on ? (std::sin(2 * std::numbers::pi * 25 * t) > 0 ? 30000.0F : -30000.0F)
                       : 0.0F;
         }},
        {"dial tone 425 Hz at -10 dBm0",
         [](double t, std::mt19937&) {
             return Amplitude(-10) * static_cast<float>(std::sin(2 * std::numbers::pi * 425 * t));
         }},
        {"silence", [](double, std::mt19937&) { return 0.0F; }},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::mt19937 rng(11);
        std::vector<float> samples(20 * CFskDemodulator::kSampleRate);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] = row.sound(static_cast<double>(i) / CFskDemodulator::kSampleRate, rng);
        }
        std::vector<std::int16_t> pcm(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            pcm[i] = static_cast<std::int16_t>(std::clamp(samples[i], -32767.0F, 32767.0F));
        }
        for (const EFskStandard standard : {EFskStandard::V23, EFskStandard::Bell202}) {
            CFskDemodulator demodulator(standard);
            std::vector<CFskByte> bytes;
            demodulator.Process(pcm.data(), pcm.size(), bytes);
            EXPECT_EQ(bytes.size(), 0u) << FskStandardName(standard);
        }
        const fs::path wav = dir / "sound.wav";
        ASSERT_EQ(WriteRecording(wav.string(), samples, 8000), "");
        EXPECT_TRUE(Decode(wav, "v23").empty());
    }
}

// A sender off its nominal figures: tones up to 5 % off, bits up to 3 % fast or slow. Each
// message comes out whole, byte for byte.
TEST_F(DecodeAudioTest, BurstsOffTheNominalTonesAndBitRateDecodeTheSame) {
    struct CRow {
        double tonePercent, ratePercent;
    };
    const CRow rows[] = {{-5, 0}, {5, 0}, {0, -3}, {0, 3}, {-5, 3}, {5, -3}};
    std::vector<std::vector<std::uint8_t>> messages;
    for (const std::string& hex : kMessages) {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        messages.push_back(bytes);
    }
    for (const EFskStandard standard : {EFskStandard::V23, EFskStandard::Bell202}) {
        for (const CRow& row : rows) {
            SCOPED_TRACE(std::string(FskStandardName(standard)) + " tones " +
                         std::to_string(row.tonePercent) + " %, bits " +
                         std::to_string(row.ratePercent) + " %");
            CFskLineSignal line(standard, -20);
            line.SetDeviation(row.tonePercent / 100, row.ratePercent / 100);
            line.Quiet(500);
            for (std::size_t call = 0; call < 4; ++call) {
                line.Characters(std::vector<std::uint8_t>(30, 0x55));
                line.MarkBits(180);
                line.Characters(messages[call % 2]);
                line.MarkBits(5);
                line.Quiet(600);
            }
            const std::vector<float> samples = line.Samples(20.0, 9);
            std::vector<std::int16_t> pcm(samples.begin(), samples.end());
            CFskDemodulator demodulator(standard);
            std::vector<CFskByte> bytes;
            demodulator.Process(pcm.data(), pcm.size(), bytes);
            std::vector<std::uint8_t> values;
            for (const CFskByte& b : bytes) {
                values.push_back(b.value);
            }
            auto from = values.begin();
            for (std::size_t call = 0; call < 4; ++call) {
                const auto& message = messages[call % 2];
                const auto found = std::search(from, values.end(), message.begin(), message.end());
                ASSERT_NE(found, values.end()) << "call " << call;
                from = found + static_cast<std::ptrdiff_t>(message.size());
            }
        }
    }
}

TEST_F(DecodeAudioTest, FilesThatAreNoRecordingGiveOneClearLine) {
    std::ofstream(dir / "text.wav") << "this is no sound\n";
    std::ofstream(dir / "empty.wav");
    struct CRow {
        std::string file;
        std::string says;
    };
    const CRow rows[] = {
        {(dir / "missing.wav").string(), "No such file or directory"},
        {(dir / "text.wav").string(), "is not a recording"},
        {(dir / "empty.wav").string(), "is not a recording"},
        {dir.string(), "is a folder"},
    };
    for (const CRow& row : rows) {
        const CCliRun run = Run({"decode-audio", row.file});
        EXPECT_EQ(run.status, 1) << row.file;
        EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
        EXPECT_NE(run.err.find(row.file), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"decode-audio"}, {"decode-audio", "--standard", "v21", "x.wav"}}) {
        EXPECT_EQ(Run(args).status, 2);
    }
}

// listen plays a recording mapped to a port in real time, hears in it what decode-audio finds
// in it at full speed, and ends when it is over.
TEST_F(DecodeAudioTest, ListenOnARecordingPortHearsItInRealTime) {
    const fs::path wav = Simulate({"--standard", "bell202", "--snr", "20"});
    const auto decoded = Decode(wav, "bell202");
    ASSERT_EQ(decoded.size(), 4u);
    ASSERT_EQ(Run({"ports", "map", "COM7", "wav:" + wav.string() + "?standard=bell202"}).status, 0);

    const auto began = std::chrono::steady_clock::now();
    CCliProcess listen({"listen", "--port", "COM7", "--json"}, {.configHome = dir / "config"});
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const std::string line = listen.ReadLine(20s);
        ASSERT_FALSE(line.empty()) << "call " << i << listen.ErrorText();
        const auto call = nlohmann::json::parse(line);
        EXPECT_EQ(call["data_hex"], decoded[i]["data_hex"]);
        EXPECT_FALSE(call.contains("offset_s"));
        // Never before its moment in the recording (the burst's start plus its own length).
        const std::chrono::duration<double> since = std::chrono::steady_clock::now() - began;
        EXPECT_GT(since.count(), decoded[i]["offset_s"].get<double>() + 0.3);
    }
    // The recording over, listen ends by itself, quietly: no line lost, no stray call.
    EXPECT_EQ(listen.Wait(10s), 0) << listen.ErrorText();
    EXPECT_TRUE(listen.OutputText().empty()) << listen.OutputText();
    EXPECT_NE(listen.ErrorText().find("is over"), std::string::npos) << listen.ErrorText();
    EXPECT_EQ(listen.ErrorText().find("lost"), std::string::npos) << listen.ErrorText();
}
