#include "receiver/CComReceiver.h"

#include "platform/CPortMap.h"
#include "platform/ThreadPriority.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string_view>
#include <system_error>

namespace {

constexpr const char* kSection = "Settings";
constexpr const char* kPortEntry = "COM port";
constexpr const char* kDefaultPort = "COM1";

} // namespace

CComReceiver::CComReceiver(CProfile& profile, std::unique_ptr<CSerialDevice> port)
    : m_hPort(std::move(port)), m_profile(profile) {
    SetPortName(m_profile.GetProfileString(kSection, kPortEntry, kDefaultPort));
    m_bRunning = 1;
    try {
        m_pThread = std::make_unique<std::thread>([this] { ReceiverThreadProc(); });
    } catch (const std::system_error&) {
        m_pThread.reset(); // the port still opens and closes; no frame is ever handed over
        return;
    }
    RaiseToTimeCriticalPriority(*m_pThread); // refused without the privilege: runs as any other
}

CComReceiver::~CComReceiver() {
    m_profile.WriteProfileString(kSection, kPortEntry, m_szPortName);
    {
        std::lock_guard lock(m_wakeLock);
        m_bRunning = 0;
    }
    Close();
    if (m_pThread) {
        m_wake.notify_all();
        m_pThread->join();
    }
}

void CComReceiver::SetNotifyWnd(CFrameSink* sink) {
    m_hNotifyWnd = sink;
}

bool CComReceiver::IsPortName(std::string_view name) {
    return name.size() >= 4 && name.size() < PORT_NAME_SIZE && name.find("COM") == 0;
}

void CComReceiver::SetPortName(const std::string& name) {
    // The name is a C string: anything behind an embedded zero is not part of it.
    const std::string_view text(name.c_str());
    if (IsPortName(text)) {
        std::memcpy(m_szPortName, text.data(), text.size());
        m_szPortName[text.size()] = '\0';
    } else {
        m_szPortName[0] = '\0';
    }
}

bool CComReceiver::Open() {
    if (m_bOpen) {
        return true;
    }
    return OpenDevice(CPortMap(m_profile).DeviceOf(m_szPortName));
}

bool CComReceiver::OpenDevice(const std::string& devicePath) {
    std::lock_guard portLock(m_portLock);
    if (m_bOpen) {
        return true;
    }
    if (devicePath.empty()) {
        m_dwLastError = ENOENT;
        return false;
    }
    if (const int error = m_hPort->Open(devicePath); error != 0) {
        m_dwLastError = static_cast<std::uint32_t>(error);
        return false;
    }
    // The purge of the wake-up comes before the thread can see the port open, so that it
    // never aborts the thread's first read.
    m_hPort->Purge();
    {
        std::lock_guard lock(m_wakeLock);
        m_bOpen = 1;
        ++m_openCount;
    }
    Wake();
    return true;
}

void CComReceiver::Close() {
    std::lock_guard portLock(m_portLock);
    if (!m_bOpen) {
        return;
    }
    {
        std::lock_guard lock(m_wakeLock);
        m_bOpen = 0;
    }
    m_wake.notify_all(); // ends a pause of the thread
    m_hPort->Close();    // ends a pending read; returns once the thread is out of it
}

void CComReceiver::Wake() {
    m_wake.notify_all();
}

bool CComReceiver::PauseWhileOpen(std::chrono::milliseconds pause) {
    std::unique_lock lock(m_wakeLock);
    return !m_wake.wait_for(lock, pause, [this] {
        return !m_bOpen || !m_bRunning || m_openCount.load() != m_seenOpenCount;
    });
}

std::uint32_t CComReceiver::Read(void* buffer, std::uint32_t count) {
    if (!m_bOpen) {
        m_dwLastError = EBADF;
        return 0;
    }
    if (m_bLost) {
        // A lost device fails every read at once: pause, then try the device anew.
        if (!PauseWhileOpen(m_lostPause)) {
            return 0;
        }
        m_lostPause = std::min(m_lostPause * 2, LOST_LONGEST_PAUSE);
        if (const int error = m_hPort->Reopen(); error != 0) {
            m_dwLastError = static_cast<std::uint32_t>(error);
            return 0;
        }
        m_bLost = false;
        if (CFrameSink* sink = m_hNotifyWnd.load()) {
            sink->PostLineBack();
        }
    }
    const CReadResult result = m_hPort->Read(buffer, count, RX_TIMEOUTS[m_rxState]);
    m_dwLastError = static_cast<std::uint32_t>(result.error);
    if (result.count > 0) {
        m_lostPause = LOST_FIRST_PAUSE;
    }
    if (result.end == EReadEnd::Lost) {
        m_bLost = true;
        if (CFrameSink* sink = m_hNotifyWnd.load()) {
            sink->PostLineLost();
        }
    }
    return static_cast<std::uint32_t>(std::min<std::size_t>(result.count, count));
}

