#include "calls/CCallRec.h"

#include "calls/CallLog.h"

#include "calls/ShowFileError.h"
#include "decoder/ClipMessageWalk.h"
#include "decoder/DecodeClipMessage.h"
#include "platform/CFile.h"
#include "platform/Cp1251.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr std::size_t kMaxRecordLen = std::numeric_limits<std::uint16_t>::max();

constexpr std::string_view kReceptionError = "*** Ошибка приёма ***"_cp;
constexpr std::string_view kNumberHidden = "*** Номер скрыт ***"_cp;
constexpr std::string_view kRedirectedMark = " (п/адр.)"_cp;

constexpr std::uint8_t kDateTimeId = 1;
constexpr std::uint8_t kCallingNumberId = 2;
constexpr std::uint8_t kRedirectingNumberId = 26;

bool IsStoredStatus(std::uint8_t status) {
    return status >= 1 && status <= 5;
}

std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Writes value in decimal with at least width digits (zeros in front), as "%0*u" does; returns
// the end of what was written.
char* PutNumber(char* out, unsigned value, int width) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (; width > n; --width) {
        *out++ = '0';
    }
    while (n > 0) {
        *out++ = digits[--n];
    }
    return out;
}

// "dd.mm.yyyy hh:mm", the format "%02hu.%02hu.%04hu %02hu:%02hu", into text. Loading makes one
// per record, so the usual case, every field within its width, is written straight, and the
// text's storage is reused.
// The usual case: every field within its width, sixteen characters.
void WriteDateTime(char (&text)[CCallRec::DATE_TIME_SIZE], unsigned day, unsigned month,
                   unsigned year, unsigned hour, unsigned minute) {
    const auto digit = [](unsigned v) { return static_cast<char>('0' + v); };
    const char fields[CCallRec::DATE_TIME_SIZE] = {digit(day / 10),
                                                   digit(day % 10),
                                                   '.',
                                                   digit(month / 10),
                                                   digit(month % 10),
                                                   '.',
                                                   digit(year / 1000),
                                                   digit(year / 100 % 10),
                                                   digit(year / 10 % 10),
                                                   digit(year % 10),
                                                   ' ',
                                                   digit(hour / 10),
                                                   digit(hour % 10),
                                                   ':',
                                                   digit(minute / 10),
                                                   digit(minute % 10)};
    std::memcpy(text, fields, sizeof fields);
}

void FormatDateTime(std::string& out, unsigned day, unsigned month, unsigned year, unsigned hour,
                    unsigned minute) {
    if (day < 100 && month < 100 && year < 10000 && hour < 100 && minute < 100) {
        char text[CCallRec::DATE_TIME_SIZE];
        WriteDateTime(text, day, month, year, hour, minute);
        out.assign(text, sizeof text);
        return;
    }
    char text[64];
    char* p = PutNumber(text, day, 2);
    *p++ = '.';
    p = PutNumber(p, month, 2);
    *p++ = '.';
    p = PutNumber(p, year, 4);
    *p++ = ' ';
    p = PutNumber(p, hour, 2);
    *p++ = ':';
    p = PutNumber(p, minute, 2);
    out.assign(text, p);
}

// The first zero byte among n bytes at p, or null. Most notes are empty, so the first byte is
// looked at before the search proper.
const std::uint8_t* FindZero(const std::uint8_t* p, std::size_t n) {
    if (n == 0) {
        return nullptr;
    }
    if (*p == 0) {
        return p;
    }
    return static_cast<const std::uint8_t*>(std::memchr(p + 1, 0, n - 1));
}

// A token as an unsigned decimal number: leading white space skipped, digits up to the first
// other character, 0 without a digit; a value too large for 32 bits gives the largest one.
std::uint32_t TokenValue(std::string_view token) {
    std::size_t i = 0;
    while (i < token.size() && (token[i] == '\t' || token[i] == '\n' || token[i] == '\v' ||
                                token[i] == '\f' || token[i] == '\r')) {
        ++i;
    }
    std::uint64_t value = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
        value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(token[i] - '0'),
                                        std::numeric_limits<std::uint32_t>::max());
    }
    return static_cast<std::uint32_t>(value);
}

