// The connection to the caller-ID demodulator on a serial port. The constructor reads the port
// name ("Settings" / "COM port") and starts the receiver thread, which sleeps until the port is
// opened. While the port is open the thread hunts for the channel seizure (a run of 0x55 bytes)
// and reads the message that follows; each accepted message goes into one of two frame slots
// and is handed to the frame sink. The destructor saves the port name and ends the thread.
//
// Threads: construction, SetNotifyWnd, SetPortName, GetPortName, Open, OpenDevice, IsOpen,
// Close and destruction belong to the owner's thread; the receiver thread runs the reading loop
// alone. Error codes are errno values.
#pragma once

#include "decoder/ClipMessageFormat.h"
#include "platform/CProfile.h"
#include "platform/CReadTimeouts.h"
#include "platform/CSerialDevice.h"
#include "receiver/CFrameSink.h"
#include "receiver/CFrameSlot.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class CComReceiver {
public:
    enum ERxState : std::uint32_t { RX_HUNT = 0, RX_MESSAGE = 1 };

    static constexpr std::size_t HUNT_WINDOW = 30; // bytes of one hunt read
    static constexpr int SEIZURE_MIN_COUNT = 25;   // 0x55 bytes in a window that open a message
    static constexpr std::uint8_t SEIZURE_BYTE = CLIP_SEIZURE_BYTE;
    // The seizure's last byte as a demodulator may read it when the mark that follows runs into
    // it: its last zero bits, from bit 7 down, read as 1. None is a message type.
    static constexpr std::uint8_t SEIZURE_LAST_BYTE_MARKED[] = {0xD5, 0xF5, 0xFD, 0xFF};
    static constexpr std::size_t MESSAGE_READ_SIZE = 255; // bytes asked by one message read
    static constexpr std::size_t MESSAGE_BUFFER_SIZE = 512;
    // After a dropped window or message; none on a device that keeps its own time (a pause
    // changes none of its reads).
    static constexpr std::chrono::milliseconds REJECT_PAUSE{252};
    static constexpr std::size_t PORT_NAME_SIZE = 12; // with the terminating zero
    // Read time-outs by state: the hunt waits without limit for its first byte; the message
    // read ends 126 ms after a byte or 126 * 255 + 180 = 32,310 ms after it began.
    static constexpr CReadTimeouts RX_TIMEOUTS[2] = {{126, 0, 0}, {126, 126, 180}};
    // While the device is lost (unplugged) the thread retries it after this pause, doubled on
    // every failure up to the longest.
    static constexpr std::chrono::milliseconds LOST_FIRST_PAUSE{100};
    static constexpr std::chrono::milliseconds LOST_LONGEST_PAUSE{2000};

    // Reads the port name from the profile (default "COM1") and starts the thread. The profile
    // also maps port names to devices (CPortMap) and must outlive the receiver.
    explicit CComReceiver(CProfile& profile,
                          std::unique_ptr<CSerialDevice> port = MakeSystemSerialDevice());
    // Saves the port name, closes the port and waits for the thread, which ends promptly.
    ~CComReceiver();
    CComReceiver(const CComReceiver&) = delete;
    CComReceiver& operator=(const CComReceiver&) = delete;

    // Where frames go; none (frames are dropped) until set.
    void SetNotifyWnd(CFrameSink* sink);

    // Keeps a name of 4 to 11 characters whose first "COM" stands at its start; any other name
    // empties the stored one. A name set while open is used by the next Open.
    void SetPortName(const std::string& name);
    // The rule of SetPortName.
    static bool IsPortName(std::string_view name);
    const char* GetPortName() const { return m_szPortName; }

    // Opens the device that the port name maps to. True when the port is open afterwards (an
    // open port is not reopened); on failure GetLastError tells why.
    bool Open();
    // Opens the given device node instead of a mapped port name, otherwise as Open.
    bool OpenDevice(const std::string& devicePath);
    bool IsOpen() const { return m_bOpen.load() != 0; }
    // Closes the port if it is open; a pending read ends at once.
    void Close();

    std::uint32_t GetLastError() const { return m_dwLastError.load(); }
    // The two slots, so that an owner can tell which one a frame came in.
    const CFrameSlot& FrameSlot(std::size_t index) const { return m_frameSlots[index & 1]; }

private:
    std::uint32_t Read(void* buffer, std::uint32_t count);
    void Wake();
    void ReceiverThreadProc();
    void HuntTurn(std::uint8_t* hunt, std::uint8_t* message);
    void MessageTurn(std::uint8_t* message);
    // How many bytes at the head of a message read are the seizure's tail: a run of 0x55, and
    // the seizure's last byte as the mark may have left it.
    static std::uint32_t SeizureTailLength(const std::uint8_t* bytes, std::uint32_t n);
    void Reject();
    // Waits for the given time unless the port closes or the receiver ends first; false then.
    bool PauseWhileOpen(std::chrono::milliseconds pause);

    std::atomic<int> m_bRunning{0};
    std::atomic<int> m_bOpen{0};
    std::unique_ptr<std::thread> m_pThread;
    std::unique_ptr<CSerialDevice> m_hPort;
    std::atomic<CFrameSink*> m_hNotifyWnd{nullptr};
    // The wake-up of the thread (open, close, destruction); m_bOpen and m_bRunning change under
    // its lock, so a change between the thread's check and its sleep is never missed.
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    std::atomic<std::uint32_t> m_openCount{0}; // every Open counts, under m_wakeLock
    char m_szPortName[PORT_NAME_SIZE] = {};
    std::atomic<std::uint32_t> m_dwLastError{0};

    CProfile& m_profile;
    std::mutex m_portLock; // held by Open and Close for their whole sequence

    // Used by the receiver thread alone.
    ERxState m_rxState = RX_HUNT;
    std::uint32_t m_slotIndex = 0;
    CFrameSlot m_frameSlots[2]{};
    std::uint32_t m_seenOpenCount = 0; // the Open the thread's state belongs to
    bool m_bLost = false;              // the last read found the device gone
    std::chrono::milliseconds m_lostPause = LOST_FIRST_PAUSE;
};
