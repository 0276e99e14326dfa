#include "platform/CStopSignalPipe.h"

#include "platform/win32/ConsoleStopEvents.h"
#include "platform/win32/WideText.h"

#include <chrono>

// The console control handler queues the requests and sets this object's event, which an
// event loop can wait for (ReadHandle). No system call is cut short on Windows: a sleep waits
// on the event instead, and calls under way go on.

struct CStopSignalPipe::CPrevious {};

CStopSignalPipe::CStopSignalPipe(ECalls) {
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        return;
    }
    if (!WatchStopRequests(event)) {
        ::CloseHandle(event);
        return;
    }
    m_read = reinterpret_cast<std::intptr_t>(event);
}

CStopSignalPipe::~CStopSignalPipe() {
    if (m_read < 0) {
        return;
    }
    UnwatchStopRequests(IntToHandle(m_read));
    ::CloseHandle(IntToHandle(m_read));
}

std::vector<int> CStopSignalPipe::Take() {
    if (m_read < 0) {
        return {};
    }
    ::ResetEvent(IntToHandle(m_read));
    std::vector<int> signals = TakeStopRequests();
    if (!signals.empty()) {
        m_requested = true;
    }
    return signals;
}

bool CStopSignalPipe::Requested() {
    if (!m_requested) {
        Take();
        m_requested = m_requested || StopRequested();
    }
    return m_requested;
}

bool CStopSignalPipe::SleepUntil(std::chrono::steady_clock::time_point at) {
    using namespace std::chrono;
    for (;;) {
        if (Requested()) {
            return false;
        }
        const auto now = steady_clock::now();
        if (now >= at) {
            return true;
        }
        // Rounded up, so that the sleep never ends before the moment.
        const auto left = duration_cast<milliseconds>(at - now + microseconds(999)).count();
        if (m_read < 0) {
            ::Sleep(static_cast<DWORD>(left));
        } else {
            ::WaitForSingleObject(IntToHandle(m_read), static_cast<DWORD>(left));
        }
    }
}
