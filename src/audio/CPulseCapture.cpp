/*
 * Records from a PulseAudio source on libpulse's own thread and hands the samples to a reader on
 * another. Open loads the library, connects a context through CConnection, takes that context over
 * and starts a record stream; from then on StreamRead fills m_samples and Take empties it. Two
 * locks are at work: the loop's lock guards the libpulse objects, and m_lock guards m_samples and
 * m_lost. Callbacks hold the loop's lock when they take m_lock, so code holding m_lock must not go
 * on to take the loop's. PulseSourceExists uses CConnection alone, for one question.
 */
#include "audio/CPulseCapture.h"

#include "audio/CFskDemodulator.h"
#include "audio/CPulseLibrary.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <pulse/pulseaudio.h>

namespace {

constexpr const char* kClientName = "Ringtrace";
// The server sends the sound in pieces of 20 ms: a byte's stamp comes from the sample count, so
// only the delay, never the timing, depends on it.
constexpr std::uint32_t kFragmentBytes = CFskDemodulator::kSampleRate / 50 * sizeof(std::int16_t);
// Sound not taken within a minute is dropped, oldest first (a reader that stopped reading).
constexpr std::size_t kMostBuffered = 60 * CFskDemodulator::kSampleRate;

// The sound server's main loop and a context connected to it, for the time of a look-up.
class CConnection {
public:
    // When the loop cannot be made, m_context stays null as well, so Connect needs to test only
    // the context.
    explicit CConnection(const CPulseLibrary& pulse)
        : m_pulse(pulse), m_loop(m_pulse.pa_threaded_mainloop_new()) {
        if (m_loop != nullptr) {
            m_context =
                m_pulse.pa_context_new(m_pulse.pa_threaded_mainloop_get_api(m_loop), kClientName);
        }
    }
    // Stopping the loop ends its thread, so the context can then be taken down without the lock.
    // The loop goes last because the context uses its API. Must not run with the loop's lock held.
    ~CConnection() {
        if (m_started) {
            m_pulse.pa_threaded_mainloop_stop(m_loop);
        }
        if (m_context != nullptr) {
            m_pulse.pa_context_disconnect(m_context);
            m_pulse.pa_context_unref(m_context);
        }
        if (m_loop != nullptr) {
            m_pulse.pa_threaded_mainloop_free(m_loop);
        }
    }
    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;

    // Connects and waits until the context is ready; false when it failed (problem says why).
    bool Connect(pa_context_notify_cb_t state, void* user, CPulseCapture::CProblem& problem) {
        if (m_context == nullptr) {
            problem = {ENOMEM, "cannot start a sound client"};
            return false;
        }
        // Set before connecting, so that no state change goes unreported. The callback given must
        // signal the loop, or the wait below would not wake.
        m_pulse.pa_context_set_state_callback(m_context, state, user);
        if (m_pulse.pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            m_pulse.pa_threaded_mainloop_start(m_loop) < 0) {
            problem = NoServer();
            return false;
        }
        m_started = true;
        // Callbacks run with this lock held, and the wait gives it up only while sleeping, so a
        // state change cannot slip in between the test of the state and the wait.
        m_pulse.pa_threaded_mainloop_lock(m_loop);
        for (;;) {
            const pa_context_state_t now = m_pulse.pa_context_get_state(m_context);
            if (now == PA_CONTEXT_READY) {
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(now)) {
                m_pulse.pa_threaded_mainloop_unlock(m_loop);
                problem = NoServer();
                return false;
            }
            m_pulse.pa_threaded_mainloop_wait(m_loop);
        }
        m_pulse.pa_threaded_mainloop_unlock(m_loop);
        return true;
    }

    // Waits (with the loop locked) until op is done, then releases it.
    void Finish(pa_operation* op) {
        // The request could not be made; no callback will come, and the caller's result keeps its
        // starting value.
        if (op == nullptr) {
            return;
        }
        // The state is tested again after each wake, as the context's state callback signals the
        // same loop. An operation cancelled because the connection died is no longer running
        // either, so this ends then too.
        while (m_pulse.pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
            m_pulse.pa_threaded_mainloop_wait(m_loop);
        }
        m_pulse.pa_operation_unref(op);
    }

