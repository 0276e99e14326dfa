/*
 * Drives a serial port through overlapped Win32 calls and gives failures as errno values. OpenPort
 * sets m_port only once the port has taken its line settings; ReadPort then waits on two
 * manual-reset events, its own completion and the wake-up that WakeReader sets; ReleasePort
 * restores the time-outs and closes the handle. The generation passed to a read, checked through
 * Aborted, tells a wake-up meant for that read from a left-over one. The reads share m_readEvent,
 * so only one may run at a time.
 */
#include "platform/win32/CWin32SerialDevice.h"

#include "platform/win32/WideText.h"

#include <cerrno>
#include <chrono>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr DWORD kQueueSize = 1024;
constexpr DWORD kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

} // namespace

// Fields not set here stay zero, which leaves software and hardware handshaking off; DTR and RTS
// are simply held raised.
DCB CWin32SerialDevice::LineSettings() {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = CBR_1200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    return dcb;
}

std::unique_ptr<CSerialDevice> MakeSystemSerialDevice() {
    return std::make_unique<CWin32SerialDevice>();
}

// Several Win32 codes share one errno value, and an unlisted code becomes EIO, so the result is
// never 0.
int CWin32SerialDevice::ErrnoOf(DWORD win32Error) {
    switch (win32Error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return EBUSY; // another program holds the port
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_INVALID_PARAMETER:
    case ERROR_NOT_SUPPORTED:
        return EINVAL;
    case ERROR_OPERATION_ABORTED:
        return ECANCELED;
    default:
        return EIO;
    }
}

CWin32SerialDevice::CWin32SerialDevice()
    : m_readEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_wakeEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CWin32SerialDevice::~CWin32SerialDevice() {
    // The port is closed before the events, since a pending read waits on both of them.
    Close();
    if (m_readEvent != nullptr) {
        ::CloseHandle(m_readEvent);
    }
    if (m_wakeEvent != nullptr) {
        ::CloseHandle(m_wakeEvent);
    }
}

// Returns 0 or an errno value. A failure leaves m_port as it was, and a handle opened on the way
// is closed again.
int CWin32SerialDevice::OpenPort(const std::string& devicePath) {
    if (devicePath.empty()) {
        return ENOENT;
    }
    const HANDLE port = ::CreateFileW(Utf8ToWide(devicePath).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        return ErrnoOf(::GetLastError());
    }
    // A handle that is no serial port (a file, a pipe) takes no device-control block.
    DCB dcb = LineSettings();
    ::SetupComm(port, kQueueSize, kQueueSize);
    if (::SetCommState(port, &dcb) == 0) {
        // The error is read before CloseHandle, which may overwrite it. A character device keeps
        // its own error; anything else, such as a disk file, gives ENOTTY.
        const int error =
            ::GetFileType(port) == FILE_TYPE_CHAR ? ErrnoOf(::GetLastError()) : ENOTTY;
        ::CloseHandle(port);
        return error;
    }
    ::ClearCommBreak(port);
    ::SetCommMask(port, EV_RXCHAR);
    ::GetCommTimeouts(port, &m_savedTimeouts);
    ::PurgeComm(port, kPurgeAll);
    m_port = port;
    return 0;
}

void CWin32SerialDevice::ReleasePort() {
    if (m_port == INVALID_HANDLE_VALUE) {
        return;
    }
    ::SetCommMask(m_port, 0);
    ::PurgeComm(m_port, kPurgeAll);
    ::SetCommTimeouts(m_port, &m_savedTimeouts);
    ::CloseHandle(m_port);
    m_port = INVALID_HANDLE_VALUE;
}

void CWin32SerialDevice::WakeReader() {
    ::SetEvent(m_wakeEvent);
}

void CWin32SerialDevice::ForgetWakeups() {
    ::ResetEvent(m_wakeEvent);
}

