// ringtrace-cli log end to end: the binary is run on log files written byte by byte, so that
// the JSON contract, the table, the exit statuses and the rule that dump and check never
// create or change a file hold.
#include "calls/CallsTestSupport.h"
#include "cli/CCliProcess.h"
#include "platform/Cp1251.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using calls_test::CallSetup;
using calls_test::CStored;
using calls_test::Param;
using calls_test::ReadFile;
using calls_test::TestClock;
using calls_test::WriteFile;

// A stored record: 25.12.2023 14:05 unless another packed date is given.
std::string Record(int status, int base, const std::string& data, const std::string& note,
                   bool error = false,
                   std::uint32_t packed = calls_test::Packed(25, 12, 2023, 14, 5)) {
    // The data argument plays two parts: with error set it becomes the text of an error record,
    // otherwise the message of a call. Texts are written as given, so Cyrillic has to be passed in
    // CP1251.
    CStored record = CStored().Status(status).Base(base).Date(packed).Note(note);
    return (error ? record.ErrorText(data) : record.Data(data)).Bytes();
}

// A byte as two upper-case hex digits.
std::string HexByte(std::uint8_t b) {
    // The upper four bits pick the first digit and the lower four the second: 0x1A gives 1 and 10,
    // hence "1A".
    constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[b >> 4], kDigits[b & 0x0F]};
}

class LogCommandTest : public ::testing::Test {
protected:
    CCliRun Run(const std::vector<std::string>& args) { return RunCli(args); }

    // The folder's files and their contents, to see that nothing was made or changed.
    std::vector<std::pair<std::string, std::string>> Files() const {
        // A directory is listed in no fixed order, so the list is sorted to make two snapshots
        // comparable. Anything that is not a regular file is entered by its name with empty
        // content.
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir)) {
            files.emplace_back(entry.path().filename().string(),
                               entry.is_regular_file() ? ReadFile(entry.path().string()) : "");
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    // Has to stay the first member: the folder and the log path below are initialised from it, and
    // members are initialised in the order of their declaration.
    calls_test::CTempDir m_temp;
    std::string m_dir = m_temp.Folder();
    std::string m_log = m_temp.Path("Logged.fsk");
};

// The length byte shows how a message is built. Each parameter takes a type byte, a length byte
// and its text, so the date needs 2 + 8 and the number 2 + 11 bytes, together 23 or 0x17. The
// second message has 10 + 9 = 19, or 0x13.
const std::string kCall = CallSetup(Param(1, "12251405") + Param(2, "84951234567"));
const std::string kRedirected = CallSetup(Param(1, "01021530") + Param(26, "5550101"));

// One record of each main kind: a caller's number, a redirecting number with a note of two lines,
// and a reception error. The bytes are the same at each call, so tests also use the size as the
// offset at which the next record starts.
std::string SampleLog() {
    return "FskLog" + Record(1, 1, kCall, "") +
           Record(2, 3, kRedirected, Utf8ToCp1251("перезвонить\r\nзавтра")) +
           Record(4, 4, Utf8ToCp1251("*** Ошибка линии"), "", true);
}

TEST_F(LogCommandTest, DumpJsonFollowsTheContract) {
    WriteFile(m_log, SampleLog());
    // The datetime expected below is that of the stored record, so neither the year given here nor
    // the date inside the second message, 01021530, changes it.
    const CCliRun run = Run({"log", "dump", "--json", "--year", "2024", m_log});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The error record shows how the fields part: its own text is in error_text, data_hex is
    // empty, and display holds a general wording. For calls error_text is null, not an empty
    // string.
    const nlohmann::json expected = {
        {"records",
         {{{"status", 1},
           {"base_status", 1},
           {"datetime", "25.12.2023 14:05"},
           {"data_hex", "801701083132323531343035020B383439353132333435363779"},
           {"error_text", nullptr},
           {"display", "84951234567"},
           {"note", ""}},
          {{"status", 2},
           {"base_status", 3},
           {"datetime", "25.12.2023 14:05"},
           {"data_hex", "8013010830313032313533301A073535353031303156"},
           {"error_text", nullptr},
           {"display", "5550101 (п/адр.)"},
           {"note", "перезвонить\r\nзавтра"}},
          {{"status", 4},
           {"base_status", 4},
           {"datetime", "25.12.2023 14:05"},
           {"data_hex", ""},
           {"error_text", "*** Ошибка линии"},
           {"display", "*** Ошибка приёма ***"},
           {"note", ""}}}}};
    EXPECT_EQ(nlohmann::json::parse(run.out), expected);
}

