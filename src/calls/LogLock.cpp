#include "calls/LogLock.h"

namespace {

// A path replaced more often than this while we wait is taken as it is.
constexpr int kFollowLimit = 16;

} // namespace

bool IsFileAtItsPath(const CFile& file) {
    CFileStatus atPath;
    if (!CFile::GetStatus(file.GetFilePath(), atPath)) {
        return false;
    }
    try {
        return file.GetStatus().IsSameFile(atPath);
    } catch (const CFileException&) {
        return false;
    }
}

bool OpenLockedLog(const std::string& path, unsigned flags, bool exclusive, CFile& file,
                   CFileException* error) {
    for (int attempt = 0;; ++attempt) {
        if (!file.Open(path, flags, error)) {
            return false;
        }
        // Where the file system keeps no locks the file is used without one.
        if (!file.Lock(exclusive) || IsFileAtItsPath(file) || attempt == kFollowLimit) {
            return true;
        }
    }
}
