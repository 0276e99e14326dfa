// The receiver over a pseudo-terminal:
//   BM_FrameHandOver  time from the last byte of a burst to the frame's hand-over to the sink
//                     (the line's own rule makes it at least 126 ms; goal: median <= 131 ms);
//   BM_SilentPort     CPU and wake-ups of the receiver while it waits on an open, silent port
//                     (goal: none).
#include "platform/CProfile.h"
#include "receiver/CComReceiver.h"
#include "receiver/CPtyLine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The benchmark's side of the hand-over: PostFrameReceived stores the time and count under m_lock,
// and WaitFor sleeps on m_changed until the count is high enough.
class CTimingSink final : public CFrameSink {
public:
    void PostFrameReceived(const CFrameSlot*) override {
        // Read before the lock is taken, so that a wait for the mutex does not count as latency.
        const auto now = Clock::now();
        std::lock_guard lock(m_lock);
        m_at = now;
        ++m_frames;
        m_changed.notify_all();
    }
    // Waits for the frame after the n-th; its time, or nothing after the time-out.
    bool WaitFor(int n, Clock::time_point& at) {
        std::unique_lock lock(m_lock);
        // The test is on the running count, so a frame that came before this call is not missed:
        // the wait then ends at once. On a time-out the caller's time is left untouched.
        if (!m_changed.wait_for(lock, 5s, [&] { return m_frames >= n; })) {
            return false;
        }
        // The time of the latest frame, which is the n-th one as long as the caller waits for each
        // frame before it sends the next burst.
        at = m_at;
        return true;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    Clock::time_point m_at;
    int m_frames = 0;
};

// The value at the nearest rank, with p from 0 to 1; v must not be empty. It is taken by value
// because it is sorted here. For 30 values, p = 0.95 gives 0.95 * 29 + 0.5 = 28.05, so index 28,
// the second largest.
double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[i];
}

void BM_FrameHandOver(benchmark::State& state) {
    CPtyLine line;
    CMemoryProfile profile;
    // Declared before the receiver and so destroyed after it: the receiver keeps a pointer to the
    // sink.
    CTimingSink sink;
    CComReceiver receiver(profile);
    receiver.SetNotifyWnd(&sink);
    if (!receiver.OpenDevice(line.SlavePath())) {
        state.SkipWithError("cannot open the pty");
        return;
    }
    const std::vector<std::uint8_t> message = NumberMessage("84951234567");
    std::vector<double> latencies;
    int frames = 0;
    for (auto _ : state) {
        line.Play(Seizure(30));
        line.Quiet(150ms);
        line.Play(message);
        const auto last = line.LastWrite();
        Clock::time_point at;
        if (!sink.WaitFor(++frames, at)) {
            state.SkipWithError("no frame");
            return;
        }
        // Only this span is reported as the iteration's time, so playing the burst and the pauses
        // around it do not count.
        const double seconds = std::chrono::duration<double>(at - last).count();
        state.SetIterationTime(seconds);
        latencies.push_back(seconds * 1e3);
        line.Quiet(50ms);
    }
    state.counters["median_ms"] = Percentile(latencies, 0.5);
    state.counters["p95_ms"] = Percentile(latencies, 0.95);
    state.counters["max_ms"] = Percentile(latencies, 1.0);
}
BENCHMARK(BM_FrameHandOver)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// Context switches of every thread of the process but the calling one.
long long OtherThreadsSwitches() {
    // The calling thread is left out because its own sleep and its reads of /proc cause switches
    // too.
    const std::string self = std::to_string(::gettid());
    long long total = 0;
    DIR* dir = ::opendir("/proc/self/task");
    if (dir == nullptr) {
        return 0;
    }
    while (const dirent* e = ::readdir(dir)) {
        const std::string tid = e->d_name;
        if (tid == "." || tid == ".." || tid == self) {
            continue;
        }
        std::ifstream status("/proc/self/task/" + tid + "/status");
        std::string key;
        long long value = 0;
        // Reads word by word until a key matches, then takes the number after it. If a thread has
        // ended since it was listed, its file does not open and it adds nothing.
        while (status >> key) {
            if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
                status >> value;
                total += value;
            }
        }
    }
    ::closedir(dir);
    return total;
}

// CPU time of all threads together, the calling one included, unlike the switch count.
double ProcessCpuSeconds() {
    std::timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_SilentPort(benchmark::State& state) {
    CPtyLine line;
    CMemoryProfile profile;
    CComReceiver receiver(profile);
    if (!receiver.OpenDevice(line.SlavePath())) {
        state.SkipWithError("cannot open the pty");
        return;
    }
    std::this_thread::sleep_for(100ms); // the thread is in its hunt read now
    double cpu = 0;
    long long switches = 0;
    double seconds = 0;
    for (auto _ : state) {
        const double cpu0 = ProcessCpuSeconds();
        const long long switches0 = OtherThreadsSwitches();
        std::this_thread::sleep_for(2s);
        switches += OtherThreadsSwitches() - switches0;
        cpu += ProcessCpuSeconds() - cpu0;
        seconds += 2;
        state.SetIterationTime(2);
    }
    // Averages over all the intervals: with three of 2 s, 0.006 s of CPU gives 0.1 percent and 12
    // switches give 2 per second.
    state.counters["cpu_percent"] = 100 * cpu / seconds;
    state.counters["wakeups_per_s"] = static_cast<double>(switches) / seconds;
}
BENCHMARK(BM_SilentPort)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