// The records are written as they are read, each in the very form nlohmann::json gives it:
// sorted keys, no blanks, its escapes.
TEST_F(LogCommandTest, DumpJsonIsTheLibrarysOwnForm) {
    // Gathers what needs care in JSON: quotes, a backslash, control characters with and without a
    // short escape, and 0x98, which CP1251 leaves unassigned.
    const std::string tricky = std::string("\"q\" \\ \x01\x1F\t\b\f\x7F ") +
                               Utf8ToCp1251("звонок") + std::string("\r\n\x98");
    WriteFile(m_log, SampleLog() + Record(2, 1, kCall, tricky) +
                         Record(4, 4, "*** \"text\"\x02", tricky, true));
    const CCliRun run = Run({"log", "dump", "--json", "--year", "2024", m_log});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json parsed = nlohmann::json::parse(run.out);
    // Parsing sorts the keys and drops blanks, so dumping the result again gives the library's
    // form. Equality shows that the program's output already had it, byte for byte.
    EXPECT_EQ(run.out, parsed.dump() + "\n");
    ASSERT_EQ(parsed["records"].size(), 5u);
    // The note is turned back into CP1251 and has to match the stored bytes, so no character, the
    // unassigned one included, was lost or replaced on the way out.
    EXPECT_EQ(Utf8ToCp1251(parsed["records"][3]["note"].get<std::string>()), tricky);
    EXPECT_EQ(parsed["records"][4]["error_text"], "*** \"text\"\x02");
}

// A log of every kind of record the loader takes: calls with a number, a redirecting number,
// both, neither, an empty or zero-cut number; messages the decoder rejects (checksum, format,
// an error text as data, a lone parameter FF, one cut short by its data length); error
// records; notes and texts with every byte; statuses 1 to 5; records longer than their
// contents and the 12-byte record with its spare byte.
std::string VariedLog() {
    // The fixed seed makes a failure repeatable: the test and its next run work on the same log.
    std::mt19937 random(1251);
    const auto pick = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
    const auto anyText = [&](std::size_t maxLength) {
        std::string text;
        // The length is drawn from 0 to maxLength, both included, so empty texts occur as well.
        // The count runs down because the text itself is what grows.
        for (std::size_t i = pick(static_cast<unsigned>(maxLength) + 1); i > 0; --i) {
            text += static_cast<char>(1 + pick(255)); // any byte but the terminator
        }
        return text;
    };
    // A good message whose last byte, the checksum, is raised by one. Everything else stays valid,
    // so the sum alone is the reason to reject it.
    const std::string badSum = [] {
        std::string m = CallSetup(Param(1, "01021530") + Param(2, "123"));
        m.back() = static_cast<char>(m.back() + 1);
        return m;
    }();
    // The first two entries have to remain complete, well-formed messages, for the case that cuts
    // messages short draws from these two. Texts with a zero byte inside are given with their
    // length, as a plain literal would end at the zero.
    const std::vector<std::string> messages = {
        CallSetup(Param(1, "01021530") + Param(2, "84951234567")),
        CallSetup(Param(1, "12312359") + Param(2, "4951234567") + Param(7, "\xC8\xE2\xE0\xED") +
                  Param(26, "5550101")),
        CallSetup(Param(1, "01021530") + Param(26, "5550101")),
        CallSetup(Param(1, "01021530") + Param(2, "") +
                  Param(26, std::string("77\0"
                                        "8",
                                        4))),
        CallSetup(Param(1, "01021530") + Param(4, "O")),
        CallSetup(Param(2, std::string("\0"
                                       "123",
                                       4)) +
                  Param(2, "999") + Param(8, "P")),
        CallSetup(Param(0xFF, "0123456789")),
        CallSetup(Param(0x20, "\"quoted\" \\ \x01") + Param(2, "\"<b>\"\x7F\x98\xFF\x80")),
        badSum,
        decoder_test::Bytes({0x81, 0x0A, 1, 2, 3}),
        "*** text in place of a message",
    };
    std::string log = "FskLog";
    for (int i = 0; i < 3000; ++i) {
        // Drawn from 1 to 5, the range the loader takes; 6 would stop the loading. The days go
        // from 1 to 31 whatever the month, so dates such as 31 February occur too.
        const int status = 1 + static_cast<int>(pick(5));
        const int base = 1 + static_cast<int>(pick(5));
        const std::uint32_t packed =
            calls_test::Packed(1 + pick(31), 1 + pick(12), pick(4096), pick(24), pick(60));
        CStored record = CStored().Status(status).Base(base).Date(packed);
        // About a third of the records get a note. One in ten of these may be up to 300 characters
        // long, the rest up to 12, so notes longer than 255 bytes turn up among the many short
        // ones.
        if (pick(3) == 0) {
            record.Note(anyText(pick(10) == 0 ? 300 : 12));
        }
        // Of six equally likely draws one gives an error record and one a message cut short. The
        // other four take a whole message from the list.
        switch (pick(6)) {
        case 0:
            record.ErrorText(anyText(40));
            break;
        case 1: {
            // The stored data length cuts the message short.
            const std::string& message = messages[pick(2)];
            // The stored length is 1 to 4 bytes below the message's size, so the checksum at least
            // is missing and the decoder meets an incomplete message.
            record.Data(message).DataLen(static_cast<int>(message.size() - 1 - pick(4)));
            break;
        }
        default:
            record.Data(messages[pick(static_cast<unsigned>(messages.size()))]);
        }
        // Some records are longer than their contents: the bytes behind the note are theirs.
        const int spare = pick(10) == 0 ? static_cast<int>(1 + pick(20)) : 0;
        // The length field is raised by the same number of bytes as are appended here. If the two
        // differed, the loader would look for the next record at the wrong place and the rest of
        // the log would be lost.
        log += record.LengthDelta(spare).Bytes() +
               std::string(static_cast<std::size_t>(spare), '\x55');
    }
    // The shortest record, which carries a spare byte.
    return log + CStored().ErrorText("").LengthDelta(1).Bytes() + '\0';
}

