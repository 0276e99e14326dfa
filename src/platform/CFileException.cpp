/*
 * Turns a cause number and a file name into one English sentence, built once in the constructor
 * and kept, so that what() can point to a string that lives as long as the exception.
 */
#include "platform/CFileException.h"

#include <utility>

CFileException::CFileException(int cause, int osError, std::string fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)) {
    // Reads m_cause and m_strFileName, which the initialisers have set by now; changing these
    // public fields later does not change what().
    m_what = GetErrorMessage();
}

CFileException CFileException::FromErrno(int err, const std::string& fileName) {
    // The raw code is kept beside the cause, since different codes can end up as GENERIC.
    return CFileException(OsErrorToCause(err), err, fileName);
}

std::string CFileException::GetErrorMessage() const {
    // The conditional yields a temporary string in both cases; binding it to the reference keeps
    // it alive until the method returns.
    const std::string& name =
        m_strFileName.empty() ? std::string("an unnamed file") : m_strFileName;
    switch (m_cause) {
    case NONE:
        return "No error occurred.";
    case GENERIC:
        return "An unspecified error occurred while accessing " + name + ".";
    case FILE_NOT_FOUND:
        return name + " was not found.";
    case BAD_PATH:
        return name + " contains an invalid path.";
    case TOO_MANY_OPEN_FILES:
        return name + " could not be opened because there are too many open files.";
    case ACCESS_DENIED:
        return "Access to " + name + " was denied.";
    case INVALID_FILE:
        return "An invalid file handle was used for " + name + ".";
    case REMOVE_CURRENT_DIR:
        return name + " could not be removed because it is the current directory.";
    case DIRECTORY_FULL:
        return name + " could not be created because the directory is full.";
    case BAD_SEEK:
        return "Seek failed on " + name + ".";
    case HARD_IO:
        return "A hardware I/O error was reported while accessing " + name + ".";
    case SHARING_VIOLATION:
        return "A sharing violation occurred while accessing " + name + ".";
    case LOCK_VIOLATION:
        return "A locking violation occurred while accessing " + name + ".";
    case DISK_FULL:
        return "Disk full while accessing " + name + ".";
    case END_OF_FILE:
        return "An attempt was made to access " + name + " past its end.";
    // Reached by numbers outside ECause, which the plain int can hold.
    default:
        return "An unknown error occurred while accessing " + name + ".";
    }
}
