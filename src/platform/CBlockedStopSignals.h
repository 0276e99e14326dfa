// The requests to stop a console program (SIGINT and SIGTERM: Ctrl+C, kill), held back from
// every thread and waited for together with a wake event. Made in the main thread before any
// other thread exists, so that every thread inherits the hold and none is interrupted; the
// hold stays, as the program ends after the stop.
#pragma once

#include "platform/CWakeEvent.h"

#include <cstdint>

class CBlockedStopSignals {
public:
    enum class EWake { Stop, Event };

    CBlockedStopSignals();
    ~CBlockedStopSignals();
    CBlockedStopSignals(const CBlockedStopSignals&) = delete;
    CBlockedStopSignals& operator=(const CBlockedStopSignals&) = delete;

    // 0, or the error number of the failure to wait for the signals.
    int Error() const { return m_error; }

    // Waits until a stop is requested (that wins when both came) or the event is set; the
    // event is left as it is. Throws std::system_error when the wait fails.
    EWake Wait(const CWakeEvent& event) const;

private:
    std::intptr_t m_handle = -1;
    int m_error = 0;
};
