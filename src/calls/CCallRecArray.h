// The records of the call list, held by value: the loaded records in file order (oldest
// first), then the records received since the load. Growing may move the records, so a
// reference to one is valid only until the next addition.
#pragma once

#include "calls/CCallRec.h"
#include "calls/CRecordStorage.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CCallRecArray {
    using Records = std::vector<CCallRec, CRecordStorage<CCallRec>>;

public:
    // Adds a copy (made by CopyFrom) at the end; returns its index.
    std::size_t Add(const CCallRec& rec);
    // Adds a record just filled by ReadFrom, moving it in. The same as Add for such a record,
    // whose note rule has been applied already, without copying its buffer and texts.
    std::size_t AddRead(CCallRec&& rec);
    // Makes room for count records in all, so that adding that many moves nothing.
    void Reserve(std::size_t count) { m_recs.reserve(count); }
    // Destroys every record and releases the storage.
    void RemoveAll();

    std::size_t GetSize() const { return m_recs.size(); }
    bool IsEmpty() const { return m_recs.empty(); }
    // The record at index; an index outside the array throws std::invalid_argument.
    CCallRec& GetAt(std::size_t index);
    const CCallRec& GetAt(std::size_t index) const;
    CCallRec& operator[](std::size_t index) { return GetAt(index); }
    const CCallRec& operator[](std::size_t index) const { return GetAt(index); }
    Records::const_iterator begin() const { return m_recs.begin(); }
    Records::const_iterator end() const { return m_recs.end(); }

private:
    Records m_recs;
};

// The records of the call list of this process.
extern CCallRecArray g_callRecs;
