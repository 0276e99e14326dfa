// The beep's tone through a real PulseAudio daemon of the test's own: played when the server
// is there, and the bell rung in its place when it is not.
#include "platform/BeepTone.h"
#include "audio/CTestSoundServer.h"
#include "support/CTempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

using sound_test::CTestSoundServer;
using test_support::CTempFolder;

TEST(BeepTone, PlaysThroughTheSoundServerAndRingsTheBellWithoutOne) {
    if (!CToneBeeper::HasSoundServer()) {
        GTEST_SKIP() << "this build has no audio path for the beep";
    }
    if (!CTestSoundServer::Available()) {
        GTEST_SKIP() << "pulseaudio and pactl (packages pulseaudio, pulseaudio-utils) are not "
                        "installed";
    }
    CTempFolder dir("ringtrace-beep-");
    CTestSoundServer server(std::filesystem::path(dir.Path()) / "sound");
    const auto tone = MakeTonePcm(880, 60, CToneBeeper::SAMPLE_RATE);
    const CToneBeeper::CPlayer player = CToneBeeper::SoundServerPlayer();
    EXPECT_FALSE(player(tone, CToneBeeper::SAMPLE_RATE)); // no server yet

    server.Start();
    EXPECT_TRUE(player(tone, CToneBeeper::SAMPLE_RATE));
    std::atomic<int> rung = 0;
    {
        CToneBeeper beeper(CToneBeeper::SoundServerPlayer(), [&rung] { ++rung; });
        beeper.Beep(880, 60);
        beeper.WaitIdle();
        EXPECT_EQ(rung, 0);
        server.Stop();
        beeper.Beep(880, 60);
        beeper.WaitIdle();
        EXPECT_EQ(rung, 1);
    }
}
