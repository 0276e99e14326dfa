/*
 * Loads a library when constructed and looks up symbols in it by name, handing the text of a
 * failure in either step to CannotLoad.
 */
#include "platform/CSharedLibrary.h"

#include "platform/win32/WideText.h"

#include <utility>

namespace {

std::string ErrorText(DWORD error) {
    return "Windows error " + std::to_string(error);
}

} // namespace

CSharedLibrary::CSharedLibrary(std::string fileName) : m_fileName(std::move(fileName)) {
    HMODULE module = ::LoadLibraryW(Utf8ToWide(m_fileName).c_str());
    if (module == nullptr) {
        CannotLoad(ErrorText(::GetLastError()));
    }
    // A null module is stored as well: Symbol tests for it and returns null without asking the
    // system.
    m_handle = reinterpret_cast<void*>(module);
}

CSharedLibrary::~CSharedLibrary() {
    // Like the POSIX backend's, the library stays loaded until the process ends.
}

void* CSharedLibrary::Symbol(const char* name) {
    if (m_handle == nullptr) {
        return nullptr;
    }
    const FARPROC address = ::GetProcAddress(static_cast<HMODULE>(m_handle), name);
    // A missing symbol leaves m_handle as it is, so other names can still be looked up.
    if (address == nullptr) {
        CannotLoad(std::string("no symbol ") + name + ": " + ErrorText(::GetLastError()));
        return nullptr;
    }
    return reinterpret_cast<void*>(address);
}
