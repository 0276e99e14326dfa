// The body of a call log's rewrite from the record array: the log is taken as it stands
// then, each record of the array replaces the same call in the file (matched in order by its
// date and data, which the user never changes), the calls other programs have appended since
// the load stay where they are, the records of the array the file lacks follow, and the bytes
// where the file's loading stops follow them unchanged. Status 6 is never written.
#pragma once

#include "calls/CCallRecArray.h"
#include "calls/CLogBytes.h"
#include "platform/CFile.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

class CMergedLogBody {
public:
    // logPath names the current log in the errors thrown while it is read.
    CMergedLogBody(const CCallRecArray& recs, const std::string& logPath, CFile& temp);

    // Writes the body into the temporary file; current is the log as it stands (null: none).
    // Throws CFileException.
    void Write(CLogBytes* current);

private:
    std::span<const std::uint8_t> KeyOf(std::size_t index);
    void DropKeysBefore(std::size_t index);
    void TakeFileRecord(const std::uint8_t* record);
    void PutRecord(std::size_t index);
    void Put(const std::uint8_t* bytes, std::size_t count);
    void FlushIfFull();
    void Flush();

    const CCallRecArray& m_recs;
    const std::string& m_logPath;
    CFile& m_temp;
    std::vector<std::uint8_t> m_chunk;
    std::size_t m_next = 0;             // the first record of recs not yet matched or passed
    std::vector<std::size_t> m_skipped; // records passed over, in order
    std::deque<std::vector<std::uint8_t>> m_keys; // keys of records m_keyed - size on
    std::size_t m_keyed = 0;
};
