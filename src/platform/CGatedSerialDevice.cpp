/*
 * Carries each read through three steps: counted in under the lock, run without it, counted out
 * under it again. The other calls take the same lock and so can act while a read is running; the
 * two that release the port first wait for the count of readers to reach zero.
 */
#include "platform/CGatedSerialDevice.h"

#include <cerrno>

int CGatedSerialDevice::Open(const std::string& devicePath) {
    std::lock_guard lock(m_lock);
    if (m_open) {
        return 0;
    }
    if (!CanWait()) {
        return EMFILE;
    }
    const int error = OpenPort(devicePath);
    if (error != 0) {
        return error;
    }
    m_path = devicePath;
    m_open = true;
    m_lost = false;
    m_lostError = 0;
    // A wake-up left from before must not end the first read on the new port.
    ForgetWakeups();
    return 0;
}

void CGatedSerialDevice::Close() {
    std::unique_lock lock(m_lock);
    if (!m_open) {
        return;
    }
    // The port is released only once no read waits on it: releasing it under a running wait
    // would neither end the wait nor keep the system from handing the port's number out again.
    m_closing = true;
    // The generation changes before the wake-up, so that the woken read finds Aborted true and
    // ends.
    m_abortGeneration.fetch_add(1);
    WakeReader();
    // The wait lets go of the lock, which Read needs to count itself out.
    m_readDone.wait(lock, [this] { return m_readers == 0; });
    ReleasePort();
    m_open = false;
    m_lost = false;
    m_closing = false;
    ForgetWakeups();
}

bool CGatedSerialDevice::IsOpen() const {
    std::lock_guard lock(m_lock);
    return m_open;
}

void CGatedSerialDevice::Purge() {
    std::lock_guard lock(m_lock);
    if (!m_open) {
        return;
    }
    m_abortGeneration.fetch_add(1);
    WakeReader();
    if (!m_lost) {
        FlushPort();
    }
}

int CGatedSerialDevice::Reopen() {
    std::unique_lock lock(m_lock);
    if (!m_open || m_closing) {
        return EBADF;
    }
    if (!m_lost) {
        return 0;
    }
    m_readDone.wait(lock, [this] { return m_readers == 0; });
    ReleasePort();
    const int error = OpenPort(m_path);
    if (error != 0) {
        // m_lost stays set, so reads go on failing, now with this error.
        m_lostError = error;
        return error;
    }
    m_lost = false;
    m_lostError = 0;
    return 0;
}

CReadResult CGatedSerialDevice::Read(void* buffer, std::size_t count,
                                     const CReadTimeouts& timeouts) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_lock);
        if (!m_open || m_closing) {
            return {0, EReadEnd::NotOpen, EBADF};
        }
        if (m_lost) {
            return {0, EReadEnd::Lost, m_lostError != 0 ? m_lostError : EIO};
        }
        // Taken under the same lock as the count: a purge or close from here on changes the
        // generation and ends this read.
        generation = m_abortGeneration.load();
        ++m_readers;
    }
    const CReadResult result =
        ReadPort(generation, static_cast<unsigned char*>(buffer), count, timeouts);
    {
        std::lock_guard lock(m_lock);
        --m_readers;
        if (result.end == EReadEnd::Lost) {
            m_lost = true;
            m_lostError = result.error;
        }
    }
    m_readDone.notify_all();
    return result;
}
