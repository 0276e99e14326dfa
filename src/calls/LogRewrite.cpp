#include "calls/LogRewrite.h"

#include "calls/ShowFileError.h"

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
                    const CRewriteSeam& seam) {
    const auto done = [&seam](ERewriteStep step) {
        if (seam) {
            seam(step);
        }
    };
    const std::string tempPath = TempPathOf(logPath);
    const std::string backupPath = BackupPathOf(logPath);
    CFile temp;
    bool result = false;
    try {
        CFileException error(CFileException::NONE, 0, tempPath);
        if (!temp.Open(tempPath,
                       CFile::MODE_CREATE | CFile::MODE_WRITE | CFile::SHARE_DENY_NONE |
                           CFile::TYPE_BINARY,
                       &error)) {
            throw error;
        }
        done(ERewriteStep::CREATE_TEMP);
        temp.Write(kSignature.data(), kSignature.size());
        done(ERewriteStep::WRITE_SIGNATURE);
        writeBody(temp);
        done(ERewriteStep::WRITE_RECORDS);
        temp.Flush();
        temp.Close();
        done(ERewriteStep::SYNC_TEMP);

        CFileStatus status;
        if (CFile::GetStatus(logPath, status)) {
            if (CFile::GetStatus(backupPath, status)) {
                CFile::Remove(backupPath);
            }
            done(ERewriteStep::REMOVE_BACKUP);
            // A second name keeps a log at the path until the new one replaces it atomically;
            // where the file system has no links, the log is renamed as before.
            try {
                CFile::Link(logPath, backupPath);
            } catch (const CFileException&) {
                CFile::Rename(logPath, backupPath);
            }
            done(ERewriteStep::MAKE_BACKUP);
        }
        CFile::Rename(tempPath, logPath);
        done(ERewriteStep::RENAME_TEMP);
        CFile::SyncFolderOf(logPath);
        done(ERewriteStep::SYNC_FOLDER);
        result = true;
    } catch (const CFileException& e) {
        ShowFileError(e, box);
    }
    temp.Abort();
    return result;
}
