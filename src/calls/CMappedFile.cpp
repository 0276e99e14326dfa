/*
 * The constructor opens the file, checks that it can be mapped and maps it whole; each failure on
 * the way goes through ReportSystemError and leaves the view empty. The view pointer and its
 * length are set together, only after mmap succeeds, and the destructor relies on that pair.
 */
#include "calls/CMappedFile.h"

#include "platform/Cp1251.h"

#include <cerrno>
#include <cstring>
#include <sys/mman.h>

CMappedFile::CMappedFile(const std::string& path, bool showErrors, CMessageBox& box) : m_box(box) {
    auto file = std::make_unique<CFile>();
    CFileException error(CFileException::NONE, 0, path);
    if (!file->Open(path, CFile::MODE_READ | CFile::SHARE_DENY_WRITE | CFile::TYPE_BINARY,
                    &error)) {
        ReportSystemError(showErrors, error.m_lOsError);
        return;
    }
    // Kept before the checks, so GetFile still gives the open file when the mapping fails.
    m_pFile = std::move(file);
    try {
        const CFileStatus status = m_pFile->GetStatus();
        // Only a plain file with content can be mapped (an empty one never can).
        if (!status.m_bRegular || status.m_size == 0) {
            // No system call has failed here, so a code is chosen: EISDIR for a directory, EINVAL
            // for an empty plain file, ENODEV for anything else.
            ReportSystemError(showErrors, status.m_bDirectory ? EISDIR
                                          : status.m_bRegular ? EINVAL
                                                              : ENODEV);
            return;
        }
        const auto length = static_cast<std::size_t>(status.m_size);
        // The loader reads every byte once, so the whole view is mapped in at once.
        void* view =
            ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, m_pFile->GetHandle(), 0);
        if (view == MAP_FAILED) {
            ReportSystemError(showErrors, errno);
            return;
        }
        m_pView = static_cast<const std::uint8_t*>(view);
        m_viewLength = length;
    } catch (const CFileException& e) {
        ReportSystemError(showErrors, e.m_lOsError);
    }
}

CMappedFile::~CMappedFile() {
    if (m_pView != nullptr) {
        ::munmap(const_cast<std::uint8_t*>(m_pView), m_viewLength);
    }
}

void CMappedFile::ReportSystemError(bool show, int error) {
    // Kept even when nothing is shown, as GetError is then the only trace of the failure.
    m_dwError = static_cast<std::uint32_t>(error);
    if (show) {
        char text[256] = {};
        // The returned pointer is used, not text: the GNU strerror_r may return a string of its
        // own and leave the buffer untouched.
        m_box.ShowAppMessage(Utf8ToCp1251(strerror_r(error, text, sizeof text)),
                             CMessageBox::ICON_ERROR);
    }
}
