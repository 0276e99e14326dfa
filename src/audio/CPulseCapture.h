// Sound captured live from a PulseAudio source (PipeWire serves the same API): 8 kHz, mono,
// 16-bit, the server resampling and mixing down whatever the source gives. libpulse's own
// thread receives the sound into a buffer; Take hands it out in order, waiting for more.
// A server that is not running is never started for us (no autospawn).
#pragma once

#include "audio/CSoundProblem.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
class CPulseLibrary;

class CPulseCapture {
public:
    // Why a capture does not start: ECONNREFUSED, no sound server; ENOENT, no such source;
    // ENOSYS, libpulse could not be loaded.
    using CProblem = CSoundProblem;

    // Records the source named ("" for the server's default source), or null with problem set.
    static std::unique_ptr<CPulseCapture> Open(const std::string& source, CProblem& problem);
    ~CPulseCapture();
    CPulseCapture(const CPulseCapture&) = delete;
    CPulseCapture& operator=(const CPulseCapture&) = delete;

    enum class ETake { Samples, Interrupted, Lost };
    // Waits until n samples are in and copies them out (Samples), until interrupted() holds
    // (checked at each Wake), or until the source or the server went away (Lost).
    ETake Take(std::int16_t* out, std::size_t n, const std::function<bool()>& interrupted);
    // Makes a waiting Take look at its interrupted() again. Any thread.
    void Wake();

private:
    explicit CPulseCapture(std::shared_ptr<const CPulseLibrary> pulse);
    bool Connect(const std::string& source, CProblem& problem);
    static void ContextState(pa_context* context, void* user);
    static void StreamState(pa_stream* stream, void* user);
    static void StreamRead(pa_stream* stream, std::size_t bytes, void* user);
    void MarkLost();

    std::shared_ptr<const CPulseLibrary> m_pulse; // shared: the stand-in build never has one
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;

    std::mutex m_lock;
    std::condition_variable m_change;
    std::deque<std::int16_t> m_samples; // received, not yet taken
    bool m_lost = false;
};

// True when the sound server runs and has the source named ("": any default source). Looks,
// records nothing.
bool PulseSourceExists(const std::string& source);
