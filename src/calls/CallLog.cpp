#include "calls/CallLog.h"

#include "calls/CMergedLogBody.h"
#include "calls/CallLogRepair.h"
#include "calls/LogLock.h"
#include "calls/ShowFileError.h"
#include "platform/Cp1251.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Writes the signature into a file that is empty; a signature that did not reach the disk
// whole is taken back, as a few stray bytes would make the file no log at all.
void WriteSignature(CFile& file) {
    try {
        file.Write(LOG_SIGNATURE.data(), LOG_SIGNATURE.size());
        file.Flush();
    } catch (const CFileException&) {
        try {
            file.SetLength(0);
        } catch (const CFileException&) {
        }
        throw;
    }
}

// Makes the missing or empty log at path a log holding the signature alone. A file that has
// meanwhile got content is left as it is.
bool CreateEmptyLog(const std::string& path, CMessageBox& box) {
    try {
        CFile file;
        CFileException error(CFileException::NONE, 0, path);
        if (!file.Open(path,
                       CFile::MODE_CREATE | CFile::MODE_NO_TRUNCATE | CFile::MODE_WRITE |
                           CFile::SHARE_DENY_NONE | CFile::TYPE_BINARY,
                       &error)) {
            throw error;
        }
        const CFileStatus status = file.GetStatus();
        if (!status.m_bRegular) {
            return false;
        }
        file.Lock(true);
        if (file.GetLength() == 0) {
            WriteSignature(file);
        }
        file.Close();
        CFile::SyncFolderOf(path);
        return true;
    } catch (const CFileException& e) {
        ShowFileError(e, box);
        return false;
    }
}

// Refuses a file at path that is not a call log, telling the user. True when path holds a
// call log, an empty file or nothing.
bool MayReplaceLog(const std::string& path, CMessageBox& box) {
    const CLogView view = OpenCallLog(path);
    switch (view.state) {
    case ELogState::LOADED:
    case ELogState::EMPTY:
    case ELogState::MISSING:
        return true;
    case ELogState::NOT_A_LOG:
        box.ShowAppMessage(NotALogText(path), CMessageBox::ICON_ERROR);
        return false;
    case ELogState::UNREADABLE:
        ShowFileError(CFileException::FromErrno(view.osError, path), box);
        return false;
    }
    return false;
}

// The number of records the lengths chain through from the first one and the bytes they span:
// room for them, so that the array never moves its storage while a log loads.
std::pair<std::size_t, std::size_t> ChainedRecords(CLogBytes& file) {
    std::size_t chained = 0;
    std::uint64_t at = LOG_SIGNATURE.size();
    for (;; ++chained) {
        const std::span<const std::uint8_t> rest = file.At(at);
        if (rest.size() < CCallRec::SHORTEST_LOADED) {
            break;
        }
        const std::size_t length = CCallRec::StoredLength(rest.data());
        if (length < CCallRec::SHORTEST_LOADED - 1 || length > rest.size()) {
            break;
        }
        at += length;
    }
    return {chained, static_cast<std::size_t>(at - LOG_SIGNATURE.size())};
}

} // namespace

bool HasLogSignature(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= LOG_SIGNATURE.size() &&
           std::memcmp(bytes.data(), LOG_SIGNATURE.data(), LOG_SIGNATURE.size()) == 0;
}

CLogView OpenCallLog(const std::string& path) {
    CLogView view;
    CFileStatus status;
    if (!CFile::GetStatus(path, status, &view.osError)) {
        view.state = CFileException::IsNotFoundError(view.osError) ? ELogState::MISSING
                                                                   : ELogState::UNREADABLE;
        return view;
    }
    view.fileLength = status.m_size;
    if (!status.m_bRegular) {
        view.state = ELogState::NOT_A_LOG;
        return view;
    }
    CFileException error(CFileException::NONE, 0, path);
    if (!OpenLockedLog(path, CFile::MODE_READ | CFile::SHARE_DENY_WRITE | CFile::TYPE_BINARY, false,
                       view.file, &error)) {
        view.state = CFileException::IsNotFoundError(error.m_lOsError) ? ELogState::MISSING
                                                                       : ELogState::UNREADABLE;
        view.osError = error.m_lOsError;
        return view;
    }
    try {
        view.fileLength = view.file.GetLength();
        std::uint8_t head[LOG_SIGNATURE.size()] = {};
        const std::size_t n = view.file.ReadAt(0, head, sizeof head);
        view.state = view.fileLength == 0         ? ELogState::EMPTY
                     : HasLogSignature({head, n}) ? ELogState::LOADED
                                                  : ELogState::NOT_A_LOG;
    } catch (const CFileException& e) {
        view.state = ELogState::UNREADABLE;
        view.osError = e.m_lOsError;
    }
    if (view.state != ELogState::LOADED) {
        view.file.Abort();
    }
    return view;
}