std::uint32_t PackText(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    const auto isDelimiter = [](char c) { return c == '.' || c == ' ' || c == ':'; };
    std::uint32_t numbers[5] = {};
    std::size_t count = 0;
    std::size_t i = 0;
    while (count < 5) {
        while (i < text.size() && isDelimiter(text[i])) {
            ++i;
        }
        if (i >= text.size()) {
            break;
        }
        const std::size_t start = i;
        while (i < text.size() && !isDelimiter(text[i])) {
            ++i;
        }
        numbers[count++] = TokenValue(text.substr(start, i - start));
    }
    const std::uint32_t day = numbers[0], month = numbers[1], year = numbers[2];
    const std::uint32_t hour = numbers[3], minute = numbers[4];
    return (year & 0xFFFu) | ((month & 0xFu) << 12) | ((day & 0x1Fu) << 16) |
           ((hour & 0x1Fu) << 21) | ((minute & 0x3Fu) << 26);
}

// The display rule of the call list: the calling number, else the redirecting number with its
// mark, else the hidden-number text; the reception-error text for a message the decoder
// rejected.
void ChooseDisplay(bool failed, std::string_view calling, std::string_view redirecting,
                   std::string& out) {
    if (failed) {
        out.assign(kReceptionError);
    } else if (!calling.empty()) {
        out.assign(calling);
    } else if (!redirecting.empty()) {
        out.assign(redirecting);
        out.append(kRedirectedMark);
    } else {
        out.assign(kNumberHidden);
    }
}

void UnpackText(std::string& out, std::uint32_t packed) {
    char text[CCallRec::DATE_TIME_SIZE];
    CCallRec::FormatPackedDateTime(packed, text);
    out.assign(text, sizeof text);
}

} // namespace

std::string CurrentTimeText(const CClock& clock) {
    const CLocalTime now = clock.Now();
    std::string text;
    FormatDateTime(text, now.wDay, now.wMonth, now.wYear, now.wHour, now.wMinute);
    return text;
}

void CCallRec::MakeBuffer(std::size_t count) {
    if (m_pData == nullptr || m_dataCapacity < count) {
        m_pData.reset();
        m_pData = std::make_unique_for_overwrite<std::uint8_t[]>(count);
        m_dataCapacity = count;
    }
}

void CCallRec::SetData(const void* bytes, std::uint16_t count) {
    // A display text still to be derived comes from the bytes it was read with.
    if (m_bDisplayPending) {
        DeriveDisplay();
    }
    if (count > 0) {
        MakeBuffer(count);
        std::memcpy(m_pData.get(), bytes, count);
    } else {
        m_pData.reset();
    }
    m_dataLen = count;
}

std::uint16_t CCallRec::SetErrorText(std::string_view text, std::uint16_t length) {
    text = text.substr(0, text.find('\0'));
    m_strDisplay.assign(kReceptionError);
    m_bDisplayPending = false;
    m_baseStatus = CALL_ERROR;
    m_dataLen = 0;
    if (length == 0) {
        length = static_cast<std::uint16_t>(std::min(text.size() + 1, kMaxRecordLen));
    }
    // The buffer always ends in a zero byte, whatever length was asked for, so that it is a
    // text for everything that reads it later.
    MakeBuffer(length);
    const std::size_t copied = std::min<std::size_t>(text.size(), length - 1u);
    std::memcpy(m_pData.get(), text.data(), copied);
    std::memset(m_pData.get() + copied, 0, length - copied);
    return length;
}

void CCallRec::SetNote(std::string_view text) {
    if (!text.empty()) {
        m_strNote.assign(text);
        m_status = CALL_NOTED;
        return;
    }
    m_strNote.clear();
    if (m_status != CALL_FORGETTABLE) {
        m_status = m_baseStatus;
    }
}

void CCallRec::CopyFrom(const CCallRec& other) {
    if (&other == this) {
        SetNote(std::string(m_strNote));
        return;
    }
    m_status = other.m_status;
    m_baseStatus = other.m_baseStatus;
    m_strDateTime = other.m_strDateTime;
    m_strDisplay = other.GetDisplay();
    m_bDisplayPending = false;
    m_dataLen = other.m_dataLen;
    const std::string_view part = other.DataPart();
    if (other.m_pData != nullptr) {
        MakeBuffer(part.size());
        std::memcpy(m_pData.get(), part.data(), part.size());
    } else {
        m_pData.reset();
    }
    SetNote(other.m_strNote);
}

