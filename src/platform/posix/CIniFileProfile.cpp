#include "platform/CIniFileProfile.h"

#include "platform/CIniDocument.h"
#include "platform/posix/CPosixLockFile.h"
#include "platform/posix/FileBytes.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Creates the folder and those above it, as QSettings does before its first write.
bool MakeFolders(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode);
    }
    const std::string parent = FolderOf(folder);
    if (parent != folder && !MakeFolders(parent)) {
        return false;
    }
    return ::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST;
}

// A temporary file beside path gets the text, reaches the disk, and takes path's place in one
// step: a reader sees the old file or the new one, never a part.
bool ReplaceFile(const std::string& path, const std::string& text) {
    unsigned nonce = std::random_device{}();
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = path + '.' + std::to_string(::getpid()) + '.' + std::to_string(nonce++);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST && errno != EINTR) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }
    // The file keeps its permissions, as QSettings' save file keeps them.
    struct stat info {};
    bool ok = WriteAllBytes(fd, text) && ::fsync(fd) == 0 &&
              (::stat(path.c_str(), &info) != 0 || ::fchmod(fd, info.st_mode & 07777) == 0);
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder); // the rename itself on the disk; a folder that refuses is no failure
        ::close(folder);
    }
    return true;
}

// Reads the file under its lock, applies the edit, and writes it back when it changed.
template <typename Edit>
bool Update(const std::string& path, std::chrono::milliseconds lockWait, Edit edit) {
    if (!MakeFolders(FolderOf(path))) {
        return false;
    }
    CPosixLockFile lock(path + ".lock");
    if (!lock.Lock(lockWait)) {
        return false;
    }
    std::string text;
    if (ReadFileBytes(path, text) == EFileRead::Failed) {
        return false;
    }
    CIniDocument document(text);
    if (!edit(document)) {
        return false;
    }
    // Nothing changed (an entry removed that was not there): nothing to write.
    return document.Text() == text || ReplaceFile(path, document.Text());
}

} // namespace

CIniFileProfile::CIniFileProfile(std::string path, std::chrono::milliseconds lockWait)
    : m_path(std::move(path)), m_lockWait(lockWait) {}

std::string CIniFileProfile::GetProfileString(const std::string& section, const std::string& entry,
                                              const std::string& defaultValue) const {
    std::string text;
    if (ReadFileBytes(m_path, text) != EFileRead::Read) {
        return defaultValue;
    }
    return CIniDocument(std::move(text)).Value(section, entry).value_or(defaultValue);
}

bool CIniFileProfile::WriteProfileString(const std::string& section, const std::string& entry,
                                         const std::string& value) {
    return Update(m_path, m_lockWait,
                  [&](CIniDocument& document) { return document.SetValue(section, entry, value); });
}

bool CIniFileProfile::RemoveProfileEntry(const std::string& section, const std::string& entry) {
    return Update(m_path, m_lockWait,
                  [&](CIniDocument& document) { return document.Remove(section, entry); });
}
