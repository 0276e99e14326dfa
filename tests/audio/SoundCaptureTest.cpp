// Live capture from a real PulseAudio daemon of the test's own: listen on audio: and
// audio:NAME hears the calls played into the null sink whose monitor is the source, at the
// server's own rate, for either standard; a missing server or source gives one clear line and,
// once it is there, the same port captures; a source that goes away is a lost line that comes
// back with it.
#include "audio/CSoundLineTest.h"
#include "audio/CTestSoundServer.h"
#include "cli/CCliProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using sound_test::CTestSoundServer;
using sound_test::kMessages;
using sound_test::Lines;

// The fixture joins the scratch folder and command runs of its base with a private daemon whose
// files live inside that folder. A test writes its calls to a recording, maps a port, starts
// listen, plays the recording into the null sink and compares the data_hex values printed with
// those sent. Building the server object only names the socket and sets PULSE_SERVER; the daemon
// runs from Start, which lets a test look at a missing server first. Listening has to begin before
// playing, since a live source keeps nothing for a late client.
class SoundCaptureTest : public CSoundLineTest {
protected:
    void SetUp() override {
        // The skip returns before the base SetUp, so dir stays empty and no server object exists;
        // TearDown still runs after it.
        if (!CTestSoundServer::Available()) {
            GTEST_SKIP() << "pulseaudio and pactl (packages pulseaudio, pulseaudio-utils) are "
                            "not installed";
        }
        CSoundLineTest::SetUp();
        server = std::make_unique<CTestSoundServer>(dir / "sound");
    }
    void TearDown() override {
        // The daemon has to end first: its socket, log and home are in the folder that the base
        // TearDown deletes.
        server.reset();
        if (!dir.empty()) {
            CSoundLineTest::TearDown();
        }
    }

    // Runs listen on the port until it listens.
    std::unique_ptr<CCliProcess> Listen(const std::string& port) {
        // The config folder is the one Run uses, so a port mapped through Run is known here.
        auto listen = std::make_unique<CCliProcess>(
            std::vector<std::string>{"listen", "--port", port, "--json"},
            CCliSetup{.configHome = dir / "config"});
        EXPECT_TRUE(listen->WaitForErrorText("listening on", 10s)) << listen->ErrorText();
        return listen;
    }

    // The calls listen prints, up to count of them.
    static std::vector<std::string> Heard(CCliProcess& listen, std::size_t count) {
        std::vector<std::string> heard;
        while (heard.size() < count) {
            const std::string line = listen.ReadLine(15s);
            // An empty line ends the wait, so missing calls give a shorter list that fails the
            // comparison instead of blocking the test.
            if (line.empty()) {
                break;
            }
            heard.push_back(nlohmann::json::parse(line)["data_hex"]);
        }
        return heard;
    }

    static std::vector<std::string> Sent(std::size_t calls) {
        std::vector<std::string> sent;
        for (std::size_t i = 0; i < calls; ++i) {
            // The messages repeat in the order Simulate passes them: Sent(4) is first, second,
            // first, second, which matches its default of 2 rounds of two messages.
            sent.push_back(kMessages[i % kMessages.size()]);
        }
        return sent;
    }

    // The port's line of ringtrace-cli ports, its columns one blank apart.
    std::string PortLine(const std::string& port) {
        for (const std::string& line : Lines(Run({"ports"}).out)) {
            std::istringstream words(line);
            std::string joined;
            for (std::string word; words >> word;) {
                joined += (joined.empty() ? "" : " ") + word;
            }
            // The blank after the name keeps COM8 from matching a line for COM80.
            if (joined.starts_with(port + " ")) {
                return joined;
            }
        }
        return {};
    }

    std::unique_ptr<CTestSoundServer> server;
};

TEST_F(SoundCaptureTest, ListenHearsTheCallsPlayedIntoTheSource) {
    server->Start();
    struct CRow {
        const char* device;
        const char* standard;
        const char* rate;
    };
    // Both recordings differ in rate from the 44100 Hz sink, so the sound is resampled on its way
    // to the monitor.
    const CRow rows[] = {
        {"audio:line.monitor", "v23", "8000"},
        {"audio:?standard=bell202", "bell202", "48000"}, // the default source
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.device);
        const auto wav = Simulate({"--standard", row.standard, "--rate", row.rate, "--snr", "25"});
        ASSERT_EQ(Run({"ports", "map", "COM8", row.device}).status, 0);
        const auto listen = Listen("COM8");
        ASSERT_EQ(server->Play(wav), 0);
        EXPECT_EQ(Heard(*listen, 4), Sent(4)) << listen->ErrorText();
        listen->Signal(SIGINT);
        EXPECT_EQ(listen->Wait(), 0) << listen->ErrorText();
        EXPECT_EQ(listen->ErrorText().find("lost"), std::string::npos) << listen->ErrorText();
    }
}

