// SIGTERM and SIGINT as events of the event loop, so that the program ends the way its close
// box ends it and nothing written is lost. The handler only writes the signal's number into a
// pipe whose reading end a socket notifier watches. One object at a time; it puts the previous
// handlers back when it is destroyed.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <memory>

class CTerminationSignals : public QObject {
    Q_OBJECT

public:
    CTerminationSignals();
    ~CTerminationSignals() override;
    CTerminationSignals(const CTerminationSignals&) = delete;
    CTerminationSignals& operator=(const CTerminationSignals&) = delete;

signals:
    // One of the signals arrived; emitted on the event loop's thread.
    void Terminate(int signalNumber);

private:
    void OnReadable();

    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_previousTerm {};
    struct sigaction m_previousInt {};
};
