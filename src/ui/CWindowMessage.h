// A window message as an event: the number, its two parameters and, for a frame or a call from
// a broker, its own copy. Posting one puts it into the receiving window's event loop, from any
// thread, as PostMessage does; the window's event handler dispatches it by number.
#pragma once

#include "net/CBrokerCall.h"
#include "receiver/CFrameSlot.h"

#include <QEvent>

#include <cstdint>
#include <memory>

class QObject;

// Private and system window messages the windows of the program handle.
inline constexpr unsigned WM_SYSCOMMAND = 0x0112;
inline constexpr unsigned WM_TRAYNOTIFY = 3037;    // the tray icon's notification
inline constexpr unsigned WM_FRAMERECEIVED = 3039; // a frame from the receiver thread
inline constexpr unsigned WM_LINECHANGED = 3040;   // the line lost (wParam 1) or back (0)
inline constexpr unsigned WM_BROKERCALL = 3041;    // a call from a broker feed

class CWindowMessage : public QEvent {
public:
    CWindowMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    // A WM_FRAMERECEIVED message that carries its own copy of the frame; wParam is its address.
    explicit CWindowMessage(const CFrameSlot& frame);
    // A WM_BROKERCALL message that carries its own copy of the call; wParam is its address.
    explicit CWindowMessage(const CBrokerCall& call);
    ~CWindowMessage() override;

    // The event type of every window message.
    static QEvent::Type EventType();

    unsigned m_message;
    std::uintptr_t m_wParam;
    std::intptr_t m_lParam;

private:
    std::unique_ptr<CFrameSlot> m_pFrame;
    std::unique_ptr<CBrokerCall> m_pCall;
};

// Posts the message to target's event loop; safe from any thread.
void PostWindowMessage(QObject* target, unsigned message, std::uintptr_t wParam,
                       std::intptr_t lParam);
