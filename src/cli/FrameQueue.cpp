/*
 * Carries events from the threads that post them to a command's loop: a post appends under the
 * lock and then sets the wake event, while the loop sleeps in WaitForStop and empties the queue
 * with Take.
 */
#include "cli/FrameQueue.h"

#include "cli/CliErrors.h"
#include "cli/LineOptions.h"

#include <system_error>
#include <utility>

CFrameQueue::CFrameQueue(std::function<double()> offset) : m_offset(std::move(offset)) {
    if (m_event.Error() != 0) {
        throw CCommandFailure("cannot make an event descriptor: " +
                              SystemErrorText(m_event.Error()));
    }
}

void CFrameQueue::PostFrameReceived(const CFrameSlot* slot) {
    Push(CQueuedFrame{*slot, m_offset ? m_offset() : 0.0});
}

std::deque<CLineEvent> CFrameQueue::Take() {
    // Reset comes before the swap: a push in between sets the event again and costs at most one
    // empty Take, while a later reset could wipe the wake of an event still queued.
    m_event.Reset();
    std::lock_guard lock(m_lock);
    return std::exchange(m_events, {});
}

void CFrameQueue::Push(CLineEvent event) {
    {
        std::lock_guard lock(m_lock);
        m_events.push_back(std::move(event));
    }
    m_event.Set();
}

CStopSignals::CStopSignals() {
    if (Error() != 0) {
        throw CCommandFailure("cannot wait for signals: " + SystemErrorText(Error()));
    }
}

bool CStopSignals::WaitForStop(const CFrameQueue& frames) const {
    try {
        return Wait(frames.Event()) == EWake::Stop;
    } catch (const std::system_error& e) {
        throw CCommandFailure("waiting for frames failed: " + SystemErrorText(e.code().value()));
    }
}
