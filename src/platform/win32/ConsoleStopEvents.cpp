/*
 * Turns console control events into queued signal numbers. Windows calls the handler on a thread
 * of its own, so g_lock guards the queue and the watcher list.
 */
#include "platform/win32/ConsoleStopEvents.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <mutex>
#include <utility>

namespace {

std::mutex g_lock;
std::vector<HANDLE> g_events;
std::vector<int> g_pending;
// Stays true after TakeStopRequests has emptied the queue.
std::atomic<bool> g_requested{false};
bool g_installed = false;

BOOL WINAPI OnConsoleControl(DWORD type) {
    const int number = type == CTRL_C_EVENT ? SIGINT : SIGTERM;
    std::lock_guard lock(g_lock);
    g_pending.push_back(number);
    g_requested = true;
    for (const HANDLE event : g_events) {
        ::SetEvent(event);
    }
    return TRUE; // handled: the program ends by itself, as after SIGINT or SIGTERM
}

} // namespace

bool WatchStopRequests(HANDLE event) {
    std::lock_guard lock(g_lock);
    if (!g_installed) {
        if (::SetConsoleCtrlHandler(OnConsoleControl, TRUE) == 0) {
            return false;
        }
        g_installed = true;
    }
    g_events.push_back(event);
    // A request still queued from before this watcher came would otherwise not wake it.
    if (!g_pending.empty()) {
        ::SetEvent(event);
    }
    return true;
}

// The handler sets events under the same lock, so it no longer touches this one once the call
// returns.
void UnwatchStopRequests(HANDLE event) {
    std::lock_guard lock(g_lock);
    g_events.erase(std::remove(g_events.begin(), g_events.end(), event), g_events.end());
}

std::vector<int> TakeStopRequests() {
    std::lock_guard lock(g_lock);
    return std::exchange(g_pending, {});
}

bool StopRequested() {
    return g_requested.load();
}
