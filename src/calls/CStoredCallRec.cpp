/*
 * Fields are decoded from the stored bytes on each call, and nothing is checked against a length:
 * strings end at their terminators, which an accepted record must have. The views returned point
 * into those bytes and last no longer than they do.
 */
#include "calls/CStoredCallRec.h"

#include <cstring>

std::uint32_t CStoredCallRec::GetPackedDateTime() const {
    return static_cast<std::uint32_t>(m_stored[4]) |
           (static_cast<std::uint32_t>(m_stored[5]) << 8) |
           (static_cast<std::uint32_t>(m_stored[6]) << 16) |
           (static_cast<std::uint32_t>(m_stored[7]) << 24);
}

std::string_view CStoredCallRec::GetErrorText() const {
    if (!IsErrorRecord()) {
        return {};
    }
    return reinterpret_cast<const char*>(GetData());
}

std::string_view CStoredCallRec::GetNote() const {
    return reinterpret_cast<const char*>(m_stored + NoteStart());
}

// A 5-byte message with an empty note gives HEADER_SIZE + 5 + 1.
std::size_t CStoredCallRec::ContentsSize() const {
    const std::size_t noteStart = NoteStart();
    return noteStart + std::strlen(reinterpret_cast<const char*>(m_stored + noteStart)) + 1;
}

void CStoredCallRec::GetDisplay(std::string& out) const {
    // An error record shows the common text, not its own stored one.
    if (IsErrorRecord()) {
        out.assign(CCallRec::ReceptionErrorText());
        return;
    }
    CCallRec::DisplayOfMessage(GetData(), GetDataLen(), out);
}
