// One call as the system keeps it: a row of the call list, a record of the call log and the
// subject of the details dialog. It keeps the raw message bytes (or the error text the line
// delivered instead), the date and time, the display text, the status and the user's note.
#pragma once

#include "platform/CClock.h"
#include "platform/CMessageBox.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CClipFieldArray;
class CFile;

// Statuses: stored in the log and used as the index of the row's state picture.
inline constexpr std::uint8_t CALL_RECEIVED = 1;    // decoded, no redirecting number
inline constexpr std::uint8_t CALL_NOTED = 2;       // has a note
inline constexpr std::uint8_t CALL_REDIRECTED = 3;  // carries a redirecting number
inline constexpr std::uint8_t CALL_ERROR = 4;       // reception error
inline constexpr std::uint8_t CALL_FORGETTABLE = 5; // the user marked it as one to forget
inline constexpr std::uint8_t CALL_TO_DELETE = 6;   // left out whenever the log is written

class CCallRec {
public:
    // Why the reader refuses a stored record.
    enum class EFault {
        NONE,
        TOO_SHORT,        // fewer than 13 bytes left in the file
        BAD_STATUS,       // status not 1 to 5
        BAD_BASE_STATUS,  // base status not 1 to 5
        BAD_DATE,         // month, day, hour or minute out of range
        DATA_TOO_LONG,    // data length above 255
        DATA_PAST_END,    // the message bytes and one more byte do not fit in the file
        TEXT_PAST_END,    // the error text's terminator leaves no byte for the note
        NOTE_PAST_END,    // the note's terminator is not in the file
        LENGTH_TOO_SMALL, // the record length is smaller than the record's contents
    };

    // Size of the fixed part: length, two statuses, packed date, data length.
    static constexpr std::size_t HEADER_SIZE = 10;
    static constexpr std::size_t MAX_DATA_LEN = 255;
    // The reader needs at least this many bytes from a record's start to the end of the file.
    static constexpr std::size_t SHORTEST_LOADED = 13;

    CCallRec() = default;
    ~CCallRec() = default;
    // A record is copied only through CopyFrom, which applies the note rule.
    CCallRec(const CCallRec&) = delete;
    CCallRec& operator=(const CCallRec&) = delete;
    CCallRec(CCallRec&&) noexcept = default;
    CCallRec& operator=(CCallRec&&) noexcept = default;

    void SetStatus(std::uint8_t status) { m_status = status; }
    // Replaces the buffer with count bytes; statuses and texts stay.
    void SetData(const void* bytes, std::uint16_t count);
    void SetDateTime(std::string_view text) { m_strDateTime.assign(text); }
    // Makes this an error record holding text (up to its first zero) with its terminator in a
    // buffer of length bytes (0: the text's length plus one). Returns that length.
    std::uint16_t SetErrorText(std::string_view text, std::uint16_t length);
    // Sets or clears the note: a note gives status 2; without one the status returns to the
    // base status, unless it is 5.
    void SetNote(std::string_view text);
    void CopyFrom(const CCallRec& other);
    // Derives the display text from the bytes; with classify also the date and the statuses.
    // False when the decoder rejected the message.
    bool DecodeData(bool classify, const CClock& clock = CClock::System());

    // Writes the record at the end of the open call log with one write and a flush to the
    // disk, the log locked meanwhile (PrepareLogForAppend: it follows a log that a rewrite has
    // replaced and repairs a damaged one first). True when written, or skipped for status 6;
    // false after a file error (shown in box, the file cut back to its old end), when the file
    // is no call log, or when the record is not one the reader would accept.
    bool AppendTo(CFile& file, CMessageBox& box = CMessageBox::Default()) const;
    // Checks the stored record at bytes (remaining bytes up to the end of the file) and fills
    // this record from it. Returns the record's length, or -1 when it is refused.
    int ReadFrom(const std::uint8_t* bytes, std::size_t remaining,
                 const CClock& clock = CClock::System());
    // Fills this record from a stored record that the reader's checks have accepted, as
    // ReadFrom does. With deferDisplay the display text of a message record is derived only
    // when it is first read (GetDisplay), with the clock reading now: a record handed on while
    // a log loads, whose row may never be shown. The record's buffer and texts are reused.
    void FillFromStored(const std::uint8_t* bytes, const CLocalTime& now, bool deferDisplay);
    std::uint32_t PackDateTime() const;
    void UnpackDateTime(std::uint32_t packed);

