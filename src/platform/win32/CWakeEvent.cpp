/*
 * Keeps the handle of a Win32 event as an integer, with -1 for none, which Set, Reset and the
 * destructor skip. A failed creation does not throw: it leaves the system's error code in m_error.
 */
#include "platform/CWakeEvent.h"

#include "platform/win32/WideText.h"

// A manual-reset event, not signalled at first: signalled from Set until Reset.

CWakeEvent::CWakeEvent() {
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        m_error = static_cast<int>(::GetLastError());
        return;
    }
    m_handle = reinterpret_cast<std::intptr_t>(event);
}

CWakeEvent::~CWakeEvent() {
    if (m_handle != -1) {
        ::CloseHandle(IntToHandle(m_handle));
    }
}

void CWakeEvent::Set() const {
    if (m_handle != -1) {
        ::SetEvent(IntToHandle(m_handle));
    }
}

void CWakeEvent::Reset() const {
    if (m_handle != -1) {
        ::ResetEvent(IntToHandle(m_handle));
    }
}
