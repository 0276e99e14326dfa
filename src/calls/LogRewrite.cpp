#include "calls/LogRewrite.h"

#include "calls/LogLock.h"
#include "calls/ShowFileError.h"

#include <optional>
#include <string_view>

namespace {

constexpr std::string_view kSignature = "FskLog";

} // namespace

std::string TempPathOf(const std::string& logPath) {
    return logPath + ".sav";
}

std::string BackupPathOf(const std::string& logPath) {
    return logPath + ".bak";
}

bool RewriteLogFile(const std::string& logPath, const CLogBodyWriter& writeBody, CMessageBox& box,
                    const CLogRewriteOptions& options) {
    const auto done = [&options](ERewriteStep step) {
        if (options.seam) {
            options.seam(step);
        }
    };
    const std::string target = CFile::ResolveLinks(logPath);
    const std::string tempPath = TempPathOf(target);
    const std::string backupPath =
        options.backupPath.empty() ? BackupPathOf(target) : options.backupPath;
    CFile current;
    CFile temp;
    bool result = false;
    try {
        // The log is held from before its content is read until the new one has its name;
        // appenders waiting for it then find the new file at the path.
        CFileException error(CFileException::NONE, 0, target);
        std::optional<CLogFileBytes> currentBytes;
        if (OpenLockedLog(target, CFile::MODE_READ | CFile::TYPE_BINARY, true, current, &error)) {
            currentBytes.emplace(current, current.GetLength());
        } else if (!CFileException::IsNotFoundError(error.m_lOsError)) {
            throw error;
        }
        CLogBytes* bytes = currentBytes ? &*currentBytes : nullptr;
        if (options.needed && !options.needed(bytes)) {
            return true;
        }
        error = CFileException(CFileException::NONE, 0, tempPath);
        if (!temp.Open(tempPath,
                       CFile::MODE_CREATE | CFile::MODE_WRITE | CFile::SHARE_DENY_NONE |
                           CFile::TYPE_BINARY,
                       &error)) {
            throw error;
        }
        done(ERewriteStep::CREATE_TEMP);
        temp.Write(kSignature.data(), kSignature.size());
        done(ERewriteStep::WRITE_SIGNATURE);
        writeBody(temp, bytes);
        done(ERewriteStep::WRITE_RECORDS);
        temp.Flush();
        temp.Close();
        done(ERewriteStep::SYNC_TEMP);

        CFileStatus status;
        if (CFile::GetStatus(target, status)) {
            if (CFile::GetStatus(backupPath, status)) {
                CFile::Remove(backupPath);
            }
            done(ERewriteStep::REMOVE_BACKUP);
            // A second name keeps a log at the path until the new one replaces it atomically;
            // where the file system has no links, the log is renamed as before. Where no open
            // file can be replaced (Windows), the log, open here and maybe by appenders, is
            // renamed away: for a moment no log stands at the path, and a load after a crash
            // then takes the complete temporary file (RecoverInterruptedRewrite).
            bool linked = false;
            if (CFile::ReplacesOpenFiles()) {
                try {
                    CFile::Link(target, backupPath);
                    linked = true;
                } catch (const CFileException&) {
                }
            }
            if (!linked) {
                CFile::Rename(target, backupPath);
            }
            done(ERewriteStep::MAKE_BACKUP);
        }
        CFile::Rename(tempPath, target);
        done(ERewriteStep::RENAME_TEMP);
        CFile::SyncFolderOf(target);
        done(ERewriteStep::SYNC_FOLDER);
        result = true;
    } catch (const CFileException& e) {
        ShowFileError(e, box);
    }
    temp.Abort();
    current.Abort(); // lets the appenders waiting for the old file go on, to the new one
    return result;
}
