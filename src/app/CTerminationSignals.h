// SIGTERM and SIGINT as events of the event loop, so that the program ends the way its close
// box ends it and nothing written is lost. The platform's stop-signal pipe catches them; a
// socket notifier watches it. One object at a time; the previous handlers come back when it is
// destroyed.
#pragma once

#include "platform/CStopSignalPipe.h"

#include <QObject>
#include <QSocketNotifier>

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

    CStopSignalPipe m_signals{CStopSignalPipe::ECalls::Restart};
    std::unique_ptr<QSocketNotifier> m_notifier;
};
