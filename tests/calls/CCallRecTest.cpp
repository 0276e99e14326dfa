// The call record: classification of a received message, the note and status rules, error
// records, copies, and the stored form (packing, reading back, every check of the reader).
#include "calls/CCallRec.h"

#include "CallsTestSupport.h"
#include "platform/Cp1251.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace calls_test;

// The display text for a message that fails its check and for any record that holds an error text.
// Tests compare it byte for byte with GetDisplay(), so it has to be in the same one-byte encoding
// the records use.
const std::string kError(std::string_view("*** Ошибка приёма ***"_cp));
// Expected when a message passes its check but yields neither a calling nor a redirecting number.
// An empty calling number counts as none.
const std::string kHidden(std::string_view("*** Номер скрыт ***"_cp));
// Appended to the redirecting number when that number is shown because the message has no calling
// number. With both present, the calling number is shown without the mark.
const std::string kRedirectedMark(std::string_view(" (п/адр.)"_cp));

// Reads a stored record from a heap block of exactly its size, so that a read beyond the
// record is caught by the address sanitizer.
int ReadExact(CCallRec& rec, const std::string& stored) {
    // A std::string keeps a zero byte after its contents, so a reader going one byte too far would
    // find a valid terminator there and the test would pass unnoticed. This block has no such
    // byte.
    const auto block = std::make_unique<std::uint8_t[]>(stored.size());
    std::memcpy(block.get(), stored.data(), stored.size());
    return rec.ReadFrom(block.get(), stored.size(), TestClock());
}

// One message with the status, display and date text expected from it. The single status field
// serves for both the current and the base status, since classification sets the two alike.
struct ClassifyCase {
    const char* name;
    std::string message;
    int status;
    std::string display;
    std::string date;
};

