#include "calls/CCallRecArray.h"

#include <stdexcept>
#include <utility>

CCallRecArray g_callRecs;

std::size_t CCallRecArray::Add(const CCallRec& rec) {
    // Copied before the array grows: rec may be one of its own records.
    CCallRec copy;
    copy.CopyFrom(rec);
    m_recs.push_back(std::move(copy));
    return m_recs.size() - 1;
}

std::size_t CCallRecArray::AddRead(CCallRec&& rec) {
    m_recs.push_back(std::move(rec));
    return m_recs.size() - 1;
}

void CCallRecArray::RemoveAll() {
    Records().swap(m_recs);
}

CCallRec& CCallRecArray::GetAt(std::size_t index) {
    if (index >= m_recs.size()) {
        throw std::invalid_argument("call record index out of range");
    }
    return m_recs[index];
}

const CCallRec& CCallRecArray::GetAt(std::size_t index) const {
    if (index >= m_recs.size()) {
        throw std::invalid_argument("call record index out of range");
    }
    return m_recs[index];
}
