// ringtrace-cli log export end to end: a log with notes, an error record, a redirected call,
// withheld parts and texts that a spreadsheet would run as formulas, exported as CSV and as
// JSON and read back by parsers of their own (Python's csv module, nlohmann::json).
#include "calls/CallsTestSupport.h"
#include "cli/CCliProcess.h"
#include "platform/Cp1251.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using calls_test::CallSetup;
using calls_test::CStored;
using calls_test::Param;
using calls_test::ReadFile;
using calls_test::StoredRecord;
using calls_test::WriteFile;

// A named caller whose name begins like a formula, with a note that does too.
const std::string kNamed =
    CallSetup(Param(1, "12251405") + Param(2, "+74951234567") + Param(7, Utf8ToCp1251("=Иванов")));
// No parameter 2 here: the digits in parameter 26 are what the tests expect under redirecting and,
// with a suffix, under display.
const std::string kRedirected = CallSetup(Param(1, "01021530") + Param(26, "5550101"));
// Carries reasons where kNamed has a number and a name. The CSV test expects them joined as
// "number withheld; name unavailable", the JSON test as an object.
const std::string kWithheld = CallSetup(Param(1, "12251405") + Param(4, "P") + Param(8, "O"));

// The tests address records by position, so the order is fixed: record n is CSV row n, below the
// header in row 0, and calls[n - 1] in JSON. The second number decides the base status, not the
// message: kRedirected is stored with 3 and is expected as redirected, then with 1 and is expected
// as received.
std::string ExportLog() {
    // This note has a comma, quotes and a line break, so it comes back whole only if the CSV cell
    // is quoted and its inner quotes are doubled.
    return "FskLog" + StoredRecord(1, 1, kNamed, "=HYPERLINK(\"http://x\")") +
           StoredRecord(2, 3, kRedirected, Utf8ToCp1251("перезвонить, \"срочно\"\r\nзавтра")) +
           StoredRecord(4, 4, Utf8ToCp1251("*** Ошибка линии"), "@SUM(A1)", true) +
           StoredRecord(1, 1, kWithheld, "") + StoredRecord(5, 1, kRedirected, "-1") +
           StoredRecord(5, 3, kRedirected, "\t+2");
}

// The CSV as Python's csv module reads it (the byte-order mark taken off by utf-8-sig): rows of
// cells, as JSON.
nlohmann::json ReadCsv(const std::string& path) {
    // newline="" keeps Python from turning the \r\n inside a quoted note into \n, which would
    // break the comparison for row 2. json.dumps escapes non-ASCII letters, so the Russian texts
    // pass through the pipe whatever the locale.
    const std::string command = "python3 -c 'import csv, json, sys; "
                                "print(json.dumps(list(csv.reader(open(sys.argv[1], "
                                "encoding=\"utf-8-sig\", newline=\"\")))))' " +
                                path;
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, n);
        }
        // pclose waits for the child and gives its exit status, so a missing python3 or an error
        // in the script is reported here.
        EXPECT_EQ(::pclose(pipe), 0) << "python3 with its csv module is needed";
    }
    // With no output from the pipe, out is empty and parse throws, which ends the test as failed.
    return nlohmann::json::parse(out);
}

class LogExportTest : public ::testing::Test {
protected:
    CCliRun Run(const std::vector<std::string>& args) { return RunCli(args); }
    // Declared before the two paths because their initialisers call it, and members are built in
    // order of declaration.
    calls_test::CTempDir m_temp;
    std::string m_log = m_temp.Path("Logged.fsk");
    std::string m_out = m_temp.Path("calls.out");
};