    CPulseCapture::CProblem NoServer() const {
        return {ECONNREFUSED, std::string("no sound server (") +
                                  m_pulse.pa_strerror(m_pulse.pa_context_errno(m_context)) + ")"};
    }

    pa_threaded_mainloop* Loop() const { return m_loop; }
    pa_context* Context() const { return m_context; }
    // Hands the loop and the context over to their new owner.
    void Release() {
        // With these cleared, each test in the destructor fails and it leaves the loop and the
        // context alone.
        m_loop = nullptr;
        m_context = nullptr;
        m_started = false;
    }

    // A state callback that only wakes the loop's waiter; user is the connection.
    static void SignalLoop(pa_context*, void* user) {
        const auto* self = static_cast<const CConnection*>(user);
        self->m_pulse.pa_threaded_mainloop_signal(self->m_loop, 0);
    }

private:
    const CPulseLibrary& m_pulse;
    pa_threaded_mainloop* m_loop;
    pa_context* m_context = nullptr;
    bool m_started = false;
};

std::string SourceText(const std::string& source) {
    return source.empty() ? "the default sound source" : "the sound source '" + source + "'";
}

} // namespace

CPulseCapture::CPulseCapture(std::shared_ptr<const CPulseLibrary> pulse)
    : m_pulse(std::move(pulse)) {}

std::unique_ptr<CPulseCapture> CPulseCapture::Open(const std::string& source, CProblem& problem) {
    auto pulse = std::make_shared<const CPulseLibrary>();
    if (!pulse->Usable()) {
        problem = SoundLibraryProblem(*pulse);
        return nullptr;
    }
    auto capture = std::unique_ptr<CPulseCapture>(new CPulseCapture(std::move(pulse)));
    if (!capture->Connect(source, problem)) {
        return nullptr;
    }
    return capture;
}

bool CPulseCapture::Connect(const std::string& source, CProblem& problem) {
    CConnection connection(*m_pulse);
    m_loop = connection.Loop(); // the state callback signals it from the start
    if (!connection.Connect(&CPulseCapture::ContextState, this, problem)) {
        // The connection still owns the loop and frees it on return; null here keeps the capture's
        // destructor from freeing it again.
        m_loop = nullptr;
        return false;
    }
    m_context = connection.Context();
    connection.Release(); // from here the destructor tears it down

    // The loop's thread is running by now, so the stream must be made and connected under its
    // lock.
    m_pulse->pa_threaded_mainloop_lock(m_loop);
    // Native byte order lets StreamRead use the bytes as 16-bit samples directly.
    const pa_sample_spec format{PA_SAMPLE_S16NE, CFskDemodulator::kSampleRate, 1};
    m_stream = m_pulse->pa_stream_new(m_context, "caller-ID line", &format, nullptr);
    if (m_stream == nullptr) {
        m_pulse->pa_threaded_mainloop_unlock(m_loop);
        problem = {EIO, "cannot record from " + SourceText(source) + " (" +
                            m_pulse->pa_strerror(m_pulse->pa_context_errno(m_context)) + ")"};
        // The loop and context now belong to the capture, so its destructor tears them down when
        // Open drops it.
        return false;
    }
    // Both callbacks are in place before the stream connects: StreamState is what wakes the wait
    // below.
    m_pulse->pa_stream_set_state_callback(m_stream, &CPulseCapture::StreamState, this);
    m_pulse->pa_stream_set_read_callback(m_stream, &CPulseCapture::StreamRead, this);
    pa_buffer_attr attr{};
    // All ones asks the server for the longest buffer it allows.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // 8000 / 50 samples of 2 bytes: 320 bytes for each 20 ms. PA_STREAM_ADJUST_LATENCY below has
    // the server fit the source's latency to this.
    attr.fragsize = kFragmentBytes;
    // A named source is the line itself: when it goes, the line is lost (not moved elsewhere).
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                      (source.empty() ? 0 : PA_STREAM_DONT_MOVE));
    int failed = m_pulse->pa_stream_connect_record(
        m_stream, source.empty() ? nullptr : source.c_str(), &attr, flags);
    while (failed == 0) {
        const pa_stream_state_t now = m_pulse->pa_stream_get_state(m_stream);
        if (now == PA_STREAM_READY) {
            break;
        }
        if (!PA_STREAM_IS_GOOD(now)) {
            // A stream that fails while connecting takes the same way out as a connect call that
            // was refused.
            failed = -1;
            break;
        }
        m_pulse->pa_threaded_mainloop_wait(m_loop);
    }
    if (failed != 0) {
        // Read before unlocking, while the loop's thread cannot change it.
        const int error = m_pulse->pa_context_errno(m_context);
        m_pulse->pa_threaded_mainloop_unlock(m_loop);
        problem = error == PA_ERR_NOENTITY
                      ? CProblem{ENOENT, "no sound source '" + source + "' on the sound server"}
                      : CProblem{EIO, "cannot record from " + SourceText(source) + " (" +
                                          m_pulse->pa_strerror(error) + ")"};
        return false;
    }
    m_pulse->pa_threaded_mainloop_unlock(m_loop);
    return true;
}