std::string_view CCallRec::GetErrorText() const {
    if (m_dataLen != 0 || m_pData == nullptr) {
        return {};
    }
    return reinterpret_cast<const char*>(m_pData.get());
}

std::string_view CCallRec::DataPart() const {
    if (m_dataLen != 0) {
        return {reinterpret_cast<const char*>(m_pData.get()), m_dataLen};
    }
    if (m_pData == nullptr) {
        return {"", 1}; // an error record without a text: the terminator alone
    }
    const std::string_view text = GetErrorText();
    return {text.data(), text.size() + 1};
}

bool CCallRec::DecodeData(bool classify, const CClock& clock) {
    // The decoder is always told the buffer's size, so that it reads nothing beyond it.
    const std::string_view part = DataPart();
    return TakeDecoded(
        DecodeClipMessage(part.data(), static_cast<std::uint16_t>(part.size()), clock), classify,
        clock);
}

void CCallRec::DeriveDisplay() const {
    const std::string_view part = DataPart();
    m_bDisplayPending = false;
    DisplayOfMessage(reinterpret_cast<const std::uint8_t*>(part.data()),
                     static_cast<std::uint16_t>(part.size()), m_strDisplay);
}

void CCallRec::FormatPackedDateTime(std::uint32_t packed, char (&text)[DATE_TIME_SIZE]) {
    // Every field of a packed date is within its width.
    WriteDateTime(text, (packed >> 16) & 0x1Fu, (packed >> 12) & 0xFu, packed & 0xFFFu,
                  (packed >> 21) & 0x1Fu, (packed >> 26) & 0x3Fu);
}

std::string_view CCallRec::ReceptionErrorText() {
    return kReceptionError;
}

void CCallRec::DisplayOfMessage(const std::uint8_t* data, std::uint16_t count, std::string& out) {
    // The text of a number is its value bytes up to a zero byte, as the decoder writes it; the
    // last parameter of each kind counts, as in the decoded list. The walk may go over a copy
    // of the bytes, so each text is copied while its parameter is at hand.
    struct CText {
        char chars[256];
        std::size_t size = 0;
        void Take(const std::uint8_t* param) {
            const auto* value = reinterpret_cast<const char*>(param + 2);
            const std::uint8_t length = param[1];
            size = 0;
            while (size < length && value[size] != '\0') {
                chars[size] = value[size];
                ++size;
            }
        }
        std::string_view View() const { return {chars, size}; }
    };
    CText calling;
    CText redirecting;
    std::size_t params = 0;
    std::uint8_t firstId = 0;
    const EClipMessage kind = WalkClipMessage(data, count, [&](const std::uint8_t* param) {
        if (params++ == 0) {
            firstId = param[0];
        }
        if (param[0] == kCallingNumberId) {
            calling.Take(param);
        } else if (param[0] == kRedirectingNumberId) {
            redirecting.Take(param);
        }
    });
    // A lone parameter with the identifier of the decoder's error entry reads as a failed
    // decode, as it does in the decoded list.
    const bool failed = kind != EClipMessage::PARAMETERS || (params == 1 && firstId == 0xFF);
    ChooseDisplay(failed, calling.View(), redirecting.View(), out);
}

bool CCallRec::TakeDecoded(const CClipFieldArray& fields, bool classify, const CClock& clock) {
    m_bDisplayPending = false;
    if (fields.IsFailedDecode()) {
        if (classify) {
            m_strDateTime = CurrentTimeText(clock);
            m_baseStatus = m_status = CALL_ERROR;
        }
        ChooseDisplay(true, {}, {}, m_strDisplay);
        return false;
    }
    if (classify) {
        m_baseStatus = m_status = CALL_RECEIVED;
    }
    std::string_view calling;
    std::string_view redirecting;
    for (const CClipField& field : fields) {
        if (field.id == kDateTimeId) {
            if (classify) {
                m_strDateTime = field.text;
            }
        } else if (field.id == kCallingNumberId) {
            calling = field.text;
        } else if (field.id == kRedirectingNumberId) {
            if (classify) {
                m_baseStatus = m_status = CALL_REDIRECTED;
            }
            redirecting = field.text;
        }
    }
    ChooseDisplay(false, calling, redirecting, m_strDisplay);
    // Every record must be readable from the log: the message's own date is kept whenever it
    // packs into a date the reader accepts; otherwise the call takes the time it was received.
    if (classify && !IsAcceptedDate(PackDateTime())) {
        m_strDateTime = CurrentTimeText(clock);
    }
    return true;
}

