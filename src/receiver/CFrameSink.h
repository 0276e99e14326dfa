// Where the receiver thread hands each accepted frame, and says when the line's device went
// away and came back: the window posts these into its event loop, the command line into its
// own. Every call runs on the receiver thread and must return at once.
//
// The slot keeps its bytes until the receiver has posted the frame after it (into the other
// slot); the hunt that follows that post zeroes it. A sink whose reader runs on another thread
// therefore copies the slot here (say, into its event) and hands on the copy's address: then no
// byte is read while the receiver writes it.
#pragma once

#include "receiver/CFrameSlot.h"

class CFrameSink {
public:
    virtual ~CFrameSink() = default;
    virtual void PostFrameReceived(const CFrameSlot* slot) = 0;
    // The open line's device is gone (an adapter pulled, a pty's other end closed); the receiver
    // retries it. Said once per loss; PostLineBack follows when the device is open again. A
    // Close meanwhile ends the loss without PostLineBack.
    virtual void PostLineLost() {}
    virtual void PostLineBack() {}
};