// A null loop means that no connection was ever taken over, so there is nothing to release.
// Otherwise the order matters: the thread stops first, then the stream, the context and the loop
// go, each before what it depends on. No Take may still be waiting, as the buffer and its lock go
// too.
CPulseCapture::~CPulseCapture() {
    if (m_loop == nullptr) {
        return;
    }
    m_pulse->pa_threaded_mainloop_stop(m_loop);
    if (m_stream != nullptr) {
        // Disconnecting is itself a state change; with the callbacks cleared it does not call back
        // into an object being destroyed.
        m_pulse->pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        m_pulse->pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        m_pulse->pa_stream_disconnect(m_stream);
        m_pulse->pa_stream_unref(m_stream);
    }
    m_pulse->pa_context_set_state_callback(m_context, nullptr, nullptr);
    m_pulse->pa_context_disconnect(m_context);
    m_pulse->pa_context_unref(m_context);
    m_pulse->pa_threaded_mainloop_free(m_loop);
}

// Sets the flag under m_lock, so that a Take between testing its condition and falling asleep
// cannot miss the change. Nothing sets it back: a lost capture stays lost.
void CPulseCapture::MarkLost() {
    {
        std::lock_guard lock(m_lock);
        m_lost = true;
    }
    m_change.notify_all();
}

// Runs on the loop's thread and serves two waiters: the signal wakes Connect, which then reads the
// new state, and MarkLost wakes a reader in Take when the server goes away later.
void CPulseCapture::ContextState(pa_context* context, void* user) {
    auto* self = static_cast<CPulseCapture*>(user);
    if (!PA_CONTEXT_IS_GOOD(self->m_pulse->pa_context_get_state(context))) {
        self->MarkLost();
    }
    self->m_pulse->pa_threaded_mainloop_signal(self->m_loop, 0);
}

// Works as ContextState does, for the stream: a named source that disappears ends up here while
// the server is still running.
void CPulseCapture::StreamState(pa_stream* stream, void* user) {
    auto* self = static_cast<CPulseCapture*>(user);
    if (!PA_STREAM_IS_GOOD(self->m_pulse->pa_stream_get_state(stream))) {
        self->MarkLost();
    }
    self->m_pulse->pa_threaded_mainloop_signal(self->m_loop, 0);
}

