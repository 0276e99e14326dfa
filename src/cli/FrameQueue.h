// What the receiver thread (or a broker feed's network thread) hands to a command's loop, in the
// order it came: frames, calls from a broker, the line's losses and returns, the end of a
// recording and, as a tap on the line, the bytes read. Each slot is copied on the thread that
// hands it over, so the loop never reads a slot the receiver may zero.
#pragma once

#include "net/CBrokerCall.h"
#include "platform/CBlockedStopSignals.h"
#include "platform/CSerialDevice.h"
#include "platform/CWakeEvent.h"
#include "receiver/CFrameSink.h"
#include "receiver/CFrameSlot.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <variant>
#include <vector>

// Bytes as the line delivered them, with the moment they came.
struct CRawBytes {
    std::vector<std::uint8_t> bytes;
    std::chrono::steady_clock::time_point at;
};
enum class ELineChange { Lost, Back, Ended, Subscribed };
// A frame, and where its burst began in a recording (0 on a serial line).
struct CQueuedFrame {
    CFrameSlot slot;
    double offsetSeconds = 0;
};
using CLineEvent = std::variant<CQueuedFrame, CRawBytes, ELineChange, CBrokerCall>;

class CFrameQueue final : public CFrameSink, public CLineTap, public CBrokerCallSink {
public:
    // offset, when given, tells on the receiver thread where the frame just read began.
    explicit CFrameQueue(std::function<double()> offset = {});
    CFrameQueue(const CFrameQueue&) = delete;
    CFrameQueue& operator=(const CFrameQueue&) = delete;

    void PostFrameReceived(const CFrameSlot* slot) override;
    void PostLineLost() override { Push(ELineChange::Lost); }
    void PostLineBack() override { Push(ELineChange::Back); }
    void PostRecordingEnded() { Push(ELineChange::Ended); }
    void PostBrokerCall(const CBrokerCall& call) override { Push(call); }
    void PostSubscribed() override { Push(ELineChange::Subscribed); }
    void BytesArrived(const std::uint8_t* bytes, std::size_t count,
                      std::chrono::steady_clock::time_point at) override {
        Push(CRawBytes{{bytes, bytes + count}, at});
    }

    // Set while events wait.
    const CWakeEvent& Event() const { return m_event; }

    // Takes the waiting events.
    std::deque<CLineEvent> Take();

private:
    void Push(CLineEvent event);

    std::function<double()> m_offset;
    CWakeEvent m_event;
    std::mutex m_lock;
    std::deque<CLineEvent> m_events;
};

// SIGINT and SIGTERM, held back from every thread: made before any other thread exists.
class CStopSignals : public CBlockedStopSignals {
public:
    CStopSignals();
    // True when a stop was requested, false when frames wait.
    bool WaitForStop(const CFrameQueue& frames) const;
};
