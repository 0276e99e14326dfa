/*
 * Carries a captured frame to a stored call, logged if a log is open, and tells the sinks before
 * and after. No lock is taken and the sinks are called from inside loops over m_sinks, so a sink
 * must not add or remove sinks during a call.
 */
#include "capture/CCaptureRoad.h"

#include "capture/MakeCallRecord.h"

#include <algorithm>

CCaptureRoad::CCaptureRoad(CCallRecArray& recs, CFile& logFile, const CClock& clock,
                           CMessageBox* box)
    : m_recs(recs), m_logFile(logFile), m_clock(clock), m_pBox(box) {}

void CCaptureRoad::AddSink(CCallSink* sink) {
    m_sinks.push_back(sink);
}

void CCaptureRoad::RemoveSink(CCallSink* sink) {
    m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
}

std::size_t CCaptureRoad::TakeFrame(const CFrameSlot& slot) {
    return TakeFrame(slot, m_clock);
}

std::size_t CCaptureRoad::TakeFrame(const CFrameSlot& slot, const CClock& clock) {
    const CCallRec record = MakeCallRecord(slot, clock);
    // Taken before Add, so both notifications name the same index: with 3 records present, the new
    // one is 3.
    const std::size_t index = m_recs.GetSize();
    for (CCallSink* sink : m_sinks) {
        sink->OnCallArriving(record, index);
    }
    m_recs.Add(record);
    if (m_logFile.IsOpen()) {
        // A failure has been shown; the record stays.
        record.AppendTo(m_logFile, m_pBox != nullptr ? *m_pBox : CMessageBox::Default());
    }
    for (CCallSink* sink : m_sinks) {
        sink->OnCallStored(m_recs[index], index, slot);
    }
    return index;
}