std::uint32_t CCallRec::PackDateTime() const {
    return PackText(m_strDateTime);
}

void CCallRec::UnpackDateTime(std::uint32_t packed) {
    UnpackText(m_strDateTime, packed);
}

CCallRec::EFault CCallRec::CheckRecordFully(const std::uint8_t* bytes, std::size_t remaining,
                                            std::size_t* contentsSize) {
    // The length of what is left comes first: every other check reads the fixed part.
    if (remaining < SHORTEST_LOADED) {
        return EFault::TOO_SHORT;
    }
    if (!IsStoredStatus(bytes[2])) {
        return EFault::BAD_STATUS;
    }
    if (!IsStoredStatus(bytes[3])) {
        return EFault::BAD_BASE_STATUS;
    }
    if (!IsAcceptedDate(Le32(bytes + 4))) {
        return EFault::BAD_DATE;
    }
    const std::size_t length = Le16(bytes);
    const std::size_t dataLen = Le16(bytes + 8);
    // Terminators are looked for only inside the record's own length: contents that run past
    // it are refused either way, and the search stays short in a damaged file.
    const std::size_t bound = std::min(length, remaining);
    const auto runsPastLength = [&] { return length < remaining; };
    std::size_t noteStart;
    if (dataLen == 0) {
        // The text's terminator must leave at least one byte for the note's.
        const std::size_t end = bound >= 2 ? bound - 1 : 0;
        const std::uint8_t* zero =
            end > HEADER_SIZE ? FindZero(bytes + HEADER_SIZE, end - HEADER_SIZE) : nullptr;
        if (zero == nullptr) {
            return runsPastLength() ? EFault::LENGTH_TOO_SMALL : EFault::TEXT_PAST_END;
        }
        noteStart = static_cast<std::size_t>(zero - bytes) + 1;
    } else if (dataLen > MAX_DATA_LEN) {
        return EFault::DATA_TOO_LONG;
    } else {
        noteStart = HEADER_SIZE + dataLen;
        if (noteStart + 1 > remaining) {
            return EFault::DATA_PAST_END;
        }
        if (noteStart + 1 > length) {
            return EFault::LENGTH_TOO_SMALL;
        }
    }
    const std::uint8_t* zero =
        bound > noteStart ? FindZero(bytes + noteStart, bound - noteStart) : nullptr;
    if (zero == nullptr) {
        return runsPastLength() ? EFault::LENGTH_TOO_SMALL : EFault::NOTE_PAST_END;
    }
    if (contentsSize != nullptr) {
        *contentsSize = static_cast<std::size_t>(zero - bytes) + 1;
    }
    return EFault::NONE;
}

const char* CCallRec::FaultText(EFault fault) {
    switch (fault) {
    case EFault::NONE:
        return "no fault";
    case EFault::TOO_SHORT:
        return "fewer than 13 bytes left";
    case EFault::BAD_STATUS:
        return "status not 1 to 5";
    case EFault::BAD_BASE_STATUS:
        return "base status not 1 to 5";
    case EFault::BAD_DATE:
        return "date out of range (month, day, hour or minute)";
    case EFault::DATA_TOO_LONG:
        return "data length above 255";
    case EFault::DATA_PAST_END:
        return "message bytes run past the end of the file";
    case EFault::TEXT_PAST_END:
        return "error text not terminated before the end of the file";
    case EFault::NOTE_PAST_END:
        return "note not terminated before the end of the file";
    case EFault::LENGTH_TOO_SMALL:
        return "record contents longer than the record length";
    }
    return "unknown fault";
}

