// A scripted serial device for the receiver's tests: each read takes the next queued reply, or
// blocks until one is queued, a purge or close aborts it, or the device is set to fail.
// It records every call, with its time, so tests can check the receiver's exact rules.
#pragma once

#include "platform/CSerialDevice.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

class CFakeSerialDevice final : public CSerialDevice {
public:
    using Clock = std::chrono::steady_clock;

    struct Reply {
        std::vector<std::uint8_t> bytes;
        EReadEnd end = EReadEnd::Interval;
    };
    struct Call {
        enum Kind { Open, Close, Read, Purge, Reopen } kind;
        Clock::time_point at;
        std::size_t count = 0;  // Read: bytes asked
        CReadTimeouts timeouts; // Read
        std::string path;       // Open
    };

    // The device fails at once on every read (Lost) and every reopen (ENOENT), as an unplugged
    // adapter does.
    void SetUnplugged(bool unplugged) {
        std::lock_guard lock(m_lock);
        m_unplugged = unplugged;
        m_changed.notify_all();
    }

    void Queue(std::vector<std::uint8_t> bytes, EReadEnd end = EReadEnd::Interval) {
        std::lock_guard lock(m_lock);
        m_replies.push_back({std::move(bytes), end});
        m_changed.notify_all();
    }

    // Waits until at least n calls of the kind were made; false after the time-out.
    bool WaitForCalls(Call::Kind kind, std::size_t n,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, timeout, [&] { return CountLocked(kind) >= n; });
    }

    std::vector<Call> Calls() const {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    std::size_t Count(Call::Kind kind) const {
        std::lock_guard lock(m_lock);
        return CountLocked(kind);
    }

    int Open(const std::string& devicePath) override {
        std::lock_guard lock(m_lock);
        Record(Call::Open, 0, {}, devicePath);
        if (devicePath == "missing") {
            return ENOENT;
        }
        m_open = true;
        return 0;
    }
    void Close() override {
        std::lock_guard lock(m_lock);
        Record(Call::Close);
        m_open = false;
        ++m_aborts;
        m_changed.notify_all();
    }
    bool IsOpen() const override {
        std::lock_guard lock(m_lock);
        return m_open;
    }
    CReadResult Read(void* buffer, std::size_t count, const CReadTimeouts& timeouts) override {
        std::unique_lock lock(m_lock);
        Record(Call::Read, count, timeouts);
        if (!m_open) {
            return {0, EReadEnd::NotOpen, EBADF};
        }
        const unsigned aborts = m_aborts;
        m_changed.wait(lock,
                       [&] { return !m_replies.empty() || m_unplugged || m_aborts != aborts; });
        if (m_aborts != aborts) {
            return {0, EReadEnd::Aborted, ECANCELED};
        }
        if (m_unplugged) {
            return {0, EReadEnd::Lost, EIO};
        }
        Reply reply = std::move(m_replies.front());
        m_replies.pop_front();
        const std::size_t n = std::min(count, reply.bytes.size());
        if (n > 0) {
            std::memcpy(buffer, reply.bytes.data(), n);
        }
        return {n, reply.end, 0};
    }
    void Purge() override {
        std::lock_guard lock(m_lock);
        Record(Call::Purge);
        ++m_aborts;
        m_changed.notify_all();
    }
    int Reopen() override {
        std::lock_guard lock(m_lock);
        Record(Call::Reopen);
        return m_unplugged ? ENOENT : 0;
    }

private:
    void Record(Call::Kind kind, std::size_t count = 0, const CReadTimeouts& timeouts = {},
                const std::string& path = {}) {
        m_calls.push_back(Call{kind, Clock::now(), count, timeouts, path});
        m_changed.notify_all();
    }
    std::size_t CountLocked(Call::Kind kind) const {
        std::size_t n = 0;
        for (const Call& c : m_calls) {
            n += c.kind == kind ? 1 : 0;
        }
        return n;
    }

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
    std::deque<Reply> m_replies;
    bool m_open = false;
    bool m_unplugged = false;
    unsigned m_aborts = 0;
};
