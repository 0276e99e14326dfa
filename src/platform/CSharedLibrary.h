// A shared library opened at run time by its file name (its SONAME, or a DLL's name), for code
// that needs a library only when it runs: a program that never uses it does not pay for
// mapping it at start-up, and runs on where it is not installed. A library that cannot be
// opened, or lacks a symbol asked for, is unusable, and Problem says why in one line that
// names the library and the missing symbol.
// Each user holds its own: the system counts the opens of one library, so a second open is
// cheap. A library once opened stays mapped until the process ends, since the threads and the
// thread-local data that it made may outlive the code that asked for it.
// A library's table of functions derives from this class: its FILE_NAME is the library that
// the build was made against, by its SONAME, and its constructor finds every function that it
// lists (with one missing, none is to be used).
#pragma once

#include <string>

class CSharedLibrary {
public:
    explicit CSharedLibrary(std::string fileName);
    ~CSharedLibrary();
    CSharedLibrary(const CSharedLibrary&) = delete;
    CSharedLibrary& operator=(const CSharedLibrary&) = delete;

    // Open, and every symbol asked for so far found.
    bool Usable() const { return m_handle != nullptr && m_problem.empty(); }
    // "libpulse.so.0 could not be loaded (<the system's words>)"; empty while usable.
    const std::string& Problem() const { return m_problem; }
    const std::string& FileName() const { return m_fileName; }

    // The address of a function or data object of the library; null, and the library
    // unusable, when it has none of that name.
    void* Symbol(const char* name);
    // Points pointer at the symbol named: a function pointer or a pointer to the data.
    template <typename T> void Find(T*& pointer, const char* name) {
        pointer = reinterpret_cast<T*>(Symbol(name));
    }

private:
    void CannotLoad(const std::string& why);

    std::string m_fileName;
    void* m_handle = nullptr;
    std::string m_problem;
};