TEST_F(SoundCaptureTest, NoServerOrNoSourceGivesOneClearLineAndTheSamePortWorksOnceItIsThere) {
    // Both mappings are made while no daemon runs and are never repeated, so the later checks use
    // the very same ports.
    ASSERT_EQ(Run({"ports", "map", "COM8", "audio:line.monitor"}).status, 0);
    ASSERT_EQ(Run({"ports", "map", "COM9", "audio:"}).status, 0);
    struct CRow {
        const char* port;
        const char* device;
        const char* says;
    };
    const CRow noServer[] = {{"COM8", "audio:line.monitor", "no sound server"},
                             {"COM9", "audio:", "no sound server"}};
    for (const CRow& row : noServer) {
        const CCliRun run = Run({"listen", "--port", row.port});
        EXPECT_EQ(run.status, 1) << row.port;
        ASSERT_EQ(Lines(run.err).size(), 1u) << run.err;
        EXPECT_NE(run.err.find(row.device), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
    }
    EXPECT_EQ(PortLine("COM8"), "COM8 audio:line.monitor no user -");

    server->Start();
    // With the daemon now answering, only the source name can be what fails.
    const CCliRun noSource = Run({"listen", "--device", "audio:nosuch.monitor"});
    EXPECT_EQ(noSource.status, 1);
    ASSERT_EQ(Lines(noSource.err).size(), 1u) << noSource.err;
    EXPECT_NE(noSource.err.find("no sound source 'nosuch.monitor'"), std::string::npos)
        << noSource.err;
    EXPECT_EQ(PortLine("COM8"), "COM8 audio:line.monitor yes user yes");
    EXPECT_EQ(PortLine("COM9"), "COM9 audio: yes user yes");

    const auto listen = Listen("COM8");
    ASSERT_EQ(server->Play(Simulate({})), 0);
    EXPECT_EQ(Heard(*listen, 4), Sent(4)) << listen->ErrorText();
    listen->Signal(SIGTERM);
    EXPECT_EQ(listen->Wait(), 0);
}

TEST_F(SoundCaptureTest, ASourceThatGoesIsALostLineThatComesBackWithIt) {
    server->Start();
    // One round of the two messages gives 2 calls, hence Sent(2) after each playing of this
    // recording.
    const auto wav = Simulate({}, 1);
    ASSERT_EQ(Run({"ports", "map", "COM8", "audio:line.monitor"}).status, 0);
    const auto capture = Listen("COM8");
    ASSERT_EQ(server->Pactl({"unload-module", "module-null-sink"}), 0);
    EXPECT_TRUE(capture->WaitForErrorText("lost;", 10s)) << capture->ErrorText();
    // The same sink name brings back line.monitor, the source the port is mapped to.
    ASSERT_EQ(server->Pactl({"load-module", "module-null-sink", "sink_name=line"}), 0);
    // Playing before capture has resumed would lose the first burst.
    EXPECT_TRUE(capture->WaitForErrorText("back; listening", 20s)) << capture->ErrorText();
    ASSERT_EQ(server->Play(wav), 0);
    EXPECT_EQ(Heard(*capture, 2), Sent(2)) << capture->ErrorText();

    // The server itself goes and comes back.
    server->Stop();
    // The first outage already left this text in the error output, so 2 asks for its second
    // occurrence.
    EXPECT_TRUE(capture->WaitForErrorText("lost;", 10s, 2)) << capture->ErrorText();
    // The new daemon reads the same start-up script, so the socket path and the sink named line
    // return unchanged.
    server->Start();
    EXPECT_TRUE(capture->WaitForErrorText("back; listening", 20s, 2)) << capture->ErrorText();
    ASSERT_EQ(server->Play(wav), 0);
    EXPECT_EQ(Heard(*capture, 2), Sent(2)) << capture->ErrorText();
    capture->Signal(SIGINT);
    EXPECT_EQ(capture->Wait(), 0);
}
