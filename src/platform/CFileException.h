// A failed file operation: the cause number that chooses the user's message, the system's own
// error code (errno on POSIX, the Win32 error code on Windows) and the name of the file. Thrown
// by CFile; shown to the user by ShowFileError.
#pragma once

#include <exception>
#include <string>

class CFileException : public std::exception {
public:
    // Cause numbers. 1 to 13 have a Russian message of their own; the others are reported in
    // the standard English form.
    enum ECause : int {
        NONE = 0,
        GENERIC = 1,
        FILE_NOT_FOUND = 2,
        BAD_PATH = 3,
        TOO_MANY_OPEN_FILES = 4,
        ACCESS_DENIED = 5,
        INVALID_FILE = 6,
        REMOVE_CURRENT_DIR = 7,
        DIRECTORY_FULL = 8,
        BAD_SEEK = 9,
        HARD_IO = 10,
        SHARING_VIOLATION = 11,
        LOCK_VIOLATION = 12,
        DISK_FULL = 13,
        END_OF_FILE = 14,
    };

    CFileException(int cause, int osError, std::string fileName);

    // The exception for a failed system call with the system's error code err on fileName.
    static CFileException FromErrno(int err, const std::string& fileName);

    // The cause that a system error code stands for; GENERIC for the ones without a closer
    // cause (on Windows the class library's own table of Win32 codes).
    static int OsErrorToCause(int err);

    // Whether a system error code says that nothing is at the path (a missing file or folder),
    // or that something already is.
    static bool IsNotFoundError(int osError);
    static bool IsExistsError(int osError);

    // The standard English report of this exception (one sentence naming the file).
    std::string GetErrorMessage() const;

    const char* what() const noexcept override { return m_what.c_str(); }

    int m_cause;
    int m_lOsError;
    std::string m_strFileName;

private:
    std::string m_what;
};
