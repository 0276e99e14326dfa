// UTF-8 text of the portable layers to and from the UTF-16 text of the wide Win32 calls, and
// the handles as the portable headers keep them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);

// Kernel handles carry 32 significant bits on 64-bit Windows too, so that an int holds one.
inline int HandleToInt(HANDLE handle) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
}
inline HANDLE IntToHandle(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}
