/*
 * Takes the program's name from the path of its executable; empty when the system gives no path.
 */
#include "platform/ProgramName.h"

#include "platform/win32/WideText.h"

#include <vector>

std::string ProgramName() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) {
            return {};
        }
        // A cut-off path returns the full buffer size: 260 of 260 leads to another try with 520.
        if (n < path.size()) {
            std::wstring name(path.data(), n);
            // Without a separator, npos + 1 wraps to 0 and the whole name stays.
            name = name.substr(name.find_last_of(L"\\/") + 1);
            // The application's name, as the class library takes it: without ".exe".
            if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".exe") == 0) {
                name.resize(name.size() - 4);
            }
            return WideToUtf8(name);
        }
        path.resize(path.size() * 2);
    }
}
