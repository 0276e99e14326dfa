#include "platform/PortAccess.h"

#include "platform/win32/WideText.h"

#include <windows.h>

// Windows names no holder of a port and keeps its permissions out of sight: the only answer
// there is to open it for a moment. A port opens for one program at a time, so "access denied"
// on a port that exists means another program holds it.
CPortAccess CheckPortAccess(const std::string& devicePath) {
    CPortAccess access;
    HANDLE port = ::CreateFileW(Utf8ToWide(devicePath).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (port != INVALID_HANDLE_VALUE) {
        ::CloseHandle(port);
        access.state = CPortAccess::EState::Free;
        return access;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
        access.state = CPortAccess::EState::Busy;
    }
    return access;
}