TEST_F(LogExportTest, CsvReadsBackWithEveryTextIntactAndNoFormula) {
    WriteFile(m_log, ExportLog());
    const CCliRun run = Run({"log", "export", "--format", "csv", "-o", m_out, m_log});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    const std::string bytes = ReadFile(m_out);
    // Looked at in the raw bytes, since ReadCsv drops the mark and could not tell whether it was
    // there.
    ASSERT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    // The header runs from byte 3 up to and including the '\n'. With that at index p the length is
    // p - 3 + 1 = p - 2, so the \r\n is compared as well.
    EXPECT_EQ(bytes.substr(3, bytes.find('\n') - 2),
              "datetime,status,base_status,number,name,display,redirecting,reasons,note,error_text,"
              "data_hex\r\n");

    const nlohmann::json rows = ReadCsv(m_out);
    // One header and six records. A line break in a note that was not quoted would add a row.
    ASSERT_EQ(rows.size(), 7u) << rows.dump();
    for (const auto& row : rows) {
        EXPECT_EQ(row.size(), 11u) << row.dump();
    }
    // A column by its name in the header.
    const auto at = [&rows](std::size_t row, const std::string& column) {
        // An unknown column gives a text that matches no expected value, so the check fails with
        // the column's name in its message.
        for (std::size_t i = 0; i < rows[0].size(); ++i) {
            if (rows[0][i] == column) {
                return rows[row][i].get<std::string>();
            }
        }
        return std::string("(no column ") + column + ")";
    };
    // The message holds 12251405, that is month 12, day 25, 14:05, and no year. What follows the
    // first 19 characters is not checked.
    EXPECT_EQ(at(1, "datetime").substr(0, 19), "2023-12-25T14:05:00");
    EXPECT_EQ(at(1, "status"), "noted"); // a call with a note, as the list shows it
    EXPECT_EQ(at(1, "base_status"), "received");
    // A text that begins with +, =, @, - or a tab gets an apostrophe in front. It is part of the
    // cell, so Python's reader returns it too.
    EXPECT_EQ(at(1, "number"), "'+74951234567");
    EXPECT_EQ(at(1, "name"), "'=Иванов");
    EXPECT_EQ(at(1, "display"), "'+74951234567");
    EXPECT_EQ(at(1, "note"), "'=HYPERLINK(\"http://x\")");
    EXPECT_EQ(at(1, "error_text"), "");
    EXPECT_EQ(at(1, "data_hex").substr(0, 2), "80");

    EXPECT_EQ(at(2, "base_status"), "redirected");
    // Built from the redirecting number. It begins with a digit, so no apostrophe is added.
    EXPECT_EQ(at(2, "display"), "5550101 (п/адр.)");
    EXPECT_EQ(at(2, "redirecting"), "5550101");
    EXPECT_EQ(at(2, "note"), "перезвонить, \"срочно\"\r\nзавтра");

    EXPECT_EQ(at(3, "base_status"), "error");
    EXPECT_EQ(at(3, "note"), "'@SUM(A1)");
    // For an error record the stored text goes to error_text, converted from CP1251 to UTF-8, and
    // data_hex stays empty.
    EXPECT_EQ(at(3, "error_text"), "*** Ошибка линии");
    EXPECT_EQ(at(3, "data_hex"), "");

    // The same two numbers as record 1, but with an empty note, so the status is not "noted".
    EXPECT_EQ(at(4, "status"), "received");
    EXPECT_EQ(at(4, "number"), "");
    EXPECT_EQ(at(4, "reasons"), "number withheld; name unavailable");
    EXPECT_EQ(at(5, "base_status"), "received");
    EXPECT_EQ(at(5, "note"), "'-1");
    EXPECT_EQ(at(6, "base_status"), "redirected");
    EXPECT_EQ(at(6, "note"), "'\t+2");
}