int CCallRec::ReadFrom(const std::uint8_t* bytes, std::size_t remaining, const CClock& clock) {
    // Every check is made before anything is filled or decoded.
    if (CheckRecord(bytes, remaining) != EFault::NONE) {
        return -1;
    }
    FillFromStored(bytes, clock.Now(), false);
    return Le16(bytes);
}

void CCallRec::FillFromStored(const std::uint8_t* bytes, const CLocalTime& now, bool deferDisplay) {
    m_bDisplayPending = false;
    m_status = bytes[2];
    m_baseStatus = bytes[3];
    UnpackDateTime(Le32(bytes + 4));
    const std::uint16_t dataLen = Le16(bytes + 8);
    const char* text = reinterpret_cast<const char*>(bytes + HEADER_SIZE);
    std::size_t noteStart;
    if (dataLen == 0) {
        const std::size_t textLen = std::strlen(text);
        SetErrorText({text, textLen}, static_cast<std::uint16_t>(textLen + 1));
        noteStart = HEADER_SIZE + textLen + 1;
    } else {
        SetData(bytes + HEADER_SIZE, dataLen);
        if (deferDisplay) {
            m_displayTime = now;
            m_bDisplayPending = true;
        } else {
            DecodeData(false, CFixedClock(now));
        }
        noteStart = HEADER_SIZE + dataLen;
    }
    SetNote(reinterpret_cast<const char*>(bytes + noteStart));
}

bool CCallRec::AppendStoredForm(std::vector<std::uint8_t>& out) const {
    const std::uint32_t packed = PackDateTime();
    if (!IsStoredStatus(m_status) || !IsStoredStatus(m_baseStatus) || !IsAcceptedDate(packed) ||
        m_dataLen > MAX_DATA_LEN) {
        return false;
    }
    const std::string_view data = DataPart();
    if (HEADER_SIZE + data.size() + 1 > kMaxRecordLen) {
        return false;
    }
    // The 16-bit length bounds the note: a longer one is cut (never a half line break).
    std::string_view note = m_strNote;
    const std::size_t maxNote = kMaxRecordLen - HEADER_SIZE - data.size() - 1;
    if (note.size() > maxNote) {
        note = note.substr(0, maxNote);
        if (!note.empty() && note.back() == '\r') {
            note.remove_suffix(1);
        }
    }
    std::size_t length = HEADER_SIZE + data.size() + note.size() + 1;
    // The reader takes a record only while more than 12 bytes are left, so a 12-byte record
    // at the end of the log would never load: it carries one spare byte.
    const bool spare = length == SHORTEST_LOADED - 1;
    length += spare ? 1 : 0;
    PutLe(out, static_cast<std::uint32_t>(length), 2);
    out.push_back(m_status);
    out.push_back(m_baseStatus);
    PutLe(out, packed, 4);
    PutLe(out, m_dataLen, 2);
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), note.begin(), note.end());
    out.push_back(0);
    if (spare) {
        out.push_back(0);
    }
    return true;
}

bool CCallRec::AppendTo(CFile& file, CMessageBox& box) const {
    if (m_status == CALL_TO_DELETE) {
        return true;
    }
    std::vector<std::uint8_t> stored;
    if (!AppendStoredForm(stored)) {
        return false;
    }
    // The log is locked from finding its end until the record is on the disk, so that the
    // records of several programs never overwrite each other.
    if (!PrepareLogForAppend(file, box)) {
        return false;
    }
    struct CUnlock {
        CFile& file;
        ~CUnlock() { file.Unlock(); }
    } unlock{file};
    std::uint64_t oldEnd = 0;
    bool atEnd = false;
    try {
        oldEnd = file.SeekToEnd();
        atEnd = true;
        file.Write(stored.data(), stored.size());
        file.Flush();
        return true;
    } catch (const CFileException& e) {
        // A record that did not reach the disk whole is taken back, so that no fragment stands
        // in front of the records appended later.
        if (atEnd) {
            try {
                file.SetLength(oldEnd);
                file.Flush();
            } catch (const CFileException&) {
            }
        }
        ShowFileError(e, box);
        return false;
    }
}