std::string NotALogText(const std::string& path) {
    return FileErrorFormat(path, "файл не является журналом вызовов и оставлен без изменений"_cp);
}

namespace {

// The loader's walk, onRecord called in place for each record. The records in one window of
// the bytes are walked without asking for the window again: a record's checks see the same
// bytes as a window of its own, while more than a record can cover is left in it, or all that
// is left of the file.
template <class FRecord> CLogLoadResult WalkRecords(CLogBytes& file, FRecord&& onRecord) {
    CLogLoadResult result;
    result.fileLength = file.Length();
    std::uint64_t offset = LOG_SIGNATURE.size();
    try {
        if (!HasLogSignature(file.At(0))) {
            result.state = ELogState::NOT_A_LOG;
            return result;
        }
        result.state = ELogState::LOADED;
        for (bool walking = true; walking;) {
            // The window holds the rest of the file, or more than any record can cover: the
            // checks on it are the checks on the whole rest.
            const std::span<const std::uint8_t> window = file.At(offset);
            const bool toTheEnd = offset + window.size() >= result.fileLength || file.Shrank();
            std::size_t at = 0;
            do {
                const std::size_t remaining = window.size() - at;
                if (remaining < CCallRec::SHORTEST_LOADED) {
                    result.stop = remaining == 0 ? ELoadStop::END_OF_FILE : ELoadStop::SHORT_TAIL;
                    walking = false;
                    break;
                }
                const std::uint8_t* record = window.data() + at;
                const std::size_t length = CCallRec::StoredLength(record);
                if (length > remaining) {
                    result.stop = ELoadStop::LENGTH_PAST_END;
                    walking = false;
                    break;
                }
                if (!onRecord(record, remaining)) {
                    result.stop = ELoadStop::REJECTED;
                    result.fault = CCallRec::CheckRecord(record, remaining);
                    walking = false;
                    break;
                }
                at += length;
                ++result.records;
            } while (toTheEnd || window.size() - at >= CLogBytes::LOOKAHEAD);
            offset += at;
        }
    } catch (const CFileException& e) {
        result.readError = e;
    }
    if (file.Shrank() && !result.readError) {
        result.readError = CFileException(CFileException::END_OF_FILE, 0, std::string());
    }
    result.stopOffset = std::min(offset, result.fileLength);
    return result;
}

// The reader's checks alone.
bool IsLoadedRecord(const std::uint8_t* record, std::size_t remaining) {
    return CCallRec::CheckRecord(record, remaining) == CCallRec::EFault::NONE;
}

} // namespace

CLogLoadResult WalkLogRecords(CLogBytes& file, const CLogRecordReader& onRecord) {
    return WalkRecords(file, onRecord);
}

CLogLoadResult CheckCallLog(CLogBytes& file) {
    return WalkRecords(file, IsLoadedRecord);
}

namespace {

// The loading walk: every record is checked now, so that loading stops where it always has;
// add puts an accepted record in recs (its bytes and contents size given), which makes its
// CCallRec when it is asked for. The sink gets the record filled from the same bytes, its
// display text derived only if the sink reads it.
template <class FAdd>
CLogLoadResult WalkInto(CLogBytes& file, const CCallRowSink& sink, const CLocalTime& now,
                        FAdd&& add) {
    CCallRec scratch;
    return WalkRecords(file, [&](const std::uint8_t* record, std::size_t remaining) {
        std::size_t contents = 0;
        if (CCallRec::CheckRecord(record, remaining, &contents) != CCallRec::EFault::NONE) {
            return false;
        }
        const std::size_t index = add(record, contents);
        if (sink) {
            scratch.FillFromStored(record, now, true);
            sink(scratch, index, true);
        }
        return true;
    });
}

} // namespace

CLogLoadResult WalkCallLog(CLogBytes& file, CCallRecArray& recs, const CCallRowSink& sink,
                           const CClock& clock) {
    // One reading of the clock serves every record, whenever its texts are derived.
    const CLocalTime now = clock.Now();
    try {
        const auto [count, bytes] = ChainedRecords(file);
        recs.ReserveStored(count, bytes);
    } catch (const CFileException&) {
        // the walk meets the same failure and reports it
    }
    return WalkInto(file, sink, now, [&](const std::uint8_t* record, std::size_t contents) {
        return recs.AddStored(record, contents, now);
    });
}