// The dump writes each record straight from its bytes; it must be exactly what nlohmann::json
// makes of the records as the loader reads them, field by field, over every kind of record.
TEST_F(LogCommandTest, DumpJsonIsTheReferenceFormOfEveryRecord) {
    const std::string log = VariedLog();
    WriteFile(m_log, log);
    nlohmann::json records = nlohmann::json::array();
    // The reference is built in the test's own process from the loader's records, while the dump
    // comes from the binary. Both read the same file, so a difference points to how the dump
    // writes a record.
    const CLogLoadResult read = StreamCallLog(
        m_log,
        [&](const CCallRec& rec) {
            nlohmann::json record;
            record["status"] = rec.GetStatus();
            record["base_status"] = rec.GetBaseStatus();
            record["datetime"] = Cp1251ToUtf8(rec.GetDateTime());
            std::string hex;
            // Runs over the stored data length, so a message cut short appears in the reference
            // cut short as well.
            for (std::size_t i = 0; i < rec.GetDataLen(); ++i) {
                hex += HexByte(rec.GetData()[i]);
            }
            record["data_hex"] = hex;
            record["error_text"] = rec.IsErrorRecord()
                                       ? nlohmann::json(Cp1251ToUtf8(rec.GetErrorText()))
                                       : nlohmann::json(nullptr);
            record["display"] = Cp1251ToUtf8(rec.GetDisplay());
            record["note"] = Cp1251ToUtf8(rec.GetNote());
            records.push_back(record);
        },
        TestClock());
    ASSERT_TRUE(read.IsComplete()) << CCallRec::FaultText(read.fault);
    // 3000 drawn records and the shortest one at the end. The check makes sure that the comparison
    // below covers the whole log and not just a part before a stop.
    ASSERT_EQ(read.records, 3001u);
    const CCliRun run = Run({"log", "dump", "--json", m_log});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The first record that differs, rather than two walls of text; then every byte.
    const nlohmann::json got = nlohmann::json::parse(run.out)["records"];
    ASSERT_EQ(got.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        ASSERT_EQ(got[i].dump(), records[i].dump()) << "record " << i;
    }
    const std::string expected = nlohmann::json{{"records", records}}.dump() + "\n";
    EXPECT_EQ(run.out, expected);
}

