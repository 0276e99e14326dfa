// The requests to stop a program (SIGINT and SIGTERM: Ctrl+C, kill) caught as they come:
// each one's number is queued where an event loop can watch for it (ReadHandle), and a sleep
// or a write under way is cut short so that the program can look (InterruptCalls). One object
// at a time; the previous handling is put back when it is destroyed.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class CStopSignalPipe {
public:
    enum class ECalls {
        Restart,   // a system call under way when a signal comes goes on
        Interrupt, // it ends early (EINTR), so that a stop is seen at once
    };

    explicit CStopSignalPipe(ECalls calls);
    ~CStopSignalPipe();
    CStopSignalPipe(const CStopSignalPipe&) = delete;
    CStopSignalPipe& operator=(const CStopSignalPipe&) = delete;

    // False when the system could not set it up: the signals then keep their default action.
    bool IsValid() const { return m_read >= 0; }

    // Readable while signal numbers wait, for an event loop's watch.
    std::intptr_t ReadHandle() const { return m_read; }

    // The numbers of the signals that came since the last call, in order.
    std::vector<int> Take();

    // True once a stop signal has come.
    bool Requested();

    // Sleeps until the moment on the monotonic clock; false when a stop request ends the
    // sleep (or came before it).
    bool SleepUntil(std::chrono::steady_clock::time_point at);

private:
    std::intptr_t m_read = -1;
    std::intptr_t m_write = -1;
    bool m_requested = false;
    struct CPrevious; // the handling the signals had before
    std::unique_ptr<CPrevious> m_previous;
};
