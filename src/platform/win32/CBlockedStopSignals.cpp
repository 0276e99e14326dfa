#include "platform/CBlockedStopSignals.h"

#include "platform/win32/ConsoleStopEvents.h"
#include "platform/win32/WideText.h"

#include <system_error>

// The console control handler sets an event of this object's own; it is waited for together
// with the wake event. A request stays seen once it came.

CBlockedStopSignals::CBlockedStopSignals() {
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        m_error = static_cast<int>(::GetLastError());
        return;
    }
    if (!WatchStopRequests(event)) {
        m_error = static_cast<int>(::GetLastError());
        ::CloseHandle(event);
        return;
    }
    m_handle = reinterpret_cast<std::intptr_t>(event);
}

CBlockedStopSignals::~CBlockedStopSignals() {
    if (m_handle != -1) {
        UnwatchStopRequests(IntToHandle(m_handle));
        ::CloseHandle(IntToHandle(m_handle));
    }
}

CBlockedStopSignals::EWake CBlockedStopSignals::Wait(const CWakeEvent& event) const {
    const HANDLE handles[2] = {IntToHandle(m_handle), IntToHandle(event.NativeHandle())};
    const DWORD which = ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (which == WAIT_OBJECT_0) {
        return EWake::Stop;
    }
    if (which == WAIT_OBJECT_0 + 1) {
        // A stop that came with the event wins.
        return ::WaitForSingleObject(handles[0], 0) == WAIT_OBJECT_0 ? EWake::Stop : EWake::Event;
    }
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category());
}
