// A frame sink for tests: copies each posted slot at once (on the receiver thread, as a sink
// must), notes each loss and return of the line, and lets the test wait for either.
#pragma once

#include "receiver/CFrameSink.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class CRecordingSink final : public CFrameSink {
public:
    struct Frame {
        const CFrameSlot* slot = nullptr;
        std::vector<std::uint8_t> bytes; // the count bytes
        bool zeroBehind = false;         // every data byte behind count is zero
        std::chrono::steady_clock::time_point at;
    };

    void PostFrameReceived(const CFrameSlot* slot) override {
        Frame f;
        f.slot = slot;
        f.at = std::chrono::steady_clock::now();
        const std::size_t n = std::min<std::size_t>(slot->count, CFrameSlot::DATA_SIZE);
        f.bytes.assign(slot->data, slot->data + n);
        f.zeroBehind = std::all_of(slot->data + n, slot->data + CFrameSlot::DATA_SIZE,
                                   [](std::uint8_t b) { return b == 0; });
        std::lock_guard lock(m_lock);
        m_frames.push_back(std::move(f));
        m_changed.notify_all();
    }

    void PostLineLost() override { NoteLineChange('L'); }
    void PostLineBack() override { NoteLineChange('B'); }

    // Waits until n frames came; false after the time-out.
    bool WaitFor(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, timeout, [&] { return m_frames.size() >= n; });
    }

    std::vector<Frame> Frames() const {
        std::lock_guard lock(m_lock);
        return m_frames;
    }

    // The line's changes in order: L for a loss, B for its return.
    std::string LineChanges() const {
        std::lock_guard lock(m_lock);
        return m_lineChanges;
    }
    // Waits until n changes came; false after the time-out.
    bool WaitForLineChanges(std::size_t n,
                            std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, timeout, [&] { return m_lineChanges.size() >= n; });
    }

private:
    void NoteLineChange(char change) {
        std::lock_guard lock(m_lock);
        m_lineChanges += change;
        m_changed.notify_all();
    }

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Frame> m_frames;
    std::string m_lineChanges;
};
