// The road of one call from the line to the user, the same for every front end and every
// source of frames: the frame becomes a call record (MakeCallRecord), the sinks see it
// arriving, it joins the record array, it is appended to the call log when one is open (a
// failure is shown in the message box; the call stays in the array), and the sinks are told
// it is stored. The owner drives it on its own thread, one frame at a time, after taking the
// frame over from the receiver thread.
#pragma once

#include "calls/CCallRecArray.h"
#include "capture/CCallSink.h"
#include "platform/CClock.h"
#include "platform/CFile.h"
#include "platform/CMessageBox.h"
#include "receiver/CFrameSlot.h"

#include <cstddef>
#include <vector>

class CCaptureRoad {
public:
    // recs, logFile (open while calls are to be logged), clock and box must outlive the road;
    // without a box, file errors go to the default message box of the moment.
    CCaptureRoad(CCallRecArray& recs, CFile& logFile, const CClock& clock = CClock::System(),
                 CMessageBox* box = nullptr);

    // Adds a sink; it must outlive the road or be removed first.
    void AddSink(CCallSink* sink);
    void RemoveSink(CCallSink* sink);

    // Takes one frame along the road; returns the index of its record in the array.
    std::size_t TakeFrame(const CFrameSlot& slot);
    // The same, the record dated by clock where the frame brings no date (a frame that came
    // from another machine, with the time it was stored there).
    std::size_t TakeFrame(const CFrameSlot& slot, const CClock& clock);

private:
    CCallRecArray& m_recs;
    CFile& m_logFile;
    const CClock& m_clock;
    CMessageBox* m_pBox;
    std::vector<CCallSink*> m_sinks;
};
