/*
 * Builds the events that stand for window messages and posts them to a QObject. They share one
 * event type and are told apart by m_message. The frame and call forms own a heap copy whose
 * address travels in m_wParam, so it is valid only while the event lives.
 */
#include "ui/CWindowMessage.h"

#include <QCoreApplication>
#include <QObject>

CWindowMessage::CWindowMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
    : QEvent(EventType()), m_message(message), m_wParam(wParam), m_lParam(lParam) {}

CWindowMessage::CWindowMessage(const CFrameSlot& frame) : CWindowMessage(WM_FRAMERECEIVED, 0, 0) {
    m_pFrame = std::make_unique<CFrameSlot>(frame);
    m_wParam = reinterpret_cast<std::uintptr_t>(m_pFrame.get());
}

CWindowMessage::CWindowMessage(const CBrokerCall& call) : CWindowMessage(WM_BROKERCALL, 0, 0) {
    m_pCall = std::make_unique<CBrokerCall>(call);
    m_wParam = reinterpret_cast<std::uintptr_t>(m_pCall.get());
}

CWindowMessage::~CWindowMessage() = default;

QEvent::Type CWindowMessage::EventType() {
    // Each registration yields a new number, so the static keeps the first for the whole run.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PostWindowMessage(QObject* target, unsigned message, std::uintptr_t wParam,
                       std::intptr_t lParam) {
    // postEvent takes ownership, so the event must be on the heap.
    QCoreApplication::postEvent(target, new CWindowMessage(message, wParam, lParam));
}
