// Whoever a captured call is handed to: the window's list and balloon, the command line's
// printer, a publisher. Called on the thread that drives the capture road, in the order the
// sinks were added.
#pragma once

#include "calls/CCallRec.h"
#include "receiver/CFrameSlot.h"

#include <cstddef>

class CCallSink {
public:
    virtual ~CCallSink() = default;
    // The call is made and about to be stored at index of the record array: the list shows it
    // first, so that it is in view while the log is written.
    virtual void OnCallArriving(const CCallRec& rec, std::size_t index) {
        static_cast<void>(rec);
        static_cast<void>(index);
    }
    // The call is in the record array at index and, when a log is open, appended to it; frame
    // holds the bytes it was made from.
    virtual void OnCallStored(const CCallRec& rec, std::size_t index, const CFrameSlot& frame) {
        static_cast<void>(rec);
        static_cast<void>(index);
        static_cast<void>(frame);
    }
};
