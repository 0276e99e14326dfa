// ringtrace-cli log end to end: the binary is run on log files written byte by byte, so that
// the JSON contract, the table, the exit statuses and the rule that dump and check never
// create or change a file hold.
#include "cli/CCliProcess.h"
#include "platform/Cp1251.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (const int b : bytes) {
        out += static_cast<char>(static_cast<unsigned char>(b));
    }
    return out;
}

// A call-setup message with its checksum.
std::string Message(const std::string& body) {
    std::string m = Bytes({0x80, static_cast<int>(body.size())}) + body;
    unsigned sum = 0;
    for (const char c : m) {
        sum += static_cast<unsigned char>(c);
    }
    return m + static_cast<char>((256 - sum % 256) % 256);
}

std::string Param(int id, const std::string& value) {
    return Bytes({id, static_cast<int>(value.size())}) + value;
}

// A stored record: 25.12.2023 14:05 unless another packed date is given.
std::string Record(int status, int base, const std::string& data, const std::string& note,
                   bool error = false, std::uint32_t packed = 0x15D9C7E7) {
    const std::string body = (error ? data + '\0' : data) + note + '\0';
    const std::size_t length = 10 + body.size();
    const std::size_t d = error ? 0 : data.size();
    return Bytes({static_cast<int>(length & 0xFF), static_cast<int>(length >> 8), status, base,
                  static_cast<int>(packed & 0xFF), static_cast<int>((packed >> 8) & 0xFF),
                  static_cast<int>((packed >> 16) & 0xFF), static_cast<int>(packed >> 24),
                  static_cast<int>(d & 0xFF), static_cast<int>(d >> 8)}) +
           body;
}

class LogCommandTest : public ::testing::Test {
protected:
    LogCommandTest() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "rt-logcli-XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_log = m_dir + "/Logged.fsk";
    }
    ~LogCommandTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    CCliRun Run(const std::vector<std::string>& args) { return RunCli(args); }

    // The folder's files and their contents, to see that nothing was made or changed.
    std::vector<std::pair<std::string, std::string>> Files() const {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir)) {
            files.emplace_back(entry.path().filename().string(),
                               entry.is_regular_file() ? Read(entry.path().string()) : "");
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    std::string m_dir;
    std::string m_log;
};

const std::string kCall = Message(Param(1, "12251405") + Param(2, "84951234567"));
const std::string kRedirected = Message(Param(1, "01021530") + Param(26, "5550101"));

std::string SampleLog() {
    return "FskLog" + Record(1, 1, kCall, "") +
           Record(2, 3, kRedirected, Utf8ToCp1251("перезвонить\r\nзавтра")) +
           Record(4, 4, Utf8ToCp1251("*** Ошибка линии"), "", true);
}

TEST_F(LogCommandTest, DumpJsonFollowsTheContract) {
    Write(m_log, SampleLog());
    const CCliRun run = Run({"log", "dump", "--json", "--year", "2024", m_log});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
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

TEST_F(LogCommandTest, DumpTableShowsOneLinePerRecord) {
    Write(m_log, SampleLog());
    const CCliRun run = Run({"log", "dump", m_log});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "     #  St  Bs  Date/time         Caller                    Note\n"
              "     1  1   1   25.12.2023 14:05  84951234567\n"
              "     2  2   3   25.12.2023 14:05  5550101 (п/адр.)          перезвонить\\nзавтра\n"
              "     3  4   4   25.12.2023 14:05  *** Ошибка приёма ***     [*** Ошибка линии]\n");
}

