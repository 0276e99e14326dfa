// The beep: the tone's samples, the player's thread that never holds up the caller, the bell
// when no sound can be made, and the default beeper that tests replace.
#include "platform/Beep.h"
#include "platform/BeepTone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// Sign changes of the samples: twice the frequency times the duration for a clean tone.
int SignChanges(const std::vector<std::int16_t>& pcm) {
    int changes = 0;
    for (std::size_t i = 1; i < pcm.size(); ++i) {
        if ((pcm[i - 1] < 0) != (pcm[i] < 0)) {
            ++changes;
        }
    }
    return changes;
}

} // namespace

TEST(MakeTonePcm, HasTheAskedFrequencyAndLengthWithQuietEnds) {
    struct Case {
        unsigned frequency, ms;
    };
    for (const Case c : {Case{3300, 20}, Case{7700, 20}, Case{440, 300}}) {
        const auto pcm = MakeTonePcm(c.frequency, c.ms, 44100);
        ASSERT_EQ(pcm.size(), 44100u * c.ms / 1000) << c.frequency;
        const double expected = 2.0 * c.frequency * c.ms / 1000.0;
        EXPECT_NEAR(SignChanges(pcm), expected, expected * 0.05 + 2) << c.frequency;
        EXPECT_EQ(pcm.front(), 0);
        EXPECT_LE(std::abs(pcm.back()), 1);
        const auto peak = *std::max_element(pcm.begin(), pcm.end());
        EXPECT_GT(peak, 5000);
        EXPECT_LT(peak, 32767);
    }
}

TEST(MakeTonePcm, FrequencyTheRateCannotCarryIsSilence) {
    for (const unsigned frequency : {0u, 22050u, 30000u}) {
        const auto pcm = MakeTonePcm(frequency, 20, 44100);
        EXPECT_EQ(pcm.size(), 882u);
        EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](std::int16_t s) { return s == 0; }));
    }
    EXPECT_TRUE(MakeTonePcm(1000, 0, 44100).empty());
}

class CBlockingPlayer {
public:
    // Plays nothing until released; says it made no sound when told so.
    bool Play(const std::vector<std::int16_t>& pcm, unsigned rate) {
        std::unique_lock lock(m_lock);
        m_lengths.push_back(pcm.size());
        m_rate = rate;
        m_wake.wait(lock, [this] { return m_bReleased; });
        return m_bHeard;
    }
    void Release() {
        {
            std::lock_guard lock(m_lock);
            m_bReleased = true;
        }
        m_wake.notify_all();
    }
    std::vector<std::size_t> Lengths() {
        std::lock_guard lock(m_lock);
        return m_lengths;
    }

    bool m_bHeard = true;
    unsigned m_rate = 0;

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_bReleased = false;
    std::vector<std::size_t> m_lengths;
};

TEST(CToneBeeper, CallerNeverWaitsAndABurstIsCut) {
    CBlockingPlayer player;
    std::atomic<int> bells{0};
    CToneBeeper beeper([&player](const auto& pcm, unsigned rate) { return player.Play(pcm, rate); },
                       [&bells] { ++bells; });
    // the player is stuck in the first tone; every further request returns at once
    for (int i = 0; i < 20; ++i) {
        beeper.Beep(3300, 20);
    }
    player.Release();
    beeper.WaitIdle();
    const auto lengths = player.Lengths();
    EXPECT_GE(lengths.size(), 1u);
    EXPECT_LE(lengths.size(), 1 + CToneBeeper::MAX_PENDING);
    EXPECT_EQ(lengths.front(), 882u);
    EXPECT_EQ(player.m_rate, CToneBeeper::SAMPLE_RATE);
    EXPECT_EQ(bells.load(), 0);
}

TEST(CToneBeeper, BellRingsWhenNoSoundCouldBeMade) {
    CBlockingPlayer player;
    player.m_bHeard = false;
    player.Release();
    std::atomic<int> bells{0};
    CToneBeeper beeper([&player](const auto& pcm, unsigned rate) { return player.Play(pcm, rate); },
                       [&bells] { ++bells; });
    beeper.Beep(7700, 20);
    beeper.WaitIdle();
    EXPECT_EQ(bells.load(), 1);

    // a build without an audio path rings the bell for every tone
    CToneBeeper silent(CToneBeeper::CPlayer{}, [&bells] { ++bells; });
    silent.Beep(3300, 20);
    silent.WaitIdle();
    EXPECT_EQ(bells.load(), 2);
}

TEST(CToneBeeper, LongRequestsAreCut) {
    CBlockingPlayer player;
    player.Release();
    CToneBeeper beeper(
        [&player](const auto& pcm, unsigned rate) { return player.Play(pcm, rate); });
    beeper.Beep(440, 60000);
    beeper.WaitIdle();
    ASSERT_EQ(player.Lengths().size(), 1u);
    EXPECT_EQ(player.Lengths()[0], 44100u * CToneBeeper::MAX_DURATION_MS / 1000);
}

TEST(Beep, GoesToTheDefaultBeeper) {
    CRecordingBeeper recorder;
    CBeeper::SetDefault(&recorder);
    Beep(3300, 20);
    Beep(7700, 20);
    CBeeper::SetDefault(nullptr);
    EXPECT_EQ(recorder.m_beeps,
              (std::vector<std::pair<unsigned, unsigned>>{{3300, 20}, {7700, 20}}));
    EXPECT_EQ(&CBeeper::Default(), &ProcessTonePlayer());
}
