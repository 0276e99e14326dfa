/*
 * Makes short tones and plays them on a thread of their own, so that the caller of Beep does not
 * wait. Beep queues a request; Run takes them one at a time, has MakeTonePcm compute the samples,
 * hands these to the player and rings the bell if the player reports failure. The queue, the flags
 * and the bell are shared under m_lock, with m_wake telling the worker of new work and m_idle
 * telling WaitIdle that a tone is done.
 */
#include "platform/BeepTone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#ifdef RINGTRACE_HAVE_PULSE
#include "platform/CPulseSimpleLibrary.h"
#endif

namespace {

constexpr double kAmplitude = 0.3 * 32767; // loud enough to hear, far from clipping
constexpr unsigned kFadeMs = 2;

} // namespace

std::vector<std::int16_t> MakeTonePcm(unsigned frequencyHz, unsigned durationMs,
                                      unsigned sampleRate) {
    const std::size_t count = static_cast<std::size_t>(sampleRate) * durationMs / 1000;
    std::vector<std::int16_t> pcm(count, 0);
    // A tone at half the sample rate or above cannot be represented in samples, so it becomes
    // silence of the same length. 2ull keeps the doubling from wrapping.
    if (frequencyHz == 0 || 2ull * frequencyHz >= sampleRate || count == 0) {
        return pcm;
    }
    // Ramps at both ends avoid a click; at 44100 samples a second each takes 88. Half the count is
    // the limit, so they do not overlap in a very short tone. With a fade of 0 neither division
    // below is reached.
    const std::size_t fade =
        std::min(count / 2, static_cast<std::size_t>(sampleRate) * kFadeMs / 1000);
    const double step = 2 * std::numbers::pi * frequencyHz / sampleRate;
    for (std::size_t i = 0; i < count; ++i) {
        double gain = 1.0;
        if (i < fade) {
            gain = static_cast<double>(i) / static_cast<double>(fade);
        } else if (count - 1 - i < fade) {
            gain = static_cast<double>(count - 1 - i) / static_cast<double>(fade);
        }
        pcm[i] = static_cast<std::int16_t>(
            std::lround(kAmplitude * gain * std::sin(step * static_cast<double>(i))));
    }
    return pcm;
}

// The thread may enter Run before this constructor returns, so the members Run uses must be
// declared ahead of m_thread.
CToneBeeper::CToneBeeper(CPlayer player, CBell bell)
    : m_player(std::move(player)), m_bell(std::move(bell)), m_thread([this] { Run(); }) {}

CToneBeeper::~CToneBeeper() {
    {
        std::lock_guard lock(m_lock);
        // Set under the lock, so the worker cannot miss it between testing its condition and
        // falling asleep. Waiting tones are dropped, but join still waits for the one being
        // played.
        m_bStop = true;
        m_pending.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

void CToneBeeper::Beep(unsigned frequencyHz, unsigned durationMs) {
    {
        std::lock_guard lock(m_lock);
        // When the queue is full the new request is dropped without a word, so the sounds do not
        // trail far behind the actions.
        if (m_pending.size() >= MAX_PENDING) {
            return;
        }
        m_pending.emplace_back(frequencyHz, std::min(durationMs, MAX_DURATION_MS));
    }
    m_wake.notify_one();
}

void CToneBeeper::SetBell(CBell bell) {
    std::lock_guard lock(m_lock);
    m_bell = std::move(bell);
}

void CToneBeeper::WaitIdle() {
    std::unique_lock lock(m_lock);
    // An empty queue is not enough, as a tone leaves it before it is played; m_bBusy covers that
    // time.
    m_idle.wait(lock, [this] { return m_bStop || (m_pending.empty() && !m_bBusy); });
}

void CToneBeeper::Run() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_bStop || !m_pending.empty(); });
        if (m_bStop) {
            break;
        }
        const auto [frequency, duration] = m_pending.front();
        m_pending.pop_front();
        // Set under the same lock as the pop, so WaitIdle cannot see an empty queue and an idle
        // worker in between.
        m_bBusy = true;
        const CPlayer player = m_player;
        CBell bell = m_bell;
        // Played without the lock, so Beep and SetBell stay quick meanwhile. The copies made above
        // keep a bell replaced during the tone from being changed under this thread.
        lock.unlock();
        const bool heard =
            player && player(MakeTonePcm(frequency, duration, SAMPLE_RATE), SAMPLE_RATE);
        if (!heard && bell) {
            bell();
        }
        lock.lock();
        m_bBusy = false;
        m_idle.notify_all();
    }
    m_idle.notify_all();
}

bool CToneBeeper::HasSoundServer() {
#ifdef RINGTRACE_HAVE_PULSE
    // Tells how the program was built, not whether a sound server is running.
    return true;
#else
    return false;
#endif
}

CToneBeeper::CPlayer CToneBeeper::SoundServerPlayer() {
    return [](const std::vector<std::int16_t>& pcm, unsigned rate) {
#ifdef RINGTRACE_HAVE_PULSE
        // Opened for each tone: after the first the system only counts one more open.
        const CPulseSimpleLibrary pulse;
        if (!pulse.Usable()) {
            return false; // the bell rings instead
        }
        pa_sample_spec format{};
        format.format = PA_SAMPLE_S16NE;
        format.rate = rate;
        format.channels = 1;
        int error = 0;
        pa_simple* stream = pulse.pa_simple_new(nullptr, "Ringtrace", PA_STREAM_PLAYBACK, nullptr,
                                                "beep", &format, nullptr, nullptr, &error);
        if (stream == nullptr) {
            return false;
        }
        // drain waits until the server has played the whole tone, so nothing is cut short.
        const bool played =
            pulse.pa_simple_write(stream, pcm.data(), pcm.size() * sizeof(pcm[0]), &error) == 0 &&
            pulse.pa_simple_drain(stream, &error) == 0;
        // Reached after a failed write or drain too, so the stream is freed on both ways out.
        pulse.pa_simple_free(stream);
        return played;
#else
        (void)pcm;
        (void)rate;
        return false;
#endif
    };
}