// The numbers present decide the status: a redirecting number (parameter 26) gives 3 whether or
// not a calling number (parameter 2) is there, otherwise a message that passes the check gives 1.
// When a parameter is repeated, the last one counts.
TEST(CCallRecTest, DecodeDataClassifiesReceivedMessages) {
    const std::string redirected = "+7495" + kRedirectedMark;
    // The eight date characters are month, day, hour and minute, so 12251405 becomes 25.12 and
    // 14:05. If any part is out of range, not a digit or missing, the clock's whole text is
    // expected instead of a partly filled date. A blank in place of a leading zero is accepted and
    // stays in the text, as in " 2.01.2024".
    const std::vector<ClassifyCase> cases = {
        {"calling and redirecting", CallMessage("84951234567", "12251405", "5550101"), 3,
         "84951234567", "25.12.2024 14:05"},
        {"redirecting only", CallSetup(Param(1, "12251405") + Param(26, "+7495")), 3, redirected,
         "25.12.2024 14:05"},
        {"neither", CallSetup(Param(1, "01021530") + Param(7, "Ivanov")), 1, kHidden,
         "02.01.2024 15:30"},
        {"empty calling number", CallSetup(Param(1, "01021530") + Param(2, "")), 1, kHidden,
         "02.01.2024 15:30"},
        {"second date wins", CallSetup(Param(1, "01021530") + Param(2, "1") + Param(1, "03040506")),
         1, "1", "04.03.2024 05:06"},
        {"last calling number wins",
         CallSetup(Param(2, "111") + Param(1, "01021530") + Param(2, "222")), 1, "222",
         "02.01.2024 15:30"},
        {"failed check", Bytes({0x80, 0x0A, 1, 2, 3}), 4, kError, kTestClockText},
        {"no date parameter", CallSetup(Param(2, "84951234567") + Param(7, "Petrov")), 1,
         "84951234567", kTestClockText},
        {"date of letters", CallSetup(Param(1, "ab01cdef") + Param(2, "1")), 1, "1",
         kTestClockText},
        {"month 13", CallSetup(Param(1, "13011530") + Param(2, "1")), 1, "1", kTestClockText},
        {"hour 24", CallSetup(Param(1, "01012430") + Param(2, "1")), 1, "1", kTestClockText},
        {"date of wrong length", CallSetup(Param(1, "0102153") + Param(2, "1")), 1, "1",
         kTestClockText},
        {"day with a blank for its zero", CallSetup(Param(1, "01 21530") + Param(2, "1")), 1, "1",
         " 2.01.2024 15:30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CCallRec rec = Received(c.message);
        EXPECT_EQ(rec.GetStatus(), c.status);
        EXPECT_EQ(rec.GetBaseStatus(), c.status);
        EXPECT_EQ(rec.GetDisplay(), c.display);
        EXPECT_EQ(rec.GetDateTime(), c.date);
        // Whatever the message, the record is one the log can store and read back.
        EXPECT_TRUE(CCallRec::IsAcceptedDate(rec.PackDateTime()));
        std::vector<std::uint8_t> stored;
        ASSERT_TRUE(rec.AppendStoredForm(stored));
        CCallRec back;
        EXPECT_EQ(back.ReadFrom(stored.data(), stored.size() + 1, TestClock()),
                  static_cast<int>(stored.size()));
        // Compared in packed form because the text may differ after the round trip: " 2.01.2024
        // 15:30" and "02.01.2024 15:30" pack to the same value.
        EXPECT_EQ(back.PackDateTime(), rec.PackDateTime());
    }
}

// A body without usable parameters is still a received call, not an error: DecodeData returns
// true, and the status becomes 1 with the hidden-number text. The parameter here announces 0x20,
// that is 32, bytes while only 8 follow.
TEST(CCallRecTest, MessageWithoutEntriesKeepsAValidDateAndReplacesAnEmptyOne) {
    // Passes the check, but the first parameter does not fit in the body: no entries at all.
    const std::string noFit = CallSetup(Bytes({0x02, 0x20}) + std::string(8, '1'));
    CCallRec rec;
    // The date has to be set before decoding, since the rule tested is that a valid date already
    // in the record survives when the message supplies none.
    rec.SetDateTime("01.02.2003 04:05");
    rec.SetData(noFit.data(), static_cast<std::uint16_t>(noFit.size()));
    EXPECT_TRUE(rec.DecodeData(true, TestClock()));
    EXPECT_EQ(rec.GetStatus(), CALL_RECEIVED);
    EXPECT_EQ(rec.GetDisplay(), kHidden);
    EXPECT_EQ(rec.GetDateTime(), "01.02.2003 04:05");

    const CCallRec fresh = Received(noFit);
    EXPECT_EQ(fresh.GetDisplay(), kHidden);
    EXPECT_EQ(fresh.GetDateTime(), kTestClockText);
}

// With false as its first argument DecodeData rebuilds only the display text. Status, base status
// and date stay as they were, both for a message that passes the check and for one that fails it,
// so a status chosen by the user is not lost when a display is made later.
TEST(CCallRecTest, DecodingWithoutClassificationChangesOnlyTheDisplay) {
    for (const std::string& message :
         {CallMessage("84951234567", "12251405", "5550101"), Bytes({0x80, 0x0A, 1, 2, 3})}) {
        CCallRec rec;
        rec.SetStatus(CALL_FORGETTABLE);
        rec.SetDateTime("01.02.2003 04:05");
        rec.SetData(message.data(), static_cast<std::uint16_t>(message.size()));
        rec.DecodeData(false, TestClock());
        EXPECT_EQ(rec.GetStatus(), CALL_FORGETTABLE);
        EXPECT_EQ(rec.GetBaseStatus(), 0);
        EXPECT_EQ(rec.GetDateTime(), "01.02.2003 04:05");
        EXPECT_FALSE(rec.GetDisplay().empty());
    }
}

// SetNote derives the new status from the current one. A note that is not empty gives 2. An empty
// note leaves 5 alone, while 2, 4 and 6 go back to the base status, which SetNote itself does not
// change.
TEST(CCallRecTest, NoteRules) {
    struct Case {
        const char* name;
        int status;
        int baseMessageStatus; // 1 or 3, set through classification
        const char* note;
        int expected;
    };
    const std::vector<Case> cases = {
        {"note gives 2", CALL_FORGETTABLE, 1, "x", CALL_NOTED},
        {"empty note keeps 5", CALL_FORGETTABLE, 1, "", CALL_FORGETTABLE},
        {"2 with base 3 falls back to 3", CALL_NOTED, 3, "", CALL_REDIRECTED},
        {"6 falls back to the base", CALL_TO_DELETE, 1, "", CALL_RECEIVED},
        {"4 falls back to the base", CALL_ERROR, 3, "", CALL_REDIRECTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCallRec rec = Received(c.baseMessageStatus == 3 ? CallMessage("1", "12251405", "2")
                                                         : CallMessage("1"));
        // The status must be set before the note, because SetNote starts from it. The other way
        // round, SetStatus would overwrite the result under test.
        rec.SetStatus(static_cast<std::uint8_t>(c.status));
        rec.SetNote(c.note);
        EXPECT_EQ(rec.GetStatus(), c.expected);
        EXPECT_EQ(rec.GetBaseStatus(), c.baseMessageStatus);
        EXPECT_EQ(rec.GetNote(), c.note);
    }
}

// SetErrorText returns the number of bytes kept, terminator included: five characters of "*** x"
// give 6. A length of 0 means the text is measured up to its first zero byte. The data length
// stays 0, so the text is reached through GetErrorText or GetData and not by GetDataLen.
TEST(CCallRecTest, ErrorTextRecord) {
    CCallRec rec;
    rec.SetStatus(CALL_RECEIVED);
    EXPECT_EQ(rec.SetErrorText("*** x", 0), 6);
    EXPECT_EQ(rec.GetStatus(), CALL_RECEIVED); // its maker sets 4 afterwards
    EXPECT_EQ(rec.GetBaseStatus(), CALL_ERROR);
    EXPECT_EQ(rec.GetDataLen(), 0);
    EXPECT_TRUE(rec.IsErrorRecord());
    EXPECT_EQ(rec.GetErrorText(), "*** x");
    EXPECT_EQ(std::memcmp(rec.GetData(), "*** x\0", 6), 0);
    EXPECT_EQ(rec.GetDisplay(), kError);

    // A length shorter than the text still leaves a terminated text.
    EXPECT_EQ(rec.SetErrorText("*** abcdef", 4), 4);
    EXPECT_EQ(rec.GetErrorText(), "***");
    // The text ends at its first zero byte.
    EXPECT_EQ(rec.SetErrorText(std::string("*** a\0b", 7), 0), 6);
    EXPECT_EQ(rec.GetErrorText(), "*** a");
}

// Neither record has message bytes to offer: the first holds a three-byte text with data length 0,
// the second has no data at all. Decoding must report failure for both without relying on a
// minimum message size.
TEST(CCallRecTest, DecodingAnErrorRecordReadsOnlyItsOwnBuffer) {
    CCallRec rec;
    rec.SetErrorText("ab", 0); // not "***": the decoder checks it as a message
    EXPECT_FALSE(rec.DecodeData(false, TestClock()));
    EXPECT_EQ(rec.GetDisplay(), kError);
    CCallRec empty;
    empty.SetData(nullptr, 0);
    EXPECT_FALSE(empty.DecodeData(true, TestClock()));
    EXPECT_EQ(empty.GetStatus(), CALL_ERROR);
}

// An error text has to be copied by its own length, as the data length of such a record is 0. For
// a record with a message, the copy goes through the note rule: status 5 with a note arrives as 2,
// and status 5 without a note stays 5.
TEST(CCallRecTest, CopyFrom) {
    CCallRec error;
    error.SetDateTime(kTestClockText);
    error.SetErrorText("*** line fault", 0);
    error.SetStatus(CALL_ERROR);
    CCallRec errorCopy;
    errorCopy.CopyFrom(error);
    EXPECT_EQ(errorCopy.GetErrorText(), "*** line fault");
    EXPECT_EQ(std::memcmp(errorCopy.GetData(), "*** line fault\0", 15), 0);
    EXPECT_EQ(errorCopy.GetStatus(), CALL_ERROR);
    EXPECT_EQ(errorCopy.GetBaseStatus(), CALL_ERROR);
    EXPECT_EQ(StoredForm(errorCopy), StoredForm(error));

    CCallRec forgettable = Received(CallMessage("84951234567"));
    forgettable.SetNote("call back");
    // SetNote has just made the status 2. Setting 5 afterwards creates the pair of note and status
    // 5 that the copy has to resolve.
    forgettable.SetStatus(CALL_FORGETTABLE);
    CCallRec copy;
    copy.CopyFrom(forgettable);
    EXPECT_EQ(copy.GetStatus(), CALL_NOTED);
    EXPECT_EQ(copy.GetNote(), "call back");
    EXPECT_EQ(copy.GetDataLen(), forgettable.GetDataLen());
    EXPECT_EQ(std::memcmp(copy.GetData(), forgettable.GetData(), copy.GetDataLen()), 0);
    EXPECT_EQ(copy.GetDisplay(), "84951234567");

    forgettable.SetNote("");
    forgettable.SetStatus(CALL_FORGETTABLE);
    copy.CopyFrom(forgettable);
    EXPECT_EQ(copy.GetStatus(), CALL_FORGETTABLE);

    // Copying a record onto itself must leave it whole; releasing the old contents before reading
    // the source would lose them.
    copy.CopyFrom(copy);
    EXPECT_EQ(copy.GetDisplay(), "84951234567");
    EXPECT_EQ(copy.GetDataLen(), forgettable.GetDataLen());
}

// The packed date holds, from the lowest bit up, 12 bits of year, 4 of month, 5 of day, 5 of hour
// and 6 of minute. For 25.12.2023 14:05 that is 0x7E7, 12, 25, 14 and 5, together 0x15D9C7E7, and
// the file stores the lowest byte first.
TEST(CCallRecTest, PacksAndUnpacksTheDate) {
    CCallRec rec;
    rec.SetDateTime("25.12.2023 14:05");
    EXPECT_EQ(Le32(rec.PackDateTime()), Bytes({0xE7, 0xC7, 0xD9, 0x15}));
    rec.UnpackDateTime(0x15D9C7E7);
    EXPECT_EQ(rec.GetDateTime(), "25.12.2023 14:05");

    struct Case {
        const char* text;
        std::uint32_t packed;
    };
    // Fields are taken in the order day, month, year, hour, minute. Runs of separators count as
    // one, leading ones are skipped, missing fields are 0 and anything after the fifth is ignored.
    // A field gives its leading digits, so "1a" is 1 and "x1" is 0. Values too wide for their bits
    // are masked and not refused: 33 becomes day 1 and 9000 becomes year 808.
    const std::vector<Case> cases = {
        {"1.2.2024 3:4", Packed(1, 2, 2024, 3, 4)},
        {"..:: 1.2.2024   3::4", Packed(1, 2, 2024, 3, 4)},
        {"01.02.2024 03:04 99 98", Packed(1, 2, 2024, 3, 4)},
        {"01.02", Packed(1, 2, 0, 0, 0)},
        {"x1.02.2024 03:04", Packed(0, 2, 2024, 3, 4)},
        {"1a.2b.2024 3c:4d", Packed(1, 2, 2024, 3, 4)},
        {"33.17.9000 40:70", Packed(33 & 31, 17 & 15, 9000 & 0xFFF, 40 & 31, 70 & 63)},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        rec.SetDateTime(c.text);
        EXPECT_EQ(rec.PackDateTime(), c.packed);
    }
}

// The bytes in order are length 16, status 2, base status 1, the packed date, data length 3, three
// data bytes and the note "ok" with its terminator. The length counts itself: 10 header bytes, 3
// of data and 3 of note. Writing the record again must give identical bytes.
TEST(CCallRecTest, ExampleRecordBothWays) {
    const std::string example = Bytes({0x10, 0x00, 0x02, 0x01, 0xE7, 0xC7, 0xD9, 0x15, 0x03, 0x00,
                                       0x80, 0x01, 0x7F, 0x6F, 0x6B, 0x00});
    CCallRec rec;
    // One byte more than the record: the last byte of a file is never the record's own end.
    EXPECT_EQ(ReadExact(rec, example + '\0'), 16);
    EXPECT_EQ(rec.GetStatus(), CALL_NOTED);
    EXPECT_EQ(rec.GetBaseStatus(), CALL_RECEIVED);
    EXPECT_EQ(rec.GetDateTime(), "25.12.2023 14:05");
    EXPECT_EQ(rec.GetDataLen(), 3);
    EXPECT_EQ(rec.GetNote(), "ok");
    EXPECT_EQ(rec.GetDisplay(), kError); // three bytes are no valid message
    EXPECT_EQ(StoredForm(rec), example);
}

// The stored status is not taken over as it stands. Any note makes it 2, 5 without a note is kept,
// and 3 over base 1 falls back to 1. An error text forces the base status to 4 whatever base the
// file holds.
TEST(CCallRecTest, ReadBackStatusRules) {
    struct Case {
        const char* name;
        CStored stored;
        int status;
        int baseStatus;
    };
    const std::vector<Case> cases = {
        {"5 without a note", CStored().Status(5), 5, 1},
        {"5 with a note", CStored().Status(5).Note("n"), 2, 1},
        {"3 over base 1 without a note", CStored().Status(3).Base(1), 1, 1},
        {"error record", CStored().ErrorText("*** e"), 4, 4},
        {"error record marked 5", CStored().Status(5).Base(2).ErrorText("*** e"), 5, 4},
        {"error record with a note", CStored().Base(3).ErrorText("*** e").Note("n"), 2, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCallRec rec;
        const std::string bytes = c.stored.Bytes();
        EXPECT_EQ(ReadExact(rec, bytes + '\0'), static_cast<int>(bytes.size()));
        EXPECT_EQ(rec.GetStatus(), c.status);
        EXPECT_EQ(rec.GetBaseStatus(), c.baseStatus);
        if (c.stored.error) {
            EXPECT_EQ(rec.GetDisplay(), kError);
            EXPECT_EQ(rec.GetErrorText(), "*** e");
        }
    }
}

// Each case breaks one field, so the fault names the check that caught it. The packed fields have
// room for values the reader refuses, such as month 13 or minute 60, and both statuses must lie
// from 1 to 5. Data may be at most 255 bytes long, although its length field could hold more.
TEST(CCallRecTest, EveryCheckOfTheReader) {
    using F = CCallRec::EFault;
    struct Case {
        const char* name;
        CStored stored;
        std::size_t extra; // bytes of the file after the record
        F fault;
    };
    // The plain record is 14 bytes long, so a delta of -1 writes 13, less than its contents, and
    // -14 writes 0. A length of 0 must be refused, or a walk through the log would stay on the
    // same record.
    const std::vector<Case> cases = {
        {"month 0", CStored().Date(Packed(1, 0, 2023, 1, 1)), 1, F::BAD_DATE},
        {"month 13", CStored().Date(Packed(1, 13, 2023, 1, 1)), 1, F::BAD_DATE},
        {"day 0", CStored().Date(Packed(0, 1, 2023, 1, 1)), 1, F::BAD_DATE},
        {"hour 24", CStored().Date(Packed(1, 1, 2023, 24, 1)), 1, F::BAD_DATE},
        {"minute 60", CStored().Date(Packed(1, 1, 2023, 1, 60)), 1, F::BAD_DATE},
        {"status 0", CStored().Status(0), 1, F::BAD_STATUS},
        {"status 6", CStored().Status(6), 1, F::BAD_STATUS},
        {"base status 0", CStored().Base(0), 1, F::BAD_BASE_STATUS},
        {"base status 6", CStored().Base(6), 1, F::BAD_BASE_STATUS},
        {"data length 256", CStored().Data(std::string(256, 'x')), 1, F::DATA_TOO_LONG},
        {"length 1 smaller", CStored().LengthDelta(-1), 1, F::LENGTH_TOO_SMALL},
        {"length 0", CStored().LengthDelta(-14), 1, F::LENGTH_TOO_SMALL},
        {"note to the end", CStored().Note("abc"), 0, F::NONE},
        {"error text, note to the end", CStored().ErrorText("*** e"), 0, F::NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = c.stored.Bytes() + std::string(c.extra, '\0');
        EXPECT_EQ(CCallRec::CheckRecord(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                        bytes.size()),
                  c.fault);
        CCallRec rec;
        // The two entry points have to agree: ReadFrom gives a negative result exactly when
        // CheckRecord reports a fault.
        EXPECT_EQ(ReadExact(rec, bytes) < 0, c.fault != F::NONE);
    }

    // Year any value; the largest accepted fields.
    CCallRec rec;
    const std::string edge = CStored().Date(Packed(31, 12, 4095, 23, 59)).Bytes() + '\0';
    EXPECT_EQ(ReadExact(rec, edge), 14);
    EXPECT_EQ(rec.GetDateTime(), "31.12.4095 23:59");
}

// The usual record, a message without a note, is taken a short way; every record near it (each
// field at and past its limits, cut at every length) gets the fault and the contents size that
// the checks step by step give.
TEST(CCallRecTest, ShortWayOfTheChecksDecidesAsEveryStep) {
    // The fixed seed makes a failure repeatable, so the index printed by the assertions is enough
    // to find the record again.
    std::mt19937 random(2024);
    const auto pick = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
    std::size_t accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        CStored stored = CStored()
                             .Status(static_cast<int>(pick(7)))
                             .Base(static_cast<int>(pick(7)))
                             .Date(Packed(pick(33), pick(17), 2024, pick(33), pick(65)))
                             .Data(std::string(pick(260), 'm'))
                             .LengthDelta(static_cast<int>(pick(5)) - 2);
        if (pick(4) == 0) {
            stored.Note("n");
        }
        // Overwrites only the data length field and leaves the data as it is, so the note and the
        // end of the contents are looked for in the wrong place.
        if (pick(4) == 0) {
            stored.DataLen(static_cast<int>(pick(300)));
        }
        const std::string full = stored.Bytes() + std::string(pick(3), '\0');
        // Up to two bytes were added and up to three are now removed, so the end falls anywhere
        // from three bytes short of the record to two bytes past it. Even a record without data
        // has 11 bytes, which keeps the subtraction above zero.
        const std::string bytes = full.substr(0, full.size() - pick(4));
        const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data());
        std::size_t shortWay = 0;
        std::size_t stepByStep = 0;
        const CCallRec::EFault fault = CCallRec::CheckRecord(at, bytes.size(), &shortWay);
        ASSERT_EQ(fault, CCallRec::CheckRecordFully(at, bytes.size(), &stepByStep)) << i;
        // The contents size is compared for accepted records only; the count below makes sure this
        // comparison was really reached.
        if (fault == CCallRec::EFault::NONE) {
            ASSERT_EQ(shortWay, stepByStep) << i;
            ++accepted;
        }
    }
    EXPECT_GT(accepted, 500u); // both ways were taken
}

// Each part of a record needs a byte after it inside the file, and the fault tells which part ran
// out: the error text, the note or the message data. ReadFrom returns -1 for a cut record.
TEST(CCallRecTest, TerminatorsMustLieInsideTheFile) {
    using F = CCallRec::EFault;
    // The error text's terminator is the last byte: nothing is left for the note.
    const std::string errorRec = CStored().ErrorText("*** e").Bytes();
    const std::string cut = errorRec.substr(0, errorRec.size() - 1);
    CCallRec rec;
    EXPECT_EQ(CCallRec::CheckRecord(reinterpret_cast<const std::uint8_t*>(cut.data()), cut.size()),
              F::TEXT_PAST_END);
    EXPECT_EQ(ReadExact(rec, cut), -1);
    // A note without its terminator in the file.
    const std::string noted = CStored().Note("abc").Bytes();
    const std::string open = noted.substr(0, noted.size() - 1);
    EXPECT_EQ(
        CCallRec::CheckRecord(reinterpret_cast<const std::uint8_t*>(open.data()), open.size()),
        F::NOTE_PAST_END);
    // Message bytes with no byte after them.
    const std::string message = CStored().Data(std::string(20, 'm')).Bytes().substr(0, 30);
    EXPECT_EQ(CCallRec::CheckRecord(reinterpret_cast<const std::uint8_t*>(message.data()),
                                    message.size()),
              F::DATA_PAST_END);
    // Fewer than 13 bytes: nothing else is read.
    for (std::size_t n = 0; n < 13; ++n) {
        EXPECT_EQ(ReadExact(rec, CStored{}.Bytes().substr(0, n)), -1);
    }
}

// The length may exceed the contents. ReadFrom returns the stored length, here 10 + 3 + 2 + 4 =
// 19, so the next record is found after the extra bytes, which do not become part of the note.
TEST(CCallRecTest, LongerLengthIsAccepted) {
    const std::string bytes = CStored().Note("n").LengthDelta(4).Bytes() + "\1\2\3\4";
    CCallRec rec;
    EXPECT_EQ(ReadExact(rec, bytes + '\0'), 19);
    EXPECT_EQ(rec.GetNote(), "n");
}

// Writing applies the reader's limits, so a log never receives a record that would stop its next
// loading. A refusal returns false and appends nothing, which the final check on the shared buffer
// confirms.
TEST(CCallRecTest, StoredFormRefusesWhatTheReaderWouldReject) {
    CCallRec fresh;
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(fresh.AppendStoredForm(out)); // status 0, no date
    CCallRec rec = Received(CallMessage("1"));
    rec.SetStatus(CALL_TO_DELETE);
    EXPECT_FALSE(rec.AppendStoredForm(out));
    // Each refused value is put right before the next one is tried, so that only one thing is
    // wrong at a time: first the status, then hour 24, then 300 data bytes.
    rec.SetStatus(CALL_RECEIVED);
    rec.SetDateTime("31.02.2024 24:00");
    EXPECT_FALSE(rec.AppendStoredForm(out));
    const std::string big(300, 'x');
    rec.SetDateTime(kTestClockText);
    rec.SetData(big.data(), 300);
    EXPECT_FALSE(rec.AppendStoredForm(out));
    EXPECT_TRUE(out.empty());
}

// The record length is a 16-bit field, so 65535 bytes have to hold the 10-byte header, the data,
// the note and its terminator. A longer note is shortened to the room left and the record is still
// stored, not refused.
TEST(CCallRecTest, TooLongNoteIsCutSoThatTheRecordFits) {
    CCallRec rec = Received(CallMessage("84951234567"));
    const std::size_t room = 65535 - 10 - rec.GetDataLen() - 1;
    struct Case {
        std::string note;
        std::string kept;
    };
    const std::string fits(room, 'a');
    // One character short of the room, so a plain cut would keep the "\r" and drop the "\n". The
    // "\r" has to go as well, leaving room - 1 characters.
    std::string withBreak(room - 1, 'b');
    withBreak += "\r\nmore";
    const std::vector<Case> cases = {
        {fits, fits},
        {fits + "z", fits},
        {std::string(200000, 'c'), std::string(room, 'c')},
        {withBreak, std::string(room - 1, 'b')}, // never half a line break
    };
    for (const auto& c : cases) {
        rec.SetNote(c.note);
        std::vector<std::uint8_t> out;
        ASSERT_TRUE(rec.AppendStoredForm(out));
        ASSERT_LE(out.size(), 65535u);
        EXPECT_EQ(CCallRec::StoredLength(out.data()), out.size());
        // Adds a byte after the record, as another record or the rest of a file would, so the
        // returned length must come from the record and not from the size passed in.
        out.push_back(0);
        CCallRec back;
        EXPECT_EQ(back.ReadFrom(out.data(), out.size(), TestClock()),
                  static_cast<int>(out.size() - 1));
        EXPECT_EQ(back.GetNote(), c.kept);
        EXPECT_EQ(back.GetDisplay(), "84951234567");
    }
}

TEST(CCallRecTest, CurrentTimeTextDropsSeconds) {
    EXPECT_EQ(CurrentTimeText(TestClock()), kTestClockText);
    // Every field as the format "%02hu.%02hu.%04hu %02hu:%02hu" writes it, wide values too.
    const std::vector<CLocalTime> times = {{987, 1, 2, 3, 4, 59},
                                           {0, 0, 0, 0, 0, 0},
                                           {9999, 12, 31, 23, 59, 0},
                                           {65535, 100, 255, 99, 7, 0},
                                           {12345, 65535, 1000, 123, 60, 0}};
    for (const CLocalTime& t : times) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%02hu.%02hu.%04hu %02hu:%02hu", t.wDay, t.wMonth,
                      t.wYear, t.wHour, t.wMinute);
        EXPECT_EQ(CurrentTimeText(CFixedClock(t)), expected);
    }
    CCallRec rec;
    // All bits set give the largest value of each field, none of which is limited to a real date:
    // UnpackDateTime only formats, and refusing such dates is left to the checks of the reader.
    rec.UnpackDateTime(0xFFFFFFFF);
    EXPECT_EQ(rec.GetDateTime(), "31.15.4095 31:63");
}

} // namespace
