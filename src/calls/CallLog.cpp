#include "calls/CallLog.h"

#include "calls/ShowFileError.h"
#include "platform/Cp1251.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// The rewrite hands the records to the file in pieces of about this size.
constexpr std::size_t kWriteChunk = 1u << 20;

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
        if (status.m_size == 0) {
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
    const CLogView view = MapCallLog(path);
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

} // namespace

bool HasLogSignature(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= LOG_SIGNATURE.size() &&
           std::memcmp(bytes.data(), LOG_SIGNATURE.data(), LOG_SIGNATURE.size()) == 0;
}

CLogView MapCallLog(const std::string& path) {
    CLogView view;
    CFileStatus status;
    if (!CFile::GetStatus(path, status, &view.osError)) {
        view.state = view.osError == ENOENT ? ELogState::MISSING : ELogState::UNREADABLE;
        return view;
    }
    view.fileLength = status.m_size;
    if (!status.m_bRegular) {
        view.state = ELogState::NOT_A_LOG;
        return view;
    }
    if (status.m_size == 0) {
        view.state = ELogState::EMPTY;
        return view;
    }
    auto mapped = std::make_unique<CMappedFile>(path, false);
    if (!mapped->HasView()) {
        view.state = ELogState::UNREADABLE;
        view.osError = static_cast<int>(mapped->GetError());
        return view;
    }
    view.fileLength = mapped->GetView().size();
    view.state = HasLogSignature(mapped->GetView()) ? ELogState::LOADED : ELogState::NOT_A_LOG;
    view.mapped = std::move(mapped);
    return view;
}

std::string NotALogText(const std::string& path) {
    return FileErrorFormat(path, "файл не является журналом вызовов и оставлен без изменений"_cp);
}

CLogLoadResult WalkCallLog(std::span<const std::uint8_t> file, CCallRecArray& recs,
                           const CCallRowSink& sink, const CClock& clock) {
    CLogLoadResult result;
    result.fileLength = file.size();
    if (!HasLogSignature(file)) {
        result.state = ELogState::NOT_A_LOG;
        return result;
    }
    result.state = ELogState::LOADED;
    // Loading derives only display texts, which never depend on the time: one reading of the
    // clock serves every record.
    const CFixedClock now(clock.Now());
    std::size_t offset = LOG_SIGNATURE.size();
    std::size_t remaining = file.size() - offset;
    // Room for the records the lengths chain through, so that the array never moves them.
    std::size_t chained = 0;
    for (std::size_t at = offset; file.size() - at >= CCallRec::SHORTEST_LOADED; ++chained) {
        const std::size_t length = CCallRec::StoredLength(file.data() + at);
        if (length < CCallRec::SHORTEST_LOADED - 1 || length > file.size() - at) {
            break;
        }
        at += length;
    }
    recs.Reserve(recs.GetSize() + chained);
    CCallRec scratch;
    for (;;) {
        if (remaining < CCallRec::SHORTEST_LOADED) {
            result.stop = remaining == 0 ? ELoadStop::END_OF_FILE : ELoadStop::SHORT_TAIL;
            break;
        }
        const std::uint8_t* record = file.data() + offset;
        const std::size_t length = CCallRec::StoredLength(record);
        if (length > remaining) {
            result.stop = ELoadStop::LENGTH_PAST_END;
            break;
        }
        if (scratch.ReadFrom(record, remaining, now) < 0) {
            result.stop = ELoadStop::REJECTED;
            result.fault = CCallRec::CheckRecord(record, remaining);
            break;
        }
        // The record read is the one added: ReadFrom has applied the note rule that a copy
        // would apply again, so it is moved in, and the next record starts from a fresh one.
        const std::size_t index = recs.AddRead(std::move(scratch));
        scratch = CCallRec();
        if (sink) {
            sink(recs[index], index, true);
        }
        offset += length;
        remaining -= length;
        ++result.records;
    }
    result.stopOffset = offset;
    recs.SetUnreadTail(
        std::vector<std::uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(offset), file.end()));
    return result;
}

CLogLoadResult ReadCallLog(const std::string& path, CCallRecArray& recs, const CCallRowSink& sink,
                           const CClock& clock) {
    recs.RemoveAll();
    const CLogView view = MapCallLog(path);
    if (view.state == ELogState::LOADED) {
        return WalkCallLog(view.Bytes(), recs, sink, clock);
    }
    CLogLoadResult result;
    result.state = view.state;
    result.osError = view.osError;
    result.fileLength = view.fileLength;
    return result;
}

CLogLoadResult LoadCallLog(const std::string& path, CCallRecArray& recs, const CCallRowSink& sink,
                           CMessageBox& box, const CClock& clock) {
    const bool recovered = RecoverInterruptedRewrite(path, box);
    CLogLoadResult result = ReadCallLog(path, recs, sink, clock);
    result.recovered = recovered;
    switch (result.state) {
    case ELogState::LOADED:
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
    const auto writeBody = [&recs](CFile& temp) {
        std::vector<std::uint8_t> chunk;
        chunk.reserve(kWriteChunk + 0x10000);
        for (const CCallRec& rec : recs) {
            // Status 6 is never written; nor is a record the reader would refuse, which would
            // hide every record after it.
            if (rec.GetStatus() == CALL_TO_DELETE || !rec.AppendStoredForm(chunk)) {
                continue;
            }
            if (chunk.size() >= kWriteChunk) {
                temp.Write(chunk.data(), chunk.size());
                chunk.clear();
            }
        }
        temp.Write(chunk.data(), chunk.size());
        // What the last load could not read stays behind the records, byte for byte.
        const std::vector<std::uint8_t>& tail = recs.GetUnreadTail();
        temp.Write(tail.data(), tail.size());
    };
    return RewriteLogFile(path, writeBody, box, seam);
}

bool OpenLogForAppend(const std::string& path, CFile& logFile, CMessageBox& box) {
    if (logFile.IsOpen()) {
        return true;
    }
    RecoverInterruptedRewrite(path, box);
    CFile file;
    if (!file.Open(path, CFile::MODE_READ_WRITE | CFile::SHARE_DENY_NONE | CFile::MODE_CREATE |
                             CFile::MODE_NO_TRUNCATE | CFile::TYPE_BINARY)) {
        return false;
    }
    try {
        const CFileStatus status = file.GetStatus();
        if (!status.m_bRegular) {
            return false;
        }
        if (status.m_size == 0) {
            WriteSignature(file);
            CFile::SyncFolderOf(path);
        } else {
            // Calls are appended only to a call log.
            std::uint8_t head[LOG_SIGNATURE.size()] = {};
            const std::size_t n = file.Read(head, sizeof head);
            if (!HasLogSignature({head, n})) {
                return false;
            }
        }
    } catch (const CFileException& e) {
        ShowFileError(e, box);
        return false;
    }
    logFile = std::move(file);
    return true;
}

bool RecoverInterruptedRewrite(const std::string& path, CMessageBox& box) {
    CFileStatus status;
    int osError = 0;
    if (CFile::GetStatus(path, status, &osError) || osError != ENOENT) {
        return false;
    }
    const std::string temp = TempPathOf(path);
    if (MapCallLog(temp).state != ELogState::LOADED) {
        return false;
    }
    try {
        // A link, unlike a rename, never replaces a log that has appeared at the path meanwhile.
        bool linked = true;
        try {
            CFile::Link(temp, path);
        } catch (const CFileException& e) {
            if (e.m_lOsError == EEXIST) {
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
    } catch (const CFileException& e) {
        ShowFileError(e, box);
        return false;
    }
}