CLogLoadResult WalkCallLog(std::span<const std::uint8_t> file, CCallRecArray& recs,
                           const CCallRowSink& sink, const CClock& clock) {
    CLogSpanBytes bytes(file);
    return WalkCallLog(bytes, recs, sink, clock);
}

namespace {

// The walk of the log at path by walk, over the open log, with the outcome of a path that
// holds no log to walk.
CLogLoadResult WalkViewAt(const std::string& path,
                          const std::function<CLogLoadResult(CLogView&)>& walk) {
    CLogView view = OpenCallLog(path);
    if (view.state == ELogState::LOADED) {
        CLogLoadResult result = walk(view);
        if (result.readError) {
            result.readError->m_strFileName = path;
        }
        return result;
    }
    CLogLoadResult result;
    result.state = view.state;
    result.osError = view.osError;
    result.fileLength = view.fileLength;
    return result;
}

// The same, the log read in pieces that are not kept.
CLogLoadResult WalkLogAt(const std::string& path,
                         const std::function<CLogLoadResult(CLogBytes&)>& walk) {
    return WalkViewAt(path, [&](CLogView& view) {
        CLogFileBytes bytes(view.file, view.fileLength);
        return walk(bytes);
    });
}

} // namespace

CLogLoadResult ReadCallLog(const std::string& path, CCallRecArray& recs, const CCallRowSink& sink,
                           const CClock& clock) {
    recs.RemoveAll();
    const CLocalTime now = clock.Now();
    // The file's bytes are read straight into the array, which keeps them: no record is copied.
    // A record takes at least 12 bytes, which bounds their number; room for the entries that
    // are never used costs address space only.
    return WalkViewAt(path, [&](CLogView& view) {
        const auto length = static_cast<std::size_t>(view.fileLength);
        recs.ReserveStored(length / (CCallRec::SHORTEST_LOADED - 1), 0);
        CLogImageBytes bytes(view.file, view.fileLength, recs.ExtendImage(length));
        return WalkInto(bytes, sink, now, [&](const std::uint8_t* record, std::size_t) {
            return recs.AddImageRecord(record, now);
        });
    });
}

CLogLoadResult StreamCallLog(const std::string& path,
                             const std::function<void(const CCallRec& rec)>& each,
                             const CClock& clock) {
    const CFixedClock now(clock.Now());
    CCallRec scratch;
    return WalkLogAt(path, [&](CLogBytes& bytes) {
        return WalkRecords(bytes, [&](const std::uint8_t* record, std::size_t remaining) {
            if (scratch.ReadFrom(record, remaining, now) < 0) {
                return false;
            }
            each(scratch);
            return true;
        });
    });
}

CLogLoadResult StreamStoredCallLog(const std::string& path,
                                   const std::function<void(const CStoredCallRec& rec)>& each) {
    return WalkLogAt(path, [&](CLogBytes& bytes) {
        return WalkRecords(bytes, [&](const std::uint8_t* record, std::size_t remaining) {
            if (!IsLoadedRecord(record, remaining)) {
                return false;
            }
            each(CStoredCallRec(record));
            return true;
        });
    });
}

CLogLoadResult CheckCallLog(const std::string& path) {
    return WalkLogAt(path, [](CLogBytes& bytes) { return CheckCallLog(bytes); });
}

CLogLoadResult LoadCallLog(const std::string& path, CCallRecArray& recs, const CCallRowSink& sink,
                           CMessageBox& box, const CClock& clock) {
    const bool recovered = RecoverInterruptedRewrite(path, box);
    CLogLoadResult result = ReadCallLog(path, recs, sink, clock);
    result.recovered = recovered;
    switch (result.state) {
    case ELogState::LOADED:
        if (result.readError) {
            ShowFileError(*result.readError, box);
        }
        break;
    case ELogState::MISSING:
    case ELogState::EMPTY:
        result.created = CreateEmptyLog(path, box);
        break;
    case ELogState::NOT_A_LOG:
        box.ShowAppMessage(NotALogText(path), CMessageBox::ICON_ERROR);
        break;
    case ELogState::UNREADABLE:
        ShowFileError(CFileException::FromErrno(result.osError, path), box);
        break;
    }
    return result;
}

