// ringtrace-cli where a sound or MQTT library is there but unusable (a library without its
// functions found first on the search path, under its file name): the program starts and
// does all else, and the command that needs the library ends with one clear line naming it.
#include "audio/CPulseLibrary.h"
#include "audio/CSndfileLibrary.h"
#include "audio/CSoxrLibrary.h"
#include "audio/CSpandspLibrary.h"
#include "cli/CCliProcess.h"
#include "net/CMosquittoLibrary.h"
#include "support/CTempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <vector>

#ifdef RINGTRACE_STAND_IN_LIBRARY

namespace fs = std::filesystem;
using test_support::CTempFolder;

namespace {

// The stand-in under the file names given, first on the library search path of the programs
// started while it lives.
class CBrokenLibraries {
public:
    explicit CBrokenLibraries(const std::vector<std::string>& fileNames) {
        for (const std::string& name : fileNames) {
            fs::copy_file(RINGTRACE_STAND_IN_LIBRARY, fs::path(m_folder.Path()) / name);
        }
        const char* old = ::getenv("LD_LIBRARY_PATH");
        m_old = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("LD_LIBRARY_PATH", m_folder.Path().c_str(), 1);
    }
    ~CBrokenLibraries() {
        if (m_old) {
            ::setenv("LD_LIBRARY_PATH", m_old->c_str(), 1);
        } else {
            ::unsetenv("LD_LIBRARY_PATH");
        }
    }
    CBrokenLibraries(const CBrokenLibraries&) = delete;
    CBrokenLibraries& operator=(const CBrokenLibraries&) = delete;

private:
    CTempFolder m_folder{"ringtrace-libs-"};
    std::optional<std::string> m_old;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::istringstream in(text); std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace

TEST(MissingLibraries, EachCommandThatNeedsOneTellsWhichAndWhyInOneLine) {
    CTempFolder dir("ringtrace-missing-");
    const fs::path config = fs::path(dir.Path()) / "config";
    fs::create_directories(config);
    const fs::path someFile = fs::path(dir.Path()) / "some.wav";
    std::ofstream(someFile) << "any file: the library is asked for before the file is read\n";
    struct CRow {
        const char* library;
        std::vector<std::string> args;
        const char* answer;  // before the library's reason
        const char* missing; // a function the reason names
    };
    const CRow rows[] = {
        {CPulseLibrary::FILE_NAME,
         {"listen", "--device", "audio:"},
         "sound is not available: ",
         "pa_"},
        {CSndfileLibrary::FILE_NAME,
         {"decode-audio", someFile.string()},
         "sound is not available: ",
         "sf_open"},
        {CSpandspLibrary::FILE_NAME,
         {"simulate", "--wav", (fs::path(dir.Path()) / "out.wav").string(), "--number", "555"},
         "sound is not available: ",
         "fsk_tx_init"},
        {CMosquittoLibrary::FILE_NAME,
         {"listen", "--device", "mqtt://127.0.0.1:1/ringtrace"},
         "MQTT: not available: ",
         "mosquitto_"},
    };
    for (const CRow& row : rows) {
        const CBrokenLibraries broken({row.library});
        const CCliRun run = RunCli(row.args, {config, dir.Path()});
        EXPECT_EQ(run.status, 1) << row.library << ": " << run.err;
        const std::string expected =
            row.answer + std::string(row.library) + " could not be loaded (";
        const auto lines = Lines(run.err);
        ASSERT_FALSE(lines.empty()) << row.library;
        EXPECT_EQ(lines.back().rfind("ringtrace-cli: ", 0), 0u) << run.err;
        EXPECT_NE(lines.back().find(expected), std::string::npos) << run.err;
        EXPECT_NE(lines.back().find(row.missing), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("ASan"), std::string::npos) << run.err; // no crash
    }
    EXPECT_FALSE(fs::exists(fs::path(dir.Path()) / "out.wav"));
}

TEST(MissingLibraries, TheProgramRunsWithoutAnyOfThem) {
    CTempFolder dir("ringtrace-missing-");
    const CBrokenLibraries broken({CPulseLibrary::FILE_NAME, CSndfileLibrary::FILE_NAME,
                                   CSoxrLibrary::FILE_NAME, CSpandspLibrary::FILE_NAME,
                                   CMosquittoLibrary::FILE_NAME});
    const CCliRun version = RunCli({"--version"}, {dir.Path(), dir.Path()});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_FALSE(version.out.empty());
    // Work without sound or MQTT: the messages a simulation would play, as hex.
    const CCliRun dryRun =
        RunCli({"simulate", "--dry-run", "--number", "555"}, {dir.Path(), dir.Path()});
    EXPECT_EQ(dryRun.status, 0) << dryRun.err;
    EXPECT_NE(dryRun.out.find("0203353535"), std::string::npos) << dryRun.out;
}

#endif