TEST_F(LogCommandTest, DumpTableShowsOneLinePerRecord) {
    WriteFile(m_log, SampleLog());
    const CCliRun run = Run({"log", "dump", m_log});
    ASSERT_EQ(run.status, 0) << run.err;
    // The caller column is padded by characters, not by UTF-8 bytes: 16 characters and 10 blanks
    // in the second row, 21 and 5 in the third, 26 both times. A line break in a note is shown as
    // a backslash and an n, which keeps one line per record, and an error's own text stands in
    // brackets.
    EXPECT_EQ(run.out,
              "     #  St  Bs  Date/time         Caller                    Note\n"
              "     1  1   1   25.12.2023 14:05  84951234567\n"
              "     2  2   3   25.12.2023 14:05  5550101 (п/адр.)          перезвонить\\nзавтра\n"
              "     3  4   4   25.12.2023 14:05  *** Ошибка приёма ***     [*** Ошибка линии]\n");
}

TEST_F(LogCommandTest, DumpShowsTheRecordsBeforeAStopAndSaysWhere) {
    // The fourth record is refused because of its packed date, and the good one behind it is not
    // reached. It is there to show that a dump stops at the first refused record and does not skip
    // it.
    const std::string file =
        SampleLog() + Record(1, 1, kCall, "", false, 0x15D907E7) + Record(1, 1, kCall, "later");
    WriteFile(m_log, file);
    const CCliRun run = Run({"log", "dump", "--json", m_log});
    // A dump that had records to show ends with 0 even though loading stopped. The stop is told in
    // one line of standard error, so the JSON on standard output stays whole.
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(nlohmann::json::parse(run.out)["records"].size(), 3u);
    EXPECT_NE(run.err.find("loading stops at offset " + std::to_string(SampleLog().size())),
              std::string::npos)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    EXPECT_EQ(ReadFile(m_log), file);
}

TEST_F(LogCommandTest, ReadingCommandsNeverCreateOrChangeAFile) {
    struct Case {
        const char* name;
        const char* content; // nullptr: no file
        const char* message;
    };
    const std::vector<Case> cases = {
        {"missing", nullptr, "no such file"},
        {"empty", "", "empty file, not a call log"},
        {"short", "Fsk", "not a call log"},
        {"other signature", "FSKLOG\x10", "not a call log"},
    };
    for (const auto& c : cases) {
        for (const char* command : {"dump", "check"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + command);
            // Each turn starts without a log, because the turn before may have written one. With a
            // null content it stays away, which is the case of the missing file.
            std::filesystem::remove(m_log);
            if (c.content != nullptr) {
                WriteFile(m_log, c.content);
            }
            // A finished temporary file of a rewrite is not recovered by a reading command.
            WriteFile(m_log + ".sav", SampleLog());
            // Taken after the set-up, so it includes the .sav file. Comparing the whole folder
            // later shows a new, changed or removed file alike.
            const auto before = Files();
            const CCliRun run = Run({"log", command, m_log});
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, "");
            // The longer ending belongs to the plain "not a call log" message. The text for an
            // empty file merely contains these words, so the comparison is for equality, not a
            // search.
            EXPECT_EQ(run.err, "ringtrace-cli: " + m_log + ": " + c.message +
                                   (std::string(c.message) == "not a call log"
                                        ? " (no \"FskLog\" signature, or not a file)\n"
                                        : "\n"));
            EXPECT_EQ(Files(), before);
        }
    }
}