bool SaveCallLog(const std::string& path, const CCallRecArray& recs, bool changed, CMessageBox& box,
                 const CRewriteSeam& seam) {
    if (!changed) {
        return true;
    }
    if (!MayReplaceLog(path, box)) {
        return false;
    }
    const auto writeBody = [&recs, &path](CFile& temp, CLogBytes* current) {
        CMergedLogBody(recs, path, temp).Write(current);
    };
    CLogRewriteOptions options;
    options.seam = seam;
    return RewriteLogFile(path, writeBody, box, options);
}

namespace {

// Opens the file at path for appending: created when missing, never truncated, an empty one
// given the signature. False when it cannot be opened or is no call log (*osError 0 then).
bool OpenAppendFile(const std::string& path, CFile& logFile, CMessageBox& box, int* osError) {
    const auto fail = [osError](int error) {
        if (osError != nullptr) {
            *osError = error;
        }
        return false;
    };
    CFile file;
    CFileException error(CFileException::NONE, 0, path);
    if (!OpenLockedLog(path,
                       CFile::MODE_READ_WRITE | CFile::SHARE_DENY_NONE | CFile::MODE_CREATE |
                           CFile::MODE_NO_TRUNCATE | CFile::TYPE_BINARY,
                       true, file, &error)) {
        return fail(error.m_lOsError);
    }
    try {
        const CFileStatus status = file.GetStatus();
        if (!status.m_bRegular) {
            return fail(0);
        }
        if (status.m_size == 0) {
            WriteSignature(file);
            CFile::SyncFolderOf(path);
        } else {
            // Calls are appended only to a call log.
            std::uint8_t head[LOG_SIGNATURE.size()] = {};
            const std::size_t n = file.ReadAt(0, head, sizeof head);
            if (!HasLogSignature({head, n})) {
                return fail(0);
            }
        }
    } catch (const CFileException& e) {
        ShowFileError(e, box);
        return fail(e.m_lOsError);
    }
    file.Unlock();
    logFile = std::move(file);
    return true;
}

} // namespace

bool OpenLogForAppend(const std::string& path, CFile& logFile, CMessageBox& box, int* osError,
                      bool* repaired) {
    if (logFile.IsOpen()) {
        return true;
    }
    RecoverInterruptedRewrite(path, box);
    if (!OpenAppendFile(path, logFile, box, osError)) {
        return false;
    }
    // A damaged log is repaired now, so that the user hears of it when capture begins rather
    // than with the first call.
    const bool ready = PrepareLogForAppend(logFile, box, repaired);
    logFile.Unlock();
    if (!ready) {
        logFile.Abort();
        if (osError != nullptr) {
            *osError = 0;
        }
    }
    return ready;
}

bool PrepareLogForAppend(CFile& logFile, CMessageBox& box, bool* repaired) {
    const std::string path = logFile.GetFilePath();
    bool healTried = false;
    for (int follow = 0;; ++follow) {
        logFile.Lock(true);
        if (!IsFileAtItsPath(logFile) && follow < 16) {
            // A rewrite or a repair has put another file at the path (or the log was moved
            // away): the calls go to the log the path names now.
            CFile next;
            if (!OpenAppendFile(path, next, box, nullptr)) {
                logFile.Unlock();
                return false;
            }
            logFile = std::move(next);
            continue;
        }
        if (healTried) {
            return true;
        }
        try {
            const std::uint64_t length = logFile.GetLength();
            if (length == 0) {
                // Emptied by another program: a log again, or no call goes in.
                try {
                    WriteSignature(logFile);
                    return true;
                } catch (const CFileException& e) {
                    ShowFileError(e, box);
                    logFile.Unlock();
                    return false;
                }
            }
            CLogFileBytes bytes(logFile, length);
            const CLogLoadResult check = CheckCallLog(bytes);
            if (check.state != ELogState::LOADED) {
                logFile.Unlock();
                return false; // no longer a call log: nothing is appended to it
            }
            if (check.IsComplete() || check.readError) {
                return true;
            }
        } catch (const CFileException&) {
            return true; // the append itself meets the failure and reports it
        }
        // Calls appended behind the damage would be hidden from every load: repair first. When
        // that fails (the user has been told), the call is appended all the same.
        logFile.Unlock();
        healTried = true;
        if (HealCallLog(path, box) && repaired != nullptr) {
            *repaired = true;
        }
    }
}