void CPulseCapture::StreamRead(pa_stream* stream, std::size_t, void* user) {
    auto* self = static_cast<CPulseCapture*>(user);
    const void* data = nullptr;
    std::size_t bytes = 0;
    // One call may find several fragments waiting, so it reads until none is left. No bytes means
    // an empty buffer; null data with a byte count means a hole in the sound, which is filled with
    // zeros so that the sample count keeps time.
    while (self->m_pulse->pa_stream_readable_size(stream) > 0 &&
           self->m_pulse->pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
        {
            std::lock_guard lock(self->m_lock);
            const std::size_t n = bytes / sizeof(std::int16_t);
            if (data == nullptr) {
                self->m_samples.insert(self->m_samples.end(), n, 0); // a hole: quiet
            } else {
                const auto* pcm = static_cast<const std::int16_t*>(data);
                self->m_samples.insert(self->m_samples.end(), pcm, pcm + n);
            }
            // The limit is 480000 samples (60 × 8000), tested after each fragment and before
            // m_lock is let go, so Take never sees more than that.
            if (self->m_samples.size() > kMostBuffered) {
                self->m_samples.erase(
                    self->m_samples.begin(),
                    self->m_samples.begin() +
                        static_cast<std::ptrdiff_t>(self->m_samples.size() - kMostBuffered));
            }
        }
        // Holes must be dropped like sound: until then, peek returns the same fragment again.
        self->m_pulse->pa_stream_drop(stream);
        self->m_change.notify_all();
    }
}

// n must not exceed 480000, the most the buffer holds; a larger request could end only as Lost or
// Interrupted. interrupted() is called with m_lock held, so it must not call Take or Wake on this
// capture.
CPulseCapture::ETake CPulseCapture::Take(std::int16_t* out, std::size_t n,
                                         const std::function<bool()>& interrupted) {
    std::unique_lock lock(m_lock);
    m_change.wait(lock, [&] { return m_samples.size() >= n || m_lost || interrupted(); });
    // Samples come before the loss: with 500 buffered and n = 160, three more calls succeed, and
    // the fourth returns Lost with 20 left over.
    if (m_samples.size() >= n) {
        std::copy_n(m_samples.begin(), n, out);
        m_samples.erase(m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(n));
        return ETake::Samples;
    }
    return m_lost ? ETake::Lost : ETake::Interrupted;
}

// The caller changes what interrupted() looks at without holding m_lock. Passing through the lock
// means that a Take has either not tested yet or is already asleep, so the notification is not
// missed.
void CPulseCapture::Wake() {
    { std::lock_guard lock(m_lock); }
    m_change.notify_all();
}

// Makes a connection of its own and closes it on return. The library is declared before the
// connection, so it outlives the connection's destructor, which still calls into it. A library or
// server that is not there counts as no source.
bool PulseSourceExists(const std::string& source) {
    const CPulseLibrary pulse;
    if (!pulse.Usable()) {
        return false;
    }
    CConnection connection(pulse);
    CPulseCapture::CProblem problem;
    if (!connection.Connect(&CConnection::SignalLoop, &connection, problem)) {
        return false;
    }
    // Passed to the callbacks by address. Finish returns only when the operation is no longer
    // running, so they do not use it after this function has ended.
    struct CFound {
        const CPulseLibrary& pulse;
        pa_threaded_mainloop* loop;
        bool found = false;
    } found{pulse, connection.Loop()};
    pulse.pa_threaded_mainloop_lock(connection.Loop());
    if (source.empty()) {
        connection.Finish(pulse.pa_context_get_server_info(
            connection.Context(),
            [](pa_context*, const pa_server_info* info, void* user) {
                auto* f = static_cast<CFound*>(user);
                f->found = info != nullptr && info->default_source_name != nullptr &&
                           *info->default_source_name != '\0';
                f->pulse.pa_threaded_mainloop_signal(f->loop, 0);
            },
            &found));
    } else {
        connection.Finish(pulse.pa_context_get_source_info_by_name(
            connection.Context(), source.c_str(),
            [](pa_context*, const pa_source_info* info, int, void* user) {
                auto* f = static_cast<CFound*>(user);
                // libpulse calls this once for the source and again with null info to close the
                // list; the "or" keeps that last call from wiping out the find. For an unknown
                // name info is null throughout, and found stays false.
                f->found = f->found || info != nullptr;
                f->pulse.pa_threaded_mainloop_signal(f->loop, 0);
            },
            &found));
    }
    pulse.pa_threaded_mainloop_unlock(connection.Loop());
    return found.found;
}
