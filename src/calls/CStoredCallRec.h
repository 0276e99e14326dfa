// A call record as the log stores it, read in place: the fields of a stored record that the
// reader's checks have accepted, each as the record read back from it (CCallRec::ReadFrom)
// tells it, without making that record. The loaded records of the call list and the streaming
// dump of a log read their records this way.
#pragma once

#include "calls/CCallRec.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class CStoredCallRec {
public:
    // stored: the first byte of an accepted record, readable up to its note's terminator.
    explicit CStoredCallRec(const std::uint8_t* stored) : m_stored(stored) {}

    // The status as read back: 2 with a note; else 5 when stored so, else the base status.
    // (The call list asks it of every loaded record.)
    std::uint8_t GetStatus() const {
        if (m_stored[NoteStart()] != 0) {
            return CALL_NOTED;
        }
        return m_stored[2] == CALL_FORGETTABLE ? CALL_FORGETTABLE : GetBaseStatus();
    }
    // The base status as read back: 4 for an error record.
    std::uint8_t GetBaseStatus() const { return IsErrorRecord() ? CALL_ERROR : m_stored[3]; }
    std::uint32_t GetPackedDateTime() const;
    std::uint16_t GetDataLen() const {
        return static_cast<std::uint16_t>(m_stored[8] | (m_stored[9] << 8));
    }
    bool IsErrorRecord() const { return GetDataLen() == 0; }
    const std::uint8_t* GetData() const { return m_stored + CCallRec::HEADER_SIZE; }
    // The error text of an error record (without its terminator); empty for a message record.
    std::string_view GetErrorText() const;
    // The data part as stored: the message bytes, or the error text with its terminator.
    std::size_t DataPartSize() const {
        const std::size_t dataLen = GetDataLen();
        return dataLen != 0 ? dataLen : std::strlen(reinterpret_cast<const char*>(GetData())) + 1;
    }
    std::string_view GetNote() const;
    // The size of the fixed part, data part and note with its terminator.
    std::size_t ContentsSize() const;
    // Replaces out with the display text, as the record read back derives it.
    void GetDisplay(std::string& out) const;

private:
    std::size_t NoteStart() const { return CCallRec::HEADER_SIZE + DataPartSize(); }

    const std::uint8_t* m_stored;
};
