// A read-only view of a whole file, mapped privately (copy-on-write), for the log loader to walk
// in place. Construction never fails outright: a failure shows as an empty view, with the
// system's error code kept.
#pragma once

#include "platform/CFile.h"
#include "platform/CMessageBox.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class CMappedFile {
public:
    // showErrors: show a failure's system text in box (the loader never asks for it).
    CMappedFile(const std::string& path, bool showErrors,
                CMessageBox& box = CMessageBox::Default());
    virtual ~CMappedFile();
    CMappedFile(const CMappedFile&) = delete;
    CMappedFile& operator=(const CMappedFile&) = delete;

    // The file's bytes; empty when opening or mapping failed.
    std::span<const std::uint8_t> GetView() const { return {m_pView, m_viewLength}; }
    bool HasView() const { return m_pView != nullptr; }
    // The open file, or null when the open failed.
    const CFile* GetFile() const { return m_pFile.get(); }
    // The errno value of the last failure, 0 if none.
    std::uint32_t GetError() const { return m_dwError; }

private:
    void ReportSystemError(bool show, int error);

    std::unique_ptr<CFile> m_pFile;
    std::uint32_t m_dwError = 0;
    const std::uint8_t* m_pView = nullptr;
    std::size_t m_viewLength = 0; // the mapping's length: what unmapping needs
    CMessageBox& m_box;
};
