// The tone player behind Beep: each request becomes a sine tone generated in memory and played
// by a thread of its own through the sound server (PulseAudio's simple API, which PipeWire
// serves too) when the build has it and a server answers; otherwise the display bell rings.
#pragma once

#include "platform/Beep.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Samples of a tone: mono, signed 16 bit, at sampleRate, with short fades at both ends so that
// the speaker does not click. A frequency of 0 or above half the rate gives silence.
std::vector<std::int16_t> MakeTonePcm(unsigned frequencyHz, unsigned durationMs,
                                      unsigned sampleRate);

class CToneBeeper : public CBeeper {
public:
    static constexpr unsigned SAMPLE_RATE = 44100;
    // Requests waiting beyond this many are dropped: a burst of refusals is one sound.
    static constexpr std::size_t MAX_PENDING = 4;
    // Longest tone played; longer requests are cut to it.
    static constexpr unsigned MAX_DURATION_MS = 2000;

    // Plays samples at the given rate and returns when they have been heard; false when no
    // sound could be made. Runs on the player's thread.
    using CPlayer = std::function<bool(const std::vector<std::int16_t>& pcm, unsigned rate)>;
    // Rings the bell; called on the player's thread, so it must be safe from any thread.
    using CBell = std::function<void()>;

    // player: by default the sound server (or nothing, when the build has no audio path).
    explicit CToneBeeper(CPlayer player = SoundServerPlayer(), CBell bell = {});
    ~CToneBeeper() override;
    CToneBeeper(const CToneBeeper&) = delete;
    CToneBeeper& operator=(const CToneBeeper&) = delete;

    void Beep(unsigned frequencyHz, unsigned durationMs) override;

    // Where a tone goes when the player makes no sound.
    void SetBell(CBell bell);

    // Waits until every request so far has been played or rung (tests and shutdown).
    void WaitIdle();

    // The sound-server player of this build; it fails at once when the build has none.
    static CPlayer SoundServerPlayer();
    // True when the build has an audio path.
    static bool HasSoundServer();

private:
    void Run();

    CPlayer m_player;
    CBell m_bell;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::pair<unsigned, unsigned>> m_pending;
    bool m_bBusy = false;
    bool m_bStop = false;
    std::thread m_thread; // last: starts once everything above is ready
};

// The tone player of this process, which Beep uses unless another beeper was set; a front end
// gives it its display bell.
CToneBeeper& ProcessTonePlayer();