TEST_F(LogExportTest, JsonIsOneArrayOfObjectsInFileOrder) {
    WriteFile(m_log, ExportLog());
    const CCliRun run = Run({"log", "export", "--format", "json", m_log});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json calls = nlohmann::json::parse(run.out);
    ASSERT_TRUE(calls.is_array());
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0]["number"], "+74951234567");
    EXPECT_EQ(calls[0]["name"], "=Иванов"); // JSON is for scripts: texts exactly as they are
    EXPECT_EQ(calls[0]["note"], "=HYPERLINK(\"http://x\")");
    // Comparing with nullptr asks for a JSON null: an empty string, which is what CSV gives here,
    // would fail.
    EXPECT_EQ(calls[0]["error_text"], nullptr);
    EXPECT_EQ(calls[1]["redirecting"], "5550101");
    EXPECT_EQ(calls[1]["base_status"], "redirected");
    EXPECT_EQ(calls[1]["note"], "перезвонить, \"срочно\"\r\nзавтра");
    EXPECT_EQ(calls[2]["base_status"], "error");
    EXPECT_EQ(calls[2]["data_hex"], nullptr);
    EXPECT_EQ(calls[2]["error_text"], "*** Ошибка линии");
    // Pairs that begin with a string make an object in nlohmann::json, not an array of arrays.
    EXPECT_EQ(calls[3]["reasons"],
              (nlohmann::json{{"number", "withheld"}, {"name", "unavailable"}}));
    EXPECT_EQ(calls[3]["number"], nullptr);
    EXPECT_EQ(calls[4]["note"], "-1");
    for (const auto& call : calls) {
        // Eleven keys even where values are absent, so those are written as null and not left out.
        EXPECT_EQ(call.size(), 11u) << call.dump();
    }
}

TEST_F(LogExportTest, LogThatStopsEarlyExportsWhatLoadsAndFailsAsCheckSays) {
    // Six whole records, then the first 9 bytes of a seventh.
    const std::string torn = ExportLog() + StoredRecord(1, 1, kNamed, "").substr(0, 9);
    WriteFile(m_log, torn);
    const CCliRun check = Run({"log", "check", m_log});
    ASSERT_EQ(check.status, 1);
    // Cuts out the reason from "loading stops" to the end of its line, which export has to repeat
    // word for word. If check does not print it, find gives npos and substr throws, failing the
    // test.
    const std::string stop = check.out.substr(check.out.find("loading stops"));
    const std::string stopLine = stop.substr(0, stop.find('\n'));

    // Both formats write to the same m_out, so the JSON parses only if the second run replaces the
    // CSV of the first.
    for (const std::string format : {"csv", "json"}) {
        SCOPED_TRACE(format);
        const CCliRun run = Run({"log", "export", "--format", format, "-o", m_out, m_log});
        // The status is 1 although the six records before the break are written: a script can use
        // the output and still learn that the log is incomplete.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "ringtrace-cli: " + m_log + ": " + stopLine + "; 6 records exported\n");
        if (format == "csv") {
            EXPECT_EQ(ReadCsv(m_out).size(), 7u);
        } else {
            EXPECT_EQ(nlohmann::json::parse(ReadFile(m_out)).size(), 6u);
        }
    }
    EXPECT_EQ(ReadFile(m_log), torn);
}

TEST_F(LogExportTest, RefusesBadArgumentsAndNeverWritesOverTheLog) {
    WriteFile(m_log, ExportLog());
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"log", "export", "--format", "xls", m_log}, 2},
        {{"log", "export", m_log}, 2},
        {{"log", "export", "--format", "csv", "-o", m_log, m_log}, 2},
        {{"log", "export", "--format", "csv", m_temp.Path("missing.fsk")}, 1},
        {{"log", "export", "--format", "csv", "-o", m_temp.Path("no/such/dir.csv"), m_log}, 1},
    };
    // Status 2 stands for arguments that are refused, including an output path equal to the log,
    // and 1 for a file that cannot be opened. In both cases the error is a single line.
    for (const auto& c : cases) {
        const CCliRun run = Run(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_EQ(ReadFile(m_log), ExportLog());
}

TEST_F(LogExportTest, EmptyLogGivesTheHeaderOrAnEmptyArray) {
    // The signature alone, the same six bytes ExportLog begins with, is a valid log of no records.
    WriteFile(m_log, "FskLog");
    EXPECT_EQ(Run({"log", "export", "--format", "json", m_log}).out, "[]\n");
    EXPECT_EQ(Run({"log", "export", "--format", "csv", m_log}).out,
              "\xEF\xBB\xBF"
              "datetime,status,base_status,number,name,display,redirecting,reasons,note,error_text,"
              "data_hex\r\n");
}

} // namespace
