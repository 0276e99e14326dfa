// What the sound path's tests share: two calls to send, a scratch folder with its own settings
// store, ringtrace-cli run to its end, and the calls made into a recording by simulate --wav
// and read back by decode-audio --json.
#pragma once

#include "cli/CCliProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <vector>

namespace sound_test {

// Two calls that differ in length and content; the second has a cp1251 name.
inline const std::vector<std::string> kMessages = {
    "801401083033313431353330020B3834393531323334353637",
    "801A01083132333132333539020538343935310706C8E2E0EDEEE2"};

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace sound_test

class CSoundLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ringtrace-audio-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        std::filesystem::create_directories(dir / "config" / "ringtrace");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    CCliRun Run(const std::vector<std::string>& args) {
        CCliProcess p(args, {.configHome = dir / "config"});
        CCliRun run;
        run.status = p.Wait(std::chrono::seconds(60));
        run.out = p.OutputText();
        run.err = p.ErrorText();
        return run;
    }

    // The messages as a recording, with the other simulate arguments given.
    std::filesystem::path Simulate(const std::vector<std::string>& extra, long long calls = 2) {
        const std::filesystem::path wav = dir / "line.wav";
        std::vector<std::string> args{
            "simulate", "--wav", wav.string(), "--calls", std::to_string(calls),
            "--pause",  "400",   "--seed",     "7"};
        for (const std::string& m : sound_test::kMessages) {
            args.insert(args.end(), {"--hex", m});
        }
        args.insert(args.end(), extra.begin(), extra.end());
        const CCliRun run = Run(args);
        EXPECT_EQ(run.status, 0) << run.err;
        return wav;
    }

    // Each call decode-audio --json prints: data_hex and offset_s.
    std::vector<nlohmann::json> Decode(const std::filesystem::path& wav,
                                       const std::string& standard) {
        const CCliRun run = Run({"decode-audio", "--json", "--standard", standard, wav.string()});
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<nlohmann::json> calls;
        for (const std::string& line : sound_test::Lines(run.out)) {
            calls.push_back(nlohmann::json::parse(line));
        }
        return calls;
    }

    std::filesystem::path dir;
};
