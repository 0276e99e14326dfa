// A serial port opened for playing bytes into it (the simulator's line): 1200 8N1, no flow
// control, each byte written as the port takes it.
#include "platform/CWritableLine.h"

#include "platform/win32/CWin32SerialDevice.h"
#include "platform/win32/WideText.h"

#include <cerrno>

namespace {

class CWin32SerialWriter final : public CWritableLine {
public:
    explicit CWin32SerialWriter(HANDLE port) : m_port(port) {}
    ~CWin32SerialWriter() override { ::CloseHandle(m_port); }
    CWin32SerialWriter(const CWin32SerialWriter&) = delete;
    CWin32SerialWriter& operator=(const CWin32SerialWriter&) = delete;

    int WriteByte(std::uint8_t byte) override {
        DWORD written = 0;
        if (::WriteFile(m_port, &byte, 1, &written, nullptr) == 0) {
            return CWin32SerialDevice::ErrnoOf(::GetLastError());
        }
        return written == 1 ? 0 : EIO;
    }

    void Drain() override { ::FlushFileBuffers(m_port); }

private:
    HANDLE m_port;
};

} // namespace

std::unique_ptr<CWritableLine> OpenWritableSerialLine(const std::string& devicePath, int& error) {
    const HANDLE port = ::CreateFileW(Utf8ToWide(devicePath).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        error = CWin32SerialDevice::ErrnoOf(::GetLastError());
        return nullptr;
    }
    DCB dcb = CWin32SerialDevice::LineSettings();
    if (::SetCommState(port, &dcb) == 0) {
        ::CloseHandle(port);
        error = ENOTTY;
        return nullptr;
    }
    COMMTIMEOUTS none{}; // writes wait while the output queue is full
    ::SetCommTimeouts(port, &none);
    error = 0;
    return std::make_unique<CWin32SerialWriter>(port);
}