void CWin32SerialDevice::FlushPort() {
    if (m_port != INVALID_HANDLE_VALUE) {
        ::PurgeComm(m_port, kPurgeAll);
    }
}

CReadResult CWin32SerialDevice::ReadPort(std::uint64_t generation, unsigned char* buffer,
                                         std::size_t count, const CReadTimeouts& timeouts) {
    const HANDLE port = m_port; // stays open while a read runs
    if (Aborted(generation)) {
        return {0, EReadEnd::Aborted, ECANCELED};
    }
    COMMTIMEOUTS rule{};
    rule.ReadIntervalTimeout = timeouts.interval;
    rule.ReadTotalTimeoutMultiplier = timeouts.multiplier;
    rule.ReadTotalTimeoutConstant = timeouts.constant;
    ::SetCommTimeouts(port, &rule);
    // Widened to 64 bits before the multiplication, so that it cannot wrap at 32. A multiplier of
    // 10, a constant of 100 and a count of 255 give 2650 ms.
    const std::uint64_t totalMs =
        static_cast<std::uint64_t>(timeouts.multiplier) * count + timeouts.constant;

    const auto start = SteadyClock::now();
    OVERLAPPED overlapped{};
    overlapped.hEvent = m_readEvent;
    ::ResetEvent(m_readEvent);
    DWORD got = 0;
    bool aborted = false;
    BOOL done = ::ReadFile(port, buffer, static_cast<DWORD>(count), &got, &overlapped);
    DWORD error = done ? ERROR_SUCCESS : ::GetLastError();
    // A read served at once skips the wait; only ERROR_IO_PENDING means that it is still running.
    if (!done && error == ERROR_IO_PENDING) {
        // When both events are set, the wait reports the lower index, so a finished read goes
        // before a wake-up.
        const HANDLE waits[2] = {m_readEvent, m_wakeEvent};
        for (;;) {
            const DWORD which = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            if (which == WAIT_OBJECT_0 + 1) {
                ::ResetEvent(m_wakeEvent);
                if (!Aborted(generation)) {
                    continue; // the wake-up of an earlier read
                }
                aborted = true;
                ::CancelIoEx(port, &overlapped);
            }
            break;
        }
        got = 0;
        // TRUE waits until the read has really ended, cancelled or not: until then the system may
        // write to buffer and to overlapped, which lives on this stack. A cancelled read can still
        // report bytes.
        done = ::GetOverlappedResult(port, &overlapped, &got, TRUE);
        error = done ? ERROR_SUCCESS : ::GetLastError();
    }
    const auto end = SteadyClock::now();
    // Bytes that came in before an abort reach the tap too.
    if (got > 0) {
        if (CLineTap* tap = Tap()) {
            tap->BytesArrived(buffer, got, end);
        }
    }
    // The generation is checked again because an abort may come while the read completes by
    // itself. An abort outranks both a full count and an error.
    if (aborted || error == ERROR_OPERATION_ABORTED || Aborted(generation)) {
        return {got, EReadEnd::Aborted, ECANCELED};
    }
    // A total of 0 ms means no total limit, so a short read then counts as ended by the interval.
    const bool totalPassed =
        totalMs > 0 && std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count() >=
                           static_cast<long long>(totalMs);
    if (!done) {
        // Wine ends a read at its total time-out with an error; Windows with a short count.
        if (error == ERROR_TIMEOUT || error == WAIT_TIMEOUT) {
            return {got, EReadEnd::Total, 0};
        }
        // A broken pipe (the line's other side went away), an unplugged adapter: fails at once
        // on every retry, so the caller pauses and reopens (Reopen).
        return {got, EReadEnd::Lost, ErrnoOf(error)};
    }
    if (got == count) {
        return {got, EReadEnd::Full, 0};
    }
    // A short count without an error: with a total of 2650 ms, 40 bytes after 900 ms give
    // Interval, and after 2650 ms Total.
    return {got, totalPassed ? EReadEnd::Total : EReadEnd::Interval, 0};
}