    // The reader's checks on the stored record at bytes, without filling anything. For an
    // accepted record *contentsSize becomes the size of its fixed part, data and note, which
    // its length may exceed.
    static EFault CheckRecord(const std::uint8_t* bytes, std::size_t remaining,
                              std::size_t* contentsSize = nullptr) {
        // Every record of every log read is checked: the usual one, a message without a note,
        // is taken here, all else by the checks step by step (which take it the same way).
        if (remaining >= SHORTEST_LOADED && bytes[2] - 1u < 5u && bytes[3] - 1u < 5u) {
            const std::size_t length = StoredLength(bytes);
            const std::size_t dataLen = static_cast<std::size_t>(bytes[8] | (bytes[9] << 8));
            const std::size_t noteStart = HEADER_SIZE + dataLen;
            if (dataLen - 1 < MAX_DATA_LEN && noteStart < std::min(length, remaining) &&
                bytes[noteStart] == 0 &&
                IsAcceptedDate(
                    static_cast<std::uint32_t>(bytes[4] | (bytes[5] << 8) | (bytes[6] << 16)) |
                    (static_cast<std::uint32_t>(bytes[7]) << 24))) {
                if (contentsSize != nullptr) {
                    *contentsSize = noteStart + 1;
                }
                return EFault::NONE;
            }
        }
        return CheckRecordFully(bytes, remaining, contentsSize);
    }
    // The same checks step by step, for every record.
    static EFault CheckRecordFully(const std::uint8_t* bytes, std::size_t remaining,
                                   std::size_t* contentsSize = nullptr);
    static const char* FaultText(EFault fault);
    // The length field of the stored record at bytes (at least 2 bytes readable).
    static std::size_t StoredLength(const std::uint8_t* bytes) {
        return static_cast<std::size_t>(bytes[0] | (bytes[1] << 8));
    }
    // The date and time of a packed date, "dd.mm.yyyy hh:mm", as UnpackDateTime sets it.
    static constexpr std::size_t DATE_TIME_SIZE = 16;
    static void FormatPackedDateTime(std::uint32_t packed, char (&text)[DATE_TIME_SIZE]);
    // The display text of every error record and of a message the decoder rejects.
    static std::string_view ReceptionErrorText();
    // The display text of a message record with the count bytes at data, exactly as decoding
    // them gives it, taken from the walk over the message's parameters without decoding them.
    static void DisplayOfMessage(const std::uint8_t* data, std::uint16_t count, std::string& out);
    // True for a packed date whose month, day, hour and minute the reader accepts.
    static bool IsAcceptedDate(std::uint32_t packed) {
        const std::uint32_t month = (packed >> 12) & 0xFu;
        const std::uint32_t day = (packed >> 16) & 0x1Fu;
        const std::uint32_t hour = (packed >> 21) & 0x1Fu;
        const std::uint32_t minute = (packed >> 26) & 0x3Fu;
        return month >= 1 && month <= 12 && day >= 1 && hour <= 23 && minute <= 59;
    }
    // Appends the record's stored form to out. False, with out unchanged, for a record the
    // reader would refuse (status or base status not 1 to 5, a date it rejects, more than 255
    // data bytes). A note too long for the 16-bit length is cut so that the record fits; a
    // record of 12 bytes gets a spare byte, so that it loads also as the last one of a log.
    bool AppendStoredForm(std::vector<std::uint8_t>& out) const;

    std::uint8_t GetStatus() const { return m_status; }
    std::uint8_t GetBaseStatus() const { return m_baseStatus; }
    const std::string& GetDateTime() const { return m_strDateTime; }
    std::uint16_t GetDataLen() const { return m_dataLen; }
    const std::uint8_t* GetData() const { return m_pData.get(); }
    bool IsErrorRecord() const { return m_dataLen == 0; }
    // The error text of an error record (without its terminator); empty for a message record.
    std::string_view GetErrorText() const;
    const std::string& GetDisplay() const {
        if (m_bDisplayPending) {
            DeriveDisplay();
        }
        return m_strDisplay;
    }
    const std::string& GetNote() const { return m_strNote; }

private:
    // The data part as stored: the message bytes, or the error text with its terminator.
    std::string_view DataPart() const;
    // A buffer of at least count bytes in m_pData, the old one kept when it is large enough.
    void MakeBuffer(std::size_t count);
    // The display text of a deferred fill, from the message bytes. Decodes into a list of its
    // own, so that a caller walking the decoder's list is never disturbed by it.
    void DeriveDisplay() const;
    // The display text from a decoder result; with classify also the date and the statuses.
    bool TakeDecoded(const CClipFieldArray& fields, bool classify, const CClock& clock);

    std::uint8_t m_status = 0;
    std::uint8_t m_baseStatus = 0;
    std::string m_strDateTime;
    std::uint16_t m_dataLen = 0;
    std::unique_ptr<std::uint8_t[]> m_pData;
    mutable std::string m_strDisplay;
    std::string m_strNote;

    std::size_t m_dataCapacity = 0;         // bytes m_pData holds
    mutable bool m_bDisplayPending = false; // m_strDisplay is still to be derived
    CLocalTime m_displayTime;               // the clock reading it is derived with
};

// The local date and time now, "dd.mm.yyyy hh:mm".
std::string CurrentTimeText(const CClock& clock = CClock::System());
