#include "platform/CInstanceLock.h"

#include "platform/win32/WideText.h"

// A lock on the file's first byte (LockFileEx), which the system drops with the handle when
// the process ends; the handle is not inherited by programs started meanwhile.

CInstanceLock::~CInstanceLock() {
    if (m_handle != -1) {
        ::CloseHandle(IntToHandle(m_handle));
    }
}

CInstanceLock::ETake CInstanceLock::Take(const std::string& path) {
    const HANDLE h = ::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return ETake::CannotOpen;
    }
    OVERLAPPED first{};
    if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first) ==
        0) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(h);
        return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? ETake::Busy
                                                                          : ETake::CannotLock;
    }
    m_handle = reinterpret_cast<std::intptr_t>(h);
    return ETake::Held;
}