TEST_F(LogCommandTest, BadArgumentsExitTwo) {
    // The log is intact, so a status of 2 can come from the arguments alone: a missing file or
    // command, a year that is no number or too large, an argument too many, an unknown command.
    WriteFile(m_log, SampleLog());
    for (const std::vector<std::string>& args : {std::vector<std::string>{"log"},
                                                 {"log", "dump"},
                                                 {"log", "dump", "--year", "x", m_log},
                                                 {"log", "dump", "--year", "70000", m_log},
                                                 {"log", "check", m_log, "extra"},
                                                 {"log", "frobnicate", m_log}}) {
        SCOPED_TRACE(args.back());
        const CCliRun run = Run(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST_F(LogCommandTest, CheckTellsWhereAndWhyLoadingStops) {
    WriteFile(m_log, SampleLog());
    CCliRun run = Run({"log", "check", m_log});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, m_log + ": call log of " + std::to_string(SampleLog().size()) +
                           " bytes\nrecords loaded: 3\nloads completely\n");

    // Status 6 lies just outside the range, while the rest of the record is well formed. Its
    // length can thus still be followed to the good record behind it.
    const std::string bad = Record(6, 1, kCall, "");
    const std::string file = SampleLog() + bad + Record(1, 1, kCall, "");
    WriteFile(m_log, file);
    run = Run({"log", "check", m_log});
    EXPECT_EQ(run.status, 1);
    // Loading and repair count differently. Loading stops at the bad record and gives up both
    // records from there on, so 3 are loaded; a repair leaves out the bad one and goes on, so it
    // keeps 4.
    EXPECT_EQ(run.out, m_log + ": call log of " + std::to_string(file.size()) +
                           " bytes\nrecords loaded: 3\n"
                           "loading stops at offset " +
                           std::to_string(SampleLog().size()) +
                           ", after record 3: record refused: status not 1 to 5\n"
                           "bytes not loaded: " +
                           std::to_string(file.size() - SampleLog().size()) +
                           "\nrecords a repair keeps: 4 (" + std::to_string(bad.size()) +
                           " bytes in 1 damaged places left out)\n");
    EXPECT_EQ(ReadFile(m_log), file);
}

TEST_F(LogCommandTest, RepairKeepsEveryGoodRecordAndTheOriginal) {
    // Two kinds of damage: three stray bytes between good records and a last record cut off after
    // 30 bytes. That makes the 3 + 30 = 33 bytes in 2 places of the message, with 3 + 1 = 4
    // records kept.
    const std::string file = SampleLog() + "\xFF\xFF\xFF" + Record(1, 1, kCall, "after") +
                             Record(3, 1, kCall, "").substr(0, 30);
    WriteFile(m_log, file);
    CCliRun run = Run({"log", "repair", m_log});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, m_log +
                           ": kept 4 records, left out 33 bytes in 2 damaged places; the "
                           "original is " +
                           m_log + ".bak\n");
    EXPECT_EQ(ReadFile(m_log), SampleLog() + Record(1, 1, kCall, "after"));
    EXPECT_EQ(ReadFile(m_log + ".bak"), file);
    EXPECT_FALSE(std::filesystem::exists(m_log + ".sav"));
    EXPECT_EQ(Run({"log", "check", m_log}).status, 0);

    // An intact log is left as it is; so is a file that is no call log.
    std::filesystem::remove(m_log + ".bak");
    // The backup of the first repair was removed just before, so a .bak found after this run could
    // come from this run alone.
    run = Run({"log", "repair", m_log});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, m_log + ": intact, 4 records; nothing written\n");
    EXPECT_FALSE(std::filesystem::exists(m_log + ".bak"));
    WriteFile(m_log, "not a log");
    run = Run({"log", "repair", m_log});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ReadFile(m_log), "not a log");
    EXPECT_FALSE(std::filesystem::exists(m_log + ".bak"));
}

TEST_F(LogCommandTest, RepairThatCannotWriteExitsOne) {
    const std::string file = SampleLog() + "\xFF" + Record(1, 1, kCall, "");
    WriteFile(m_log, file);
    // Writing to /dev/full fails with "no space left" on Linux. As the repair writes its new file
    // under the .sav name, the link sends those bytes there and brings about a full disk without
    // filling one.
    std::filesystem::create_symlink("/dev/full", m_log + ".sav");
    const CCliRun run = Run({"log", "repair", m_log});
    EXPECT_EQ(run.status, 1);
    // Two lines are expected: the file error, which names the .sav file, and then the command's
    // own conclusion, which names the log.
    EXPECT_EQ(run.err, "ringtrace-cli: Ошибка при обращении к файлу " + m_log +
                           ".sav: на диске больше нет места для данных\n"
                           "ringtrace-cli: " +
                           m_log + ": the repaired log could not be written\n");
    // The failure comes while the new file is being written, before anything takes the place of
    // the log, so the damaged original has to be there unchanged.
    EXPECT_EQ(ReadFile(m_log), file);
}

} // namespace
