// What opening, closing and moving a file are on every system; the system's own calls are in
// the backend's CFile.cpp.
#include "platform/CFile.h"

#include <utility>

CFile::CFile(const std::string& path, unsigned flags) {
    CFileException error(CFileException::NONE, 0, path);
    if (!Open(path, flags, &error)) {
        throw error;
    }
}

CFile::~CFile() {
    Abort();
}

CFile::CFile(CFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_strPath(std::move(other.m_strPath)) {}

CFile& CFile::operator=(CFile&& other) noexcept {
    if (this != &other) {
        Abort();
        m_fd = std::exchange(other.m_fd, -1);
        m_strPath = std::move(other.m_strPath);
    }
    return *this;
}
