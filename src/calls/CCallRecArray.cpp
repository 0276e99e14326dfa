/*
 * Keeps the call list as one index, m_entries, over two kinds of storage: stored bytes in m_bytes
 * and finished records in m_added. Adding from a log only appends bytes and an entry; the first
 * GetAt sends the entry through Make, which decodes the bytes into m_made and notes the slot, so
 * later calls return the same object. Writing a record or building its key asks IsMade first and
 * works from the raw bytes while no object exists. Both ways have to yield identical bytes.
 */
#include "calls/CCallRecArray.h"

#include "calls/CStoredCallRec.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

CCallRecArray g_callRecs;

std::size_t CCallRecArray::Add(const CCallRec& rec) {
    // Copied before the array grows: rec may be one of its own records.
    CCallRec copy;
    copy.CopyFrom(rec);
    return AddRead(std::move(copy));
}

std::size_t CCallRecArray::AddRead(CCallRec&& rec) {
    // The entry comes first and is taken back when the record cannot follow, so that the two
    // never disagree.
    m_entries.push_back({NOT_STORED, static_cast<std::uint32_t>(m_added.size())});
    try {
        m_added.push_back(std::move(rec));
    } catch (...) {
        m_entries.pop_back();
        throw;
    }
    return m_entries.size() - 1;
}

std::size_t CCallRecArray::AddStored(const std::uint8_t* stored, std::size_t contentsSize,
                                     const CLocalTime& now) {
    // Has to run before the entry is pushed, as it takes the current entry count as the first
    // index this reading covers.
    NoteLoadTime(now);
    const std::uint64_t offset = m_bytes.size();
    m_entries.push_back({offset, NONE});
    try {
        m_bytes.resize(offset + contentsSize);
    } catch (...) {
        m_entries.pop_back();
        throw;
    }
    std::memcpy(m_bytes.data() + offset, stored, contentsSize);
    return m_entries.size() - 1;
}

std::uint8_t* CCallRecArray::ExtendImage(std::size_t size) {
    const std::size_t start = m_bytes.size();
    m_bytes.resize(start + size);
    return m_bytes.data() + start;
}

void CCallRecArray::Reserve(std::size_t count) {
    m_entries.reserve(count);
    // The difference is the number of loaded records, which need no slot in m_added. With 30
    // loaded, 5 added and count 100, room is made for 70; with count 20 the min gives 0 instead of
    // wrapping below zero.
    m_added.reserve(count - std::min(count, m_entries.size() - m_added.size()));
}

void CCallRecArray::ReserveStored(std::size_t count, std::size_t bytes) {
    m_entries.reserve(m_entries.size() + count);
    m_bytes.reserve(m_bytes.size() + bytes);
}

void CCallRecArray::RemoveAll() {
    // Swapping with an empty temporary frees the memory, where clear() would keep the capacity.
    decltype(m_entries)().swap(m_entries);
    decltype(m_bytes)().swap(m_bytes);
    std::vector<CLoadTime>().swap(m_loadTimes);
    std::deque<CCallRec>().swap(m_made);
    Records().swap(m_added);
}

void CCallRecArray::ThrowOutOfRange() {
    throw std::invalid_argument("call record index out of range");
}

CCallRec& CCallRecArray::Make(std::size_t index) const {
    CEntry& entry = m_entries[index];
    if (entry.offset == NOT_STORED) {
        return const_cast<Records&>(m_added)[entry.made];
    }
    if (entry.made != NONE) {
        return m_made[entry.made];
    }
    // The clock reading of the load the record came with.
    const auto load =
        std::upper_bound(m_loadTimes.begin(), m_loadTimes.end(), index,
                         [](std::size_t i, const CLoadTime& time) { return i < time.first; });
    CCallRec& rec = m_made.emplace_back();
    // The search finds the first load starting after index, so the one before it applies: with
    // loads starting at 0 and 40, index 39 takes the first and index 40 the second.
    rec.FillFromStored(StoredAt(entry), std::prev(load)->now, false);
    // Noted last, so that a throw while filling leaves the entry unmade and the next request tries
    // again.
    entry.made = static_cast<std::uint32_t>(m_made.size() - 1);
    return rec;
}

CCallRec& CCallRecArray::GetAt(std::size_t index) {
    // Called for its range check alone, as Make does none.
    EntryAt(index);
    return Make(index);
}

const CCallRec& CCallRecArray::GetAt(std::size_t index) const {
    EntryAt(index);
    return Make(index);
}

bool CCallRecArray::IsMade(std::size_t index) const {
    const CEntry& entry = EntryAt(index);
    return entry.offset == NOT_STORED || entry.made != NONE;
}

bool CCallRecArray::AppendStoredForm(std::size_t index, std::vector<std::uint8_t>& out) const {
    // Once made, a record may have been changed through GetAt, so its stored bytes no longer
    // count.
    if (IsMade(index)) {
        return Make(index).AppendStoredForm(out);
    }
    // The record as its CCallRec would store it again: statuses as read back, the length
    // that of its contents, and the spare byte of a 12-byte record. The packed date unpacks
    // and packs again to the same value, as every field of it is within its width.
    const std::uint8_t* stored = StoredAt(m_entries[index]);
    const CStoredCallRec rec(stored);
    const std::size_t contents = rec.ContentsSize();
    const bool spare = contents == CCallRec::SHORTEST_LOADED - 1;
    const std::size_t length = contents + (spare ? 1 : 0);
    const std::size_t start = out.size();
    out.insert(out.end(), stored, stored + contents);
    out[start] = static_cast<std::uint8_t>(length);
    out[start + 1] = static_cast<std::uint8_t>(length >> 8);
    out[start + 2] = rec.GetStatus();
    out[start + 3] = rec.GetBaseStatus();
    if (spare) {
        out.push_back(0);
    }
    return true;
}

void CCallRecArray::AppendCallKey(std::size_t index, std::vector<std::uint8_t>& key) const {
    if (!IsMade(index)) {
        const std::uint8_t* stored = StoredAt(m_entries[index]);
        // Starts behind the length and the two statuses, so neither a status nor a note changes
        // the key. A message of 20 bytes gives 4 + 2 + 20 = 26 bytes, as below.
        key.insert(key.end(), stored + 4,
                   stored + CCallRec::HEADER_SIZE + CStoredCallRec(stored).DataPartSize());
        return;
    }
    const CCallRec& rec = Make(index);
    const std::uint32_t packed = rec.PackDateTime();
    for (int shift = 0; shift < 32; shift += 8) {
        key.push_back(static_cast<std::uint8_t>(packed >> shift));
    }
    key.push_back(static_cast<std::uint8_t>(rec.GetDataLen()));
    key.push_back(static_cast<std::uint8_t>(rec.GetDataLen() >> 8));
    if (rec.IsErrorRecord()) {
        const std::string_view text = rec.GetErrorText();
        key.insert(key.end(), text.begin(), text.end());
        // GetErrorText leaves out the terminator, which the stored data part includes.
        key.push_back(0);
    } else {
        key.insert(key.end(), rec.GetData(), rec.GetData() + rec.GetDataLen());
    }
}
