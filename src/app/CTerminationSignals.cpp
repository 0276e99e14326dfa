#include "app/CTerminationSignals.h"

CTerminationSignals::CTerminationSignals() {
    if (!m_signals.IsValid()) {
        return; // the signals keep their default action
    }
    m_notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(m_signals.ReadHandle()),
                                                   QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &CTerminationSignals::OnReadable);
}

CTerminationSignals::~CTerminationSignals() = default; // the notifier goes before the pipe

void CTerminationSignals::OnReadable() {
    for (const int number : m_signals.Take()) {
        emit Terminate(number);
    }
}
