/*
 * Looks up a function in a library loaded at run time, and finds the running program's folder.
 */
#include "platform/CommandModule.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

void* LoadModuleFunction(const std::string& path, const char* name, std::string* error) {
    // The module is not closed here, so the returned function stays mapped.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* function = module != nullptr ? ::dlsym(module, name) : nullptr;
    if (function == nullptr && error != nullptr) {
        const char* reason = ::dlerror();
        *error = reason != nullptr ? reason : path + ": no " + name;
    }
    return function;
}

std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    // readlink adds no terminator and cuts silently, so a full buffer counts as failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof path) {
        return {};
    }
    const std::string file(path, static_cast<std::size_t>(n));
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash);
}
