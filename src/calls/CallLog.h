// The call log file: the signature "FskLog", then the records back to back, oldest first.
// Loading walks the file once, read in pieces; records are appended one at a time with a flush
// to the disk; a rewrite goes through the temporary and the backup file. A file at the log path
// that is not a call log is never truncated, overwritten or appended to. Every program writing
// one log takes its lock (LogLock.h), so that several may capture into it at once.
#pragma once

#include "calls/CCallRec.h"
#include "calls/CCallRecArray.h"
#include "calls/CLogBytes.h"
#include "calls/CStoredCallRec.h"
#include "calls/LogRewrite.h"
#include "platform/CClock.h"
#include "platform/CFile.h"
#include "platform/CMessageBox.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

inline constexpr std::string_view LOG_SIGNATURE = "FskLog";

// Where a loaded record goes besides the array: the call list's row insertion. It gets the
// record (the same as the array's, valid during the call only; its display text is derived
// when first read), its index in the array and whether it goes to the top.
using CCallRowSink = std::function<void(const CCallRec& rec, std::size_t arrayIndex, bool atTop)>;

// What was found at the log path.
enum class ELogState {
    LOADED,     // a call log; its records up to the stop are loaded
    MISSING,    // no file at the path
    EMPTY,      // an empty file
    NOT_A_LOG,  // too short, another signature, or not a plain file
    UNREADABLE, // exists but cannot be opened or read
};

// Why the walk of a call log ended.
enum class ELoadStop {
    END_OF_FILE,     // every byte was read
    SHORT_TAIL,      // 12 bytes or fewer were left
    LENGTH_PAST_END, // a record's length exceeds the bytes left
    REJECTED,        // a record failed a check of the reader
};

struct CLogLoadResult {
    ELogState state = ELogState::MISSING;
    std::size_t records = 0;      // records loaded
    std::uint64_t stopOffset = 0; // offset of the first byte not loaded
    std::uint64_t fileLength = 0;
    ELoadStop stop = ELoadStop::END_OF_FILE;
    CCallRec::EFault fault = CCallRec::EFault::NONE; // for REJECTED
    int osError = 0;                                 // for UNREADABLE
    bool created = false;   // a new log holding the signature alone was made
    bool recovered = false; // a complete temporary file of an interrupted rewrite became the log
    // A read failed, or the file became shorter while it was read (another program truncated
    // it): the records before that are loaded, and this is the error to report.
    std::optional<CFileException> readError;

    bool IsComplete() const {
        return state == ELogState::LOADED && stopOffset == fileLength && !readError;
    }
};

// The log at a path, open for reading (and locked shared) when it is a call log.
struct CLogView {
    ELogState state = ELogState::MISSING; // LOADED: a call log, open
    int osError = 0;                      // for UNREADABLE
    std::uint64_t fileLength = 0;
    CFile file;
};

// True when bytes begin with the signature.
bool HasLogSignature(std::span<const std::uint8_t> bytes);

// Finds out what is at path and opens it when it is a call log; changes nothing.
CLogView OpenCallLog(const std::string& path);

// Walks the records of a whole log file as the loader reads them, adding each record to recs
// (as its stored bytes, read back as the reader reads them when first asked for) and handing it
// to sink, to the top. A read error or a file that
// became shorter ends the walk and is kept in readError.
CLogLoadResult WalkCallLog(CLogBytes& file, CCallRecArray& recs, const CCallRowSink& sink,
                           const CClock& clock = CClock::System());
CLogLoadResult WalkCallLog(std::span<const std::uint8_t> file, CCallRecArray& recs,
                           const CCallRowSink& sink, const CClock& clock = CClock::System());

// Reads one record of a walk at record, with remaining bytes to the end of the file (or more
// than the record can cover); false when the record is refused.
using CLogRecordReader = std::function<bool(const std::uint8_t* record, std::size_t remaining)>;

// The loader's walk over the records, each handed to onRecord, up to where loading stops.
CLogLoadResult WalkLogRecords(CLogBytes& file, const CLogRecordReader& onRecord);

// The same walk with the reader's checks alone: how many records load and where it stops.
CLogLoadResult CheckCallLog(CLogBytes& file);

// Replaces the array's content with the records of the log at path; changes no file and shows
// nothing. The caller empties its own list first.
CLogLoadResult ReadCallLog(const std::string& path, CCallRecArray& recs, const CCallRowSink& sink,
                           const CClock& clock = CClock::System());

// Reads the log at path record by record as the loader does, handing each to each and keeping
// none: memory does not grow with the log. Changes no file and shows nothing.
CLogLoadResult StreamCallLog(const std::string& path,
                             const std::function<void(const CCallRec& rec)>& each,
                             const CClock& clock = CClock::System());

// The same walk handing each record in place, as its stored bytes: nothing is filled or decoded
// but what each reads.
CLogLoadResult StreamStoredCallLog(const std::string& path,
                                   const std::function<void(const CStoredCallRec& rec)>& each);

// Tells how far the log at path loads, with the reader's checks alone; keeps no record.
CLogLoadResult CheckCallLog(const std::string& path);

// The window's loader: ReadCallLog after recovering an interrupted rewrite; a missing or empty
// log is made a log with the signature alone; a file that is not a call log is left as it is
// and the user is told once, as of a log that could not be read whole.
CLogLoadResult LoadCallLog(const std::string& path, CCallRecArray& recs, const CCallRowSink& sink,
                           CMessageBox& box = CMessageBox::Default(),
                           const CClock& clock = CClock::System());

// Rewrites the log from the array when changed is set: records with status 6 are left out.
// The log is taken as it stands then: each record of the array replaces the same call in the
// file, the calls other programs have appended since the load are kept in their place, records
// of the array the file lacks follow, and the bytes where loading stops follow them unchanged.
// Refused (with a message) when the file at path is not a call log. True when nothing had to be
// done or the rewrite succeeded.
bool SaveCallLog(const std::string& path, const CCallRecArray& recs, bool changed,
                 CMessageBox& box = CMessageBox::Default(), const CRewriteSeam& seam = {});

// Opens logFile on path for appending (created when missing, never truncated; an empty file
// gets the signature first). False when it cannot be opened or the file is not a call log,
// with the system error code (0 for a file that is no call log) in *osError. A log that does not
// load to its end is repaired first (HealCallLog), so that the calls appended are not hidden.
// *repaired tells whether that repair was made.
bool OpenLogForAppend(const std::string& path, CFile& logFile,
                      CMessageBox& box = CMessageBox::Default(), int* osError = nullptr,
                      bool* repaired = nullptr);

// Makes the open log ready for one append and locks it: a log the path no longer names (a
// rewrite replaced it) is left for the one that does, and a log that does not load to its end
// is repaired (*repaired set then). False when no call log can be appended to; the file is
// then unlocked.
bool PrepareLogForAppend(CFile& logFile, CMessageBox& box, bool* repaired = nullptr);

// When no file is at path but a temporary file of a rewrite is, recovers the log: a temporary
// file that loads to its end and holds no fewer records than the backup becomes the log; else
// the more complete of the two is copied to the path, both are kept, and the user is told.
// True when a log was put at the path.
bool RecoverInterruptedRewrite(const std::string& path, CMessageBox& box = CMessageBox::Default());

// The text of the message for a file at the log path that is not a call log.
std::string NotALogText(const std::string& path);
