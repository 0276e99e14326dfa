// The records of the call list: the loaded records in file order (oldest first), then the
// records received since the load. A loaded record is held compactly, as its stored bytes in
// one copy of the loaded records' bytes and a small entry; its CCallRec is made when it is
// first asked for and kept from then on. Growing may move the records, so a reference to one
// is valid only until the next addition.
#pragma once

#include "calls/CCallRec.h"
#include "calls/CRecordStorage.h"
#include "calls/CStoredCallRec.h"
#include "platform/CClock.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

class CCallRecArray {
    using Records = std::vector<CCallRec, CRecordStorage<CCallRec>>;

public:
    // Iteration yields each record, made when it is reached.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CCallRec;
        using difference_type = std::ptrdiff_t;
        using pointer = const CCallRec*;
        using reference = const CCallRec&;

        const_iterator() = default;
        const_iterator(const CCallRecArray* recs, std::size_t index)
            : m_recs(recs), m_index(index) {}
        reference operator*() const { return m_recs->GetAt(m_index); }
        pointer operator->() const { return &m_recs->GetAt(m_index); }
        const_iterator& operator++() {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }

    private:
        const CCallRecArray* m_recs = nullptr;
        std::size_t m_index = 0;
    };

    // Adds a copy (made by CopyFrom) at the end; returns its index.
    std::size_t Add(const CCallRec& rec);
    // Adds a record just filled by ReadFrom, moving it in. The same as Add for such a record,
    // whose note rule has been applied already, without copying its buffer and texts.
    std::size_t AddRead(CCallRec&& rec);
    // Adds the stored record at stored, which the reader's checks have accepted, its contents
    // (fixed part, data and note) contentsSize bytes: the bytes are copied and its CCallRec is
    // made when first asked for, decoded with the clock reading now, as the loader would have
    // decoded it. Returns its index.
    std::size_t AddStored(const std::uint8_t* stored, std::size_t contentsSize,
                          const CLocalTime& now);
    // Room for size more bytes of loaded records, behind those held, for a log's bytes to be
    // read into straight (CLogImageBytes); valid until the next call that adds. The records in
    // them are then added by AddImageRecord, which copies nothing.
    std::uint8_t* ExtendImage(std::size_t size);
    // Adds the stored record at stored, inside the room ExtendImage made and accepted by the
    // reader's checks, as AddStored would. Returns its index.
    // Inline, as the clock reading's check: the loader calls it for every record of the log.
    std::size_t AddImageRecord(const std::uint8_t* stored, const CLocalTime& now) {
        NoteLoadTime(now);
        m_entries.push_back({static_cast<std::uint64_t>(stored - m_bytes.data()), NONE});
        return m_entries.size() - 1;
    }
    // Makes room for count records in all, so that adding that many moves nothing.
    void Reserve(std::size_t count);
    // Makes room for count stored records of bytes bytes in all besides those held.
    void ReserveStored(std::size_t count, std::size_t bytes);
    // Destroys every record and releases the storage.
    void RemoveAll();

    std::size_t GetSize() const { return m_entries.size(); }
    bool IsEmpty() const { return m_entries.empty(); }
    // The record at index; an index outside the array throws std::invalid_argument.
    CCallRec& GetAt(std::size_t index);
    const CCallRec& GetAt(std::size_t index) const;
    CCallRec& operator[](std::size_t index) { return GetAt(index); }
    const CCallRec& operator[](std::size_t index) const { return GetAt(index); }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, GetSize()}; }

    // True when the CCallRec of record index has been made (or the record was added as one).
    bool IsMade(std::size_t index) const;
    // Appends the stored form of record index, exactly what AppendStoredForm of its CCallRec
    // gives; for a loaded record never made, from its bytes alone, without making it. False,
    // with out unchanged, as AppendStoredForm.
    bool AppendStoredForm(std::size_t index, std::vector<std::uint8_t>& out) const;
    // The status of record index, as GetAt(index).GetStatus() tells it, without making it.
    std::uint8_t GetStatus(std::size_t index) const {
        const CEntry& entry = EntryAt(index);
        if (entry.offset != NOT_STORED && entry.made == NONE) {
            return CStoredCallRec(StoredAt(entry)).GetStatus();
        }
        return Make(index).GetStatus();
    }
    // Appends the bytes that tell the call of record index from any other: its packed date,
    // its data length and its data part, as they would be stored.
    void AppendCallKey(std::size_t index, std::vector<std::uint8_t>& key) const;

private:
    // Where a record is: an offset into m_bytes for a loaded record (with the slot of its
    // CCallRec once made, else NONE), or the slot alone for one added as a record.
    // Packed to 12 bytes: one is held for every record of the log.
#pragma pack(push, 4)
    struct CEntry {
        std::uint64_t offset;
        std::uint32_t made;
    };
#pragma pack(pop)
    static_assert(sizeof(CEntry) == 12);
    static constexpr std::uint64_t NOT_STORED = ~std::uint64_t{0};
    static constexpr std::uint32_t NONE = ~std::uint32_t{0};
    // A load's clock reading, for the records from first on.
    struct CLoadTime {
        std::size_t first;
        CLocalTime now;
    };

    // Notes the clock reading of a load when the next record is the first with it.
    void NoteLoadTime(const CLocalTime& now) {
        if (m_loadTimes.empty() || std::memcmp(&m_loadTimes.back().now, &now, sizeof now) != 0) {
            m_loadTimes.push_back({m_entries.size(), now});
        }
    }
    const CEntry& EntryAt(std::size_t index) const {
        if (index >= m_entries.size()) {
            ThrowOutOfRange();
        }
        return m_entries[index];
    }
    [[noreturn]] static void ThrowOutOfRange();
    const std::uint8_t* StoredAt(const CEntry& entry) const {
        return m_bytes.data() + entry.offset;
    }
    CCallRec& Make(std::size_t index) const;

    // The slot of a record is noted when it is made. Both blocks grow with the log, so that they
    // take the record storage, which maps the large ones with huge pages.
    mutable std::vector<CEntry, CRecordStorage<CEntry>> m_entries;
    std::vector<std::uint8_t, CRecordStorage<std::uint8_t>> m_bytes; // the loaded records' contents
    std::vector<CLoadTime> m_loadTimes;                              // in order of first
    mutable std::deque<CCallRec> m_made; // the loaded records made: never moved once made
    Records m_added;                     // the records added as records
};

// The records of the call list of this process.
extern CCallRecArray g_callRecs;
