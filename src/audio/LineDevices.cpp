/*
 * Routes a line's calls to a serial or a sound device behind one interface. Open picks the device
 * by its name and stores the choice in an atomic pointer, which later reads, closes and reopens
 * follow. Bytes heard by either device come back through BytesArrived to the tap set on the
 * wrapper. The two queries at the end work from the name alone and need no line device.
 */
#include "audio/LineDevices.h"

#include "audio/AudioDeviceName.h"
#include "audio/CAudioDevice.h"
#include "audio/CPulseCapture.h"

#include <atomic>
#include <filesystem>

namespace {

// Both devices live as long as the switch, so that a read racing a reopen under another name
// always meets a live device (a closed one ends the read at once).
class CLineDevice final : public CSerialDevice, private CLineTap {
public:
    explicit CLineDevice(std::function<void()> atRecordingEnd)
        : m_serial(MakeSystemSerialDevice()),
          m_audio(std::make_unique<CAudioDevice>(CAudioDevice::EPace::RealTime,
                                                 std::move(atRecordingEnd))) {
        // Both devices report to this object, not to the caller's tap, so a tap set on the wrapper
        // holds whichever device is active.
        m_serial->SetTap(this);
        m_audio->SetTap(this);
    }

    int Open(const std::string& deviceName) override {
        // While a device is open the new name is not looked at: changing lines takes a Close
        // first.
        if (Active().IsOpen()) {
            return 0;
        }
        CSerialDevice* device = IsAudioDeviceName(deviceName) ? m_audio.get() : m_serial.get();
        // Stored before the open, so after a failed open Reopen and IsOpen already go to the
        // device just named.
        m_active.store(device);
        return device->Open(deviceName);
    }
    void Close() override { Active().Close(); }
    bool IsOpen() const override { return Active().IsOpen(); }
    CReadResult Read(void* buffer, std::size_t count, const CReadTimeouts& timeouts) override {
        return Active().Read(buffer, count, timeouts);
    }
    void Purge() override { Active().Purge(); }
    int Reopen() override { return Active().Reopen(); }
    bool KeepsOwnTime() const override { return Active().KeepsOwnTime(); }

private:
    CSerialDevice& Active() const { return *m_active.load(); }
    void BytesArrived(const std::uint8_t* bytes, std::size_t count,
                      std::chrono::steady_clock::time_point at) override {
        if (CLineTap* tap = Tap()) {
            tap->BytesArrived(bytes, count, at);
        }
    }

    std::unique_ptr<CSerialDevice> m_serial;
    std::unique_ptr<CSerialDevice> m_audio;
    // Starts at the serial device, so calls before the first Open have a target; m_serial must
    // stay declared above it, as members are initialized in that order.
    std::atomic<CSerialDevice*> m_active{m_serial.get()};
};

} // namespace

std::unique_ptr<CSerialDevice> MakeLineDevice(std::function<void()> atRecordingEnd) {
    return std::make_unique<CLineDevice>(std::move(atRecordingEnd));
}

bool LineDeviceExists(const std::string& deviceName) {
    if (const auto name = CAudioDeviceName::Parse(deviceName)) {
        if (!name->valid) {
            return false;
        }
        if (name->kind == CAudioDeviceName::EKind::Capture) {
            return PulseSourceExists(name->source);
        }
        // With an error code the check gives false for a path that cannot be examined, instead of
        // throwing.
        std::error_code ec;
        return std::filesystem::is_regular_file(name->path, ec);
    }
    return SerialDeviceExists(deviceName);
}

std::string AudioDeviceProblem(const std::string& deviceName) {
    if (!IsAudioDeviceName(deviceName)) {
        return {};
    }
    // The open itself is the test, as LineDeviceExists accepts a regular file whatever it holds.
    CAudioDevice device(CAudioDevice::EPace::AsFastAsItGoes);
    if (device.Open(deviceName) != 0) {
        return device.Problem();
    }
    return {};
}