TEST_F(LogCommandTest, DumpShowsTheRecordsBeforeAStopAndSaysWhere) {
    const std::string file =
        SampleLog() + Record(1, 1, kCall, "", false, 0x15D907E7) + Record(1, 1, kCall, "later");
    Write(m_log, file);
    const CCliRun run = Run({"log", "dump", "--json", m_log});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(nlohmann::json::parse(run.out)["records"].size(), 3u);
    EXPECT_NE(run.err.find("loading stops at offset " + std::to_string(SampleLog().size())),
              std::string::npos)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    EXPECT_EQ(Read(m_log), file);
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
            std::filesystem::remove(m_log);
            if (c.content != nullptr) {
                Write(m_log, c.content);
            }
            // A finished temporary file of a rewrite is not recovered by a reading command.
            Write(m_log + ".sav", SampleLog());
            const auto before = Files();
            const CCliRun run = Run({"log", command, m_log});
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, "ringtrace-cli: " + m_log + ": " + c.message +
                                   (std::string(c.message) == "not a call log"
                                        ? " (no \"FskLog\" signature, or not a file)\n"
                                        : "\n"));
            EXPECT_EQ(Files(), before);
        }
    }
}

TEST_F(LogCommandTest, BadArgumentsExitTwo) {
    Write(m_log, SampleLog());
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
    Write(m_log, SampleLog());
    CCliRun run = Run({"log", "check", m_log});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, m_log + ": call log of " + std::to_string(SampleLog().size()) +
                           " bytes\nrecords loaded: 3\nloads completely\n");

    const std::string bad = Record(6, 1, kCall, "");
    const std::string file = SampleLog() + bad + Record(1, 1, kCall, "");
    Write(m_log, file);
    run = Run({"log", "check", m_log});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, m_log + ": call log of " + std::to_string(file.size()) +
                           " bytes\nrecords loaded: 3\n"
                           "loading stops at offset " +
                           std::to_string(SampleLog().size()) +
                           ", after record 3: record refused: status not 1 to 5\n"
                           "bytes not loaded: " +
                           std::to_string(file.size() - SampleLog().size()) +
                           "\nrecords a repair keeps: 4 (" + std::to_string(bad.size()) +
                           " bytes in 1 damaged places left out)\n");
    EXPECT_EQ(Read(m_log), file);
}

TEST_F(LogCommandTest, RepairKeepsEveryGoodRecordAndTheOriginal) {
    const std::string file = SampleLog() + "\xFF\xFF\xFF" + Record(1, 1, kCall, "after") +
                             Record(3, 1, kCall, "").substr(0, 30);
    Write(m_log, file);
    CCliRun run = Run({"log", "repair", m_log});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, m_log +
                           ": kept 4 records, left out 33 bytes in 2 damaged places; the "
                           "original is " +
                           m_log + ".bak\n");
    EXPECT_EQ(Read(m_log), SampleLog() + Record(1, 1, kCall, "after"));
    EXPECT_EQ(Read(m_log + ".bak"), file);
    EXPECT_FALSE(std::filesystem::exists(m_log + ".sav"));
    EXPECT_EQ(Run({"log", "check", m_log}).status, 0);

    // An intact log is left as it is; so is a file that is no call log.
    std::filesystem::remove(m_log + ".bak");
    run = Run({"log", "repair", m_log});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, m_log + ": intact, 4 records; nothing written\n");
    EXPECT_FALSE(std::filesystem::exists(m_log + ".bak"));
    Write(m_log, "not a log");
    run = Run({"log", "repair", m_log});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Read(m_log), "not a log");
    EXPECT_FALSE(std::filesystem::exists(m_log + ".bak"));
}

TEST_F(LogCommandTest, RepairThatCannotWriteExitsOne) {
    const std::string file = SampleLog() + "\xFF" + Record(1, 1, kCall, "");
    Write(m_log, file);
    std::filesystem::create_symlink("/dev/full", m_log + ".sav");
    const CCliRun run = Run({"log", "repair", m_log});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "ringtrace-cli: Ошибка при обращении к файлу " + m_log +
                           ".sav: на диске больше нет места для данных\n"
                           "ringtrace-cli: " +
                           m_log + ": the repaired log could not be written\n");
    EXPECT_EQ(Read(m_log), file);
}

} // namespace
