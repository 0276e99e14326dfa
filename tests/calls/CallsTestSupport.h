// Helpers for the call record and call log tests: a private temporary folder, whole-file reads
// and writes, and stored records built byte by byte from their fields.
#pragma once

#include "calls/CallLog.h"
#include "decoder/DecoderTestSupport.h"
#include "platform/CClock.h"
#include "support/CTempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace calls_test {

using decoder_test::Bytes;
using decoder_test::CallSetup;
using decoder_test::Param;

inline const CFixedClock& TestClock() {
    static const CFixedClock clock(CLocalTime{2024, 3, 9, 17, 42, 31});
    return clock;
}
inline constexpr const char* kTestClockText = "09.03.2024 17:42";

// A folder of its own under the system's temporary folder, removed with everything in it.
class CTempDir {
public:
    std::string Path(const std::string& name) const { return m_folder.Path() + "/" + name; }
    const std::string& Folder() const { return m_folder.Path(); }

private:
    test_support::CTempFolder m_folder{"rt-calls-"};
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

inline std::string Le16(unsigned v) {
    return Bytes({static_cast<int>(v & 0xFF), static_cast<int>(v >> 8)});
}

inline std::string Le32(std::uint32_t v) {
    return Bytes({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF), static_cast<int>(v >> 24)});
}

inline std::uint32_t Packed(unsigned day, unsigned month, unsigned year, unsigned hour,
                            unsigned minute) {
    return year | (month << 12) | (day << 16) | (hour << 21) | (minute << 26);
}

// A stored record's fields, set by chained calls; Bytes() lays them out as the log holds them.
struct CStored {
    int status = 1;
    int baseStatus = 1;
    std::uint32_t packed = Packed(25, 12, 2023, 14, 5);
    std::string data = decoder_test::Bytes({0x80, 0x01, 0x7F}); // message bytes or error text
    bool error = false;
    std::string note;
    int lengthDelta = 0; // added to the exact record length
    int dataLen = -1;    // the stored data length; -1: the data's size (0 for an error record)

    CStored& Status(int s) { return status = s, *this; }
    CStored& Base(int s) { return baseStatus = s, *this; }
    CStored& Date(std::uint32_t p) { return packed = p, *this; }
    CStored& Data(std::string d) { return data = std::move(d), *this; }
    CStored& ErrorText(std::string text) { return data = std::move(text), error = true, *this; }
    CStored& Note(std::string n) { return note = std::move(n), *this; }
    CStored& LengthDelta(int d) { return lengthDelta = d, *this; }
    CStored& DataLen(int d) { return dataLen = d, *this; }

    std::string Bytes() const {
        const std::string part = error ? data + '\0' : data;
        const std::string body = part + note + '\0';
        const int length = 10 + static_cast<int>(body.size()) + lengthDelta;
        const int d = dataLen >= 0 ? dataLen : (error ? 0 : static_cast<int>(data.size()));
        return Le16(static_cast<unsigned>(length)) + decoder_test::Bytes({status, baseStatus}) +
               Le32(packed) + Le16(static_cast<unsigned>(d)) + body;
    }
};

// A stored record of a message's bytes (or, with error, of an error text): 25.12.2023 14:05
// unless another packed date is given.
inline std::string StoredRecord(int status, int base, const std::string& data,
                                const std::string& note, bool error = false,
                                std::uint32_t packed = Packed(25, 12, 2023, 14, 5)) {
    CStored record = CStored().Status(status).Base(base).Date(packed).Note(note);
    return (error ? record.ErrorText(data) : record.Data(data)).Bytes();
}

// A typical received call: date, calling number, optionally a redirecting number.
inline std::string CallMessage(const std::string& number, const std::string& mmddhhmm = "12251405",
                               const std::string& redirecting = "") {
    std::string body = Param(1, mmddhhmm) + Param(2, number);
    if (!redirecting.empty()) {
        body += Param(26, redirecting);
    }
    return CallSetup(body);
}

// A record received as a frame makes it: the message's bytes, decoded and classified.
inline CCallRec Received(const std::string& message) {
    CCallRec rec;
    rec.SetData(message.data(), static_cast<std::uint16_t>(message.size()));
    rec.DecodeData(true, TestClock());
    return rec;
}

// The record as the log stores it.
inline std::string StoredForm(const CCallRec& rec) {
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(rec.AppendStoredForm(out));
    return {out.begin(), out.end()};
}

inline std::string Log(const std::vector<std::string>& records) {
    std::string file = "FskLog";
    for (const auto& r : records) {
        file += r;
    }
    return file;
}

// The array's records as (status, display) pairs, for whole-array comparisons.
inline std::vector<std::pair<int, std::string>> Summary(const CCallRecArray& recs) {
    std::vector<std::pair<int, std::string>> out;
    for (const CCallRec& rec : recs) {
        out.emplace_back(rec.GetStatus(), rec.GetDisplay());
    }
    return out;
}

} // namespace calls_test