namespace {

// The message of a log recovered from a copy, in pieces around the file names.
constexpr std::string_view kRecoveredLog = "Журнал вызовов "_cp;
constexpr std::string_view kRecoveredFrom = " не найден. Он восстановлен из файла "_cp;
constexpr std::string_view kRecordsCount = " (записей: "_cp;
constexpr std::string_view kFilesKept = "); файлы "_cp;
constexpr std::string_view kAnd = " и "_cp;
constexpr std::string_view kKeptUnchanged = " оставлены без изменений."_cp;

// Puts a copy of the records of the log at source at path, where no file stands, as a repair
// would keep them (the copy loads to its end, so that no repair of it replaces the companions
// kept as they were). Through a file of its own beside path, so that the path never holds half
// a copy. False when a file has appeared at the path meanwhile; throws CFileException.
bool CopyLogFile(const std::string& source, const std::string& path) {
    CLogView from = OpenCallLog(source);
    if (from.state != ELogState::LOADED) {
        return false;
    }
    const std::string copyPath = path + ".copy";
    CFile copy(copyPath, CFile::MODE_CREATE | CFile::MODE_WRITE | CFile::TYPE_BINARY);
    try {
        CLogFileBytes bytes(from.file, from.fileLength);
        copy.Write(LOG_SIGNATURE.data(), LOG_SIGNATURE.size());
        WriteSalvagedRecords(bytes, copy);
        copy.Flush();
        copy.Close();
        bool placed = true;
        try {
            CFile::Link(copyPath, path);
        } catch (const CFileException& e) {
            if (CFileException::IsExistsError(e.m_lOsError)) {
                placed = false;
            } else {
                CFile::Rename(copyPath, path);
            }
        }
        CFileStatus status;
        if (CFile::GetStatus(copyPath, status)) {
            CFile::Remove(copyPath);
        }
        CFile::SyncFolderOf(path);
        return placed;
    } catch (const CFileException&) {
        copy.Abort();
        try {
            CFile::Remove(copyPath);
        } catch (const CFileException&) {
        }
        throw;
    }
}

} // namespace

bool RecoverInterruptedRewrite(const std::string& linkedPath, CMessageBox& box) {
    // A rewrite leaves its files beside the file a link leads to.
    const std::string path = CFile::ResolveLinks(linkedPath);
    CFileStatus status;
    int osError = 0;
    if (CFile::GetStatus(path, status, &osError) || !CFileException::IsNotFoundError(osError)) {
        return false;
    }
    const std::string temp = TempPathOf(path);
    const std::string backup = BackupPathOf(path);
    // What each candidate holds, as the loader reads it.
    const auto examine = [](const std::string& candidate) {
        CLogView view = OpenCallLog(candidate);
        CLogLoadResult check;
        check.state = view.state;
        if (view.state == ELogState::LOADED) {
            CLogFileBytes bytes(view.file, view.fileLength);
            check = CheckCallLog(bytes);
        }
        return check;
    };
    const CLogLoadResult saved = examine(temp);
    if (saved.state != ELogState::LOADED) {
        return false;
    }
    const CLogLoadResult backed = examine(backup);
    const bool backupIsLog = backed.state == ELogState::LOADED;
    try {
        if (saved.IsComplete() && (!backupIsLog || saved.records >= backed.records)) {
            // A link, unlike a rename, never replaces a log that has appeared at the path
            // meanwhile.
            bool linked = true;
            try {
                CFile::Link(temp, path);
            } catch (const CFileException& e) {
                if (CFileException::IsExistsError(e.m_lOsError)) {
                    return false;
                }
                linked = false;
            }
            if (linked) {
                CFile::Remove(temp);
            } else {
                CFile::Rename(temp, path);
            }
            CFile::SyncFolderOf(path);
            return true;
        }
        // The temporary file may be what a failed rewrite left: every file stays as it is and
        // the log becomes a copy of the one holding more calls.
        const bool fromBackup = backupIsLog && backed.records > saved.records;
        const std::string& source = fromBackup ? backup : temp;
        const std::size_t records = fromBackup ? backed.records : saved.records;
        if (!CopyLogFile(source, path)) {
            return false;
        }
        std::string reason(kRecoveredLog);
        reason += Utf8ToCp1251(path);
        reason += kRecoveredFrom;
        reason += Utf8ToCp1251(source);
        reason += kRecordsCount;
        reason += std::to_string(records);
        reason += kFilesKept;
        reason += Utf8ToCp1251(temp);
        reason += kAnd;
        reason += Utf8ToCp1251(backup);
        reason += kKeptUnchanged;
        box.ShowAppMessage(reason, CMessageBox::ICON_WARNING);
        return true;
    } catch (const CFileException& e) {
        ShowFileError(e, box);
        return false;
    }
}
