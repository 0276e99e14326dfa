// The causes of the Win32 error codes, as the Windows class library's file exception maps them
// (its OsErrorToException table), and the codes that say a path names nothing or something
// already.
#include "platform/CFileException.h"

#include <windows.h>

// Many codes fold into one cause, so the cause alone cannot give the code back. The cast matches
// the unsigned type of the Win32 codes: a negative err such as -1 becomes 4294967295, matches no
// case and ends as GENERIC.
int CFileException::OsErrorToCause(int err) {
    switch (static_cast<DWORD>(err)) {
    case NO_ERROR:
        return NONE;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_HANDLE: // so the class library has it
    case ERROR_NO_MORE_FILES:
    case ERROR_DISK_CHANGE:
        return FILE_NOT_FOUND;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_SAME_DEVICE:
    case ERROR_WRONG_DISK:
    case ERROR_DUP_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_NET_NAME:
    case ERROR_SHARING_PAUSED:
    case ERROR_ALREADY_ASSIGNED:
    // The system's meaning of this code is a file name that is too long, hence a path cause.
    case ERROR_BUFFER_OVERFLOW:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_LEVEL:
    case ERROR_NO_VOLUME_LABEL:
    case ERROR_DIR_NOT_ROOT:
    case ERROR_LABEL_TOO_LONG:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_META_EXPANSION_TOO_LONG:
    case ERROR_DIRECTORY:
        return BAD_PATH;
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_SHARING_BUFFER_EXCEEDED:
    case ERROR_TOO_MANY_NAMES:
    case ERROR_NO_MORE_SEARCH_HANDLES:
        return TOO_MANY_OPEN_FILES;
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_ACCESS:
    case ERROR_WRITE_PROTECT:
    case ERROR_WRITE_FAULT:
    case ERROR_NETWORK_BUSY:
    case ERROR_BAD_NET_RESP:
    case ERROR_NETNAME_DELETED:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_REQ_NOT_ACCEP:
    // This code and ERROR_ALREADY_EXISTS end as ACCESS_DENIED, so a caller that must know whether
    // the target was already there has to ask IsExistsError with the raw code.
    case ERROR_FILE_EXISTS:
    case ERROR_CANNOT_MAKE:
    case ERROR_INVALID_PASSWORD:
    case ERROR_BUSY:
    case ERROR_ALREADY_EXISTS:
    case ERROR_SWAPERROR:
        return ACCESS_DENIED;
    case ERROR_BAD_FORMAT:
    case ERROR_NOT_DOS_DISK:
    case ERROR_BAD_REM_ADAP:
    case ERROR_BAD_DEV_TYPE:
    case ERROR_INVALID_TARGET_HANDLE:
    case ERROR_INVALID_ORDINAL:
    case ERROR_INVALID_EXE_SIGNATURE:
    case ERROR_BAD_EXE_FORMAT:
        return INVALID_FILE;
    case ERROR_CURRENT_DIRECTORY:
    // A directory that still has entries shares the cause of removing the current one.
    case ERROR_DIR_NOT_EMPTY:
        return REMOVE_CURRENT_DIR;
    case ERROR_NO_SPOOL_SPACE:
        return DIRECTORY_FULL;
    case ERROR_BAD_LENGTH:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    // A failed read counts as a seek error here, while ERROR_WRITE_FAULT counts as denied access.
    case ERROR_READ_FAULT:
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK_ON_DEVICE:
        return BAD_SEEK;
    case ERROR_BAD_UNIT:
    case ERROR_NOT_READY:
    case ERROR_BAD_COMMAND:
    case ERROR_CRC:
    case ERROR_ADAP_HDW_ERR:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_NET_WRITE_FAULT:
    case ERROR_INVALID_CATEGORY:
    case ERROR_OPERATION_ABORTED:
    case ERROR_IO_INCOMPLETE:
    case ERROR_IO_PENDING:
        return HARD_IO;
    // Kept apart from the lock codes below: this one concerns opening a file that another handle
    // holds, those concern locked regions or drives.
    case ERROR_SHARING_VIOLATION:
        return SHARING_VIOLATION;
    case ERROR_LOCK_VIOLATION:
    case ERROR_DRIVE_LOCKED:
    case ERROR_LOCK_FAILED:
        return LOCK_VIOLATION;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
        return DISK_FULL;
    case ERROR_HANDLE_EOF:
        return END_OF_FILE;
    default:
        return GENERIC;
    }
}

// Works on the raw code, since the causes divide differently: ERROR_PATH_NOT_FOUND is true here
// though its cause is BAD_PATH, and ERROR_INVALID_HANDLE is false though its cause is
// FILE_NOT_FOUND.
bool CFileException::IsNotFoundError(int osError) {
    return osError == ERROR_FILE_NOT_FOUND || osError == ERROR_PATH_NOT_FOUND;
}

bool CFileException::IsExistsError(int osError) {
    return osError == ERROR_ALREADY_EXISTS || osError == ERROR_FILE_EXISTS;
}
