#include "platform/CSharedLibrary.h"

#include <dlfcn.h>

#include <utility>

namespace {

std::string LastError(const char* otherwise) {
    const char* text = ::dlerror();
    return text != nullptr ? text : otherwise;
}

} // namespace

CSharedLibrary::CSharedLibrary(std::string fileName) : m_fileName(std::move(fileName)) {
    // Local: the library's names resolve no other library's symbols. Never unmapped (see the
    // header).
    m_handle = ::dlopen(m_fileName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (m_handle == nullptr) {
        CannotLoad(LastError("not found"));
    }
}

CSharedLibrary::~CSharedLibrary() {
    if (m_handle != nullptr) {
        ::dlclose(m_handle);
    }
}

void* CSharedLibrary::Symbol(const char* name) {
    if (m_handle == nullptr) {
        return nullptr;
    }
    ::dlerror(); // a symbol may be null itself: only dlerror tells a missing one
    void* address = ::dlsym(m_handle, name);
    if (const char* error = ::dlerror(); error != nullptr) {
        CannotLoad(error);
        return nullptr;
    }
    if (address == nullptr) {
        CannotLoad(std::string("its symbol ") + name + " is null");
    }
    return address;
}