void CComReceiver::Reject() {
    m_hPort->Purge();
    if (!m_hPort->KeepsOwnTime()) {
        PauseWhileOpen(REJECT_PAUSE);
    }
}

void CComReceiver::HuntTurn(std::uint8_t* hunt, std::uint8_t* message) {
    std::memset(hunt, 0, HUNT_WINDOW);
    std::memset(message, 0, MESSAGE_BUFFER_SIZE);
    m_frameSlots[m_slotIndex] = CFrameSlot{};

    if (Read(hunt, HUNT_WINDOW) == 0) {
        return;
    }
    const auto seizure = std::count(hunt, hunt + HUNT_WINDOW, SEIZURE_BYTE);
    if (seizure >= SEIZURE_MIN_COUNT) {
        m_rxState = RX_MESSAGE;
    } else {
        Reject();
    }
}

void CComReceiver::MessageTurn(std::uint8_t* message) {
    std::uint32_t n = Read(message, MESSAGE_READ_SIZE);
    if (n == 0) {
        m_rxState = RX_HUNT;
        return;
    }
    // The tail of a seizure that outlasted the hunt window (a message begins with its type,
    // 0x80) is dropped, and a read of nothing else is followed by the read of the message
    // itself. The dropped bytes were part of this read's 255: the frame holds the rest.
    const std::uint32_t tail = SeizureTailLength(message, n);
    if (tail > 0) {
        std::memmove(message, message + tail, n - tail);
        std::memset(message + (n - tail), 0, tail);
        n -= tail;
        if (n == 0) {
            return;
        }
    }
    if (message[1] == 0) {
        Reject();
        m_rxState = RX_HUNT;
        return;
    }
    CFrameSlot& slot = m_frameSlots[m_slotIndex];
    std::memcpy(slot.data, message, n);
    slot.count = n;
    m_slotIndex ^= 1;
    if (CFrameSink* sink = m_hNotifyWnd.load()) {
        sink->PostFrameReceived(&slot);
    }
    m_rxState = RX_HUNT;
}

std::uint32_t CComReceiver::SeizureTailLength(const std::uint8_t* bytes, std::uint32_t n) {
    const std::uint8_t* end = bytes + n;
    const std::uint8_t* p =
        std::find_if(bytes, end, [](std::uint8_t b) { return b != SEIZURE_BYTE; });
    // The mark comes only after the seizure's last byte: one such byte at most, ending the tail.
    if (p != end &&
        std::ranges::find(SEIZURE_LAST_BYTE_MARKED, *p) != std::end(SEIZURE_LAST_BYTE_MARKED)) {
        ++p;
    }
    return static_cast<std::uint32_t>(p - bytes);
}

void CComReceiver::ReceiverThreadProc() {
    std::uint8_t hunt[HUNT_WINDOW];
    std::uint8_t message[MESSAGE_BUFFER_SIZE];
    while (m_bRunning) {
        if (!m_bOpen) {
            {
                std::unique_lock lock(m_wakeLock);
                m_wake.wait(lock, [this] { return m_bOpen || !m_bRunning; });
            }
        } else if (const std::uint32_t opened = m_openCount.load(); opened != m_seenOpenCount) {
            // Opened anew, maybe closed and opened while the thread was busy: what the earlier
            // open left (a state, a lost device) is over, and the hunt starts afresh.
            m_seenOpenCount = opened;
            m_rxState = RX_HUNT;
            m_bLost = false;
            m_lostPause = LOST_FIRST_PAUSE;
        } else if (m_rxState == RX_HUNT) {
            HuntTurn(hunt, message);
        } else if (m_rxState == RX_MESSAGE) {
            MessageTurn(message);
        }
    }
}
