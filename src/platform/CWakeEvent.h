// An event that one thread sets and another waits for, alongside other things (see
// CBlockedStopSignals): set by a producer after it queued work, reset by the consumer before
// it takes the work, so that nothing queued in between is missed.
#pragma once

#include <cstdint>

class CWakeEvent {
public:
    // Error() tells whether the system could make the event.
    CWakeEvent();
    ~CWakeEvent();
    CWakeEvent(const CWakeEvent&) = delete;
    CWakeEvent& operator=(const CWakeEvent&) = delete;

    // 0, or the error number of the failure to make the event (it is then never set).
    int Error() const { return m_error; }

    // Sets the event; from any thread, never blocks.
    void Set() const;
    // Clears the event, however often it was set.
    void Reset() const;

    // The system's handle of the event, for the waits of the same backend.
    std::intptr_t NativeHandle() const { return m_handle; }

private:
    std::intptr_t m_handle = -1;
    int m_error = 0;
};
