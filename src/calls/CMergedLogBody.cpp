#include "calls/CMergedLogBody.h"

#include "calls/CallLog.h"

#include <algorithm>
#include <cstring>

namespace {

// The body is handed to the file in pieces of about this size.
constexpr std::size_t kWriteChunk = 1u << 20;
// How far ahead in the array a record of the file is looked for before it is taken as one
// that another program appended.
constexpr std::size_t kMatchWindow = 64;

// The bytes that tell a call from any other: its date and its data part. Statuses and the note
// are what the user changes; base statuses are derived again when a record is read.
std::span<const std::uint8_t> CallKey(const std::uint8_t* stored) {
    const std::size_t dataLen = CCallRec::StoredLength(stored + 8);
    std::size_t dataPart = dataLen;
    if (dataLen == 0) {
        dataPart = std::strlen(reinterpret_cast<const char*>(stored + CCallRec::HEADER_SIZE)) + 1;
    }
    return {stored + 4, CCallRec::HEADER_SIZE - 4 + dataPart};
}

bool SameCall(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

} // namespace

CMergedLogBody::CMergedLogBody(const CCallRecArray& recs, const std::string& logPath, CFile& temp)
    : m_recs(recs), m_logPath(logPath), m_temp(temp) {
    m_chunk.reserve(kWriteChunk + 0x10000);
}

void CMergedLogBody::Write(CLogBytes* current) {
    std::uint64_t stop = 0;
    if (current != nullptr) {
        const CLogLoadResult walk =
            WalkLogRecords(*current, [this](const std::uint8_t* record, std::size_t remaining) {
                if (CCallRec::CheckRecord(record, remaining) != CCallRec::EFault::NONE) {
                    return false;
                }
                TakeFileRecord(record);
                return true;
            });
        if (walk.readError) {
            CFileException error = *walk.readError;
            error.m_strFileName = m_logPath;
            throw error;
        }
        stop = walk.stopOffset;
    }
    for (const std::size_t index : m_skipped) {
        PutRecord(index);
    }
    for (; m_next < m_recs.GetSize(); ++m_next) {
        PutRecord(m_next);
    }
    Flush();
    if (current != nullptr) {
        // What the loader cannot read stays behind the records, byte for byte.
        for (std::uint64_t at = stop; at < current->Length();) {
            const std::span<const std::uint8_t> piece = current->At(at);
            if (piece.empty()) {
                throw CFileException(CFileException::END_OF_FILE, 0, m_logPath);
            }
            m_temp.Write(piece.data(), piece.size());
            at += piece.size();
        }
    }
}

// The key of the array's record at index, made once: what CallKey reads from its stored
// form, whatever its status. A record the array has never made is not made for it.
std::span<const std::uint8_t> CMergedLogBody::KeyOf(std::size_t index) {
    while (m_keyed < index + 1) {
        std::vector<std::uint8_t> key;
        m_recs.AppendCallKey(m_keyed, key);
        m_keys.push_back(std::move(key));
        ++m_keyed;
    }
    return m_keys[index - (m_keyed - m_keys.size())];
}

void CMergedLogBody::DropKeysBefore(std::size_t index) {
    while (!m_keys.empty() && m_keyed - m_keys.size() < index) {
        m_keys.pop_front();
    }
}

void CMergedLogBody::TakeFileRecord(const std::uint8_t* record) {
    const std::span<const std::uint8_t> key = CallKey(record);
    const std::size_t end = std::min(m_recs.GetSize(), m_next + kMatchWindow);
    for (std::size_t i = m_next; i < end; ++i) {
        if (SameCall(KeyOf(i), key)) {
            // The records passed over are not in the file: they follow the file's records.
            for (std::size_t j = m_next; j < i; ++j) {
                m_skipped.push_back(j);
            }
            PutRecord(i);
            m_next = i + 1;
            DropKeysBefore(m_next);
            return;
        }
    }
    // A call another program appended: kept as the file holds it.
    Put(record, CCallRec::StoredLength(record));
}

void CMergedLogBody::PutRecord(std::size_t index) {
    // Status 6 is never written; nor is a record the reader would refuse, which would hide
    // every record after it.
    if (m_recs.GetStatus(index) != CALL_TO_DELETE) {
        m_recs.AppendStoredForm(index, m_chunk);
        FlushIfFull();
    }
}

void CMergedLogBody::Put(const std::uint8_t* bytes, std::size_t count) {
    m_chunk.insert(m_chunk.end(), bytes, bytes + count);
    FlushIfFull();
}

void CMergedLogBody::FlushIfFull() {
    if (m_chunk.size() >= kWriteChunk) {
        Flush();
    }
}

void CMergedLogBody::Flush() {
    m_temp.Write(m_chunk.data(), m_chunk.size());
    m_chunk.clear();
}
