// Replacing a call log as a whole without ever leaving the path without a complete log: the new
// content goes to the temporary file (the path with ".sav" appended) and onto the disk, the old
// log becomes the backup (".bak" appended), the temporary file takes the log's name, and the
// folder is put onto the disk. The log is locked for the whole rewrite, so that no call is
// appended to the old file after its content was taken; a log path that is a symbolic link is
// written through to the file it leads to, with the companions beside that file.
#pragma once

#include "calls/CLogBytes.h"
#include "platform/CFile.h"
#include "platform/CMessageBox.h"

#include <functional>
#include <string>

// The steps of a rewrite, in order; a test seam is told after each one has been done.
enum class ERewriteStep {
    CREATE_TEMP,     // the temporary file is created (an old one replaced)
    WRITE_SIGNATURE, // "FskLog" is written into it
    WRITE_RECORDS,   // the records (and any bytes kept from the old log) are written
    SYNC_TEMP,       // the temporary file is on the disk and closed
    REMOVE_BACKUP,   // an old backup is deleted
    MAKE_BACKUP,     // the old log is also named as the backup
    RENAME_TEMP,     // the temporary file has replaced the log
    SYNC_FOLDER,     // the folder's new entries are on the disk
};

// Called after each step; a test may end the process there to see what a crash leaves.
using CRewriteSeam = std::function<void(ERewriteStep)>;

// Writes the body of the new log; it throws CFileException when a write fails. current holds
// the log as it stands, locked, or is null when no file is at the path.
using CLogBodyWriter = std::function<void(CFile& temp, CLogBytes* current)>;

// Decides, with the log locked, whether the rewrite is needed at all.
using CLogRewriteCheck = std::function<bool(CLogBytes* current)>;

std::string TempPathOf(const std::string& logPath);
std::string BackupPathOf(const std::string& logPath);

struct CLogRewriteOptions {
    CLogRewriteCheck needed; // none: always rewrite
    std::string backupPath;  // where the old log is kept; empty: the usual backup
    CRewriteSeam seam;       // for tests
};

// Rewrites the log at logPath with the signature and what writeBody writes. False after a file
// error, shown in box: until the temporary file has replaced the log, the log is unchanged.
// True also when options.needed found nothing to do.
bool RewriteLogFile(const std::string& logPath, const CLogBodyWriter& writeBody, CMessageBox& box,
                    const CLogRewriteOptions& options = {});
