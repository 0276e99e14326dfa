// ringtrace-cli log: call log files read the way the desktop program loads them. "dump" prints
// the records, "check" tells how many load and where and why loading stops, "repair" salvages a
// damaged log, "export" writes the records as CSV or JSON. dump, check and export only read the
// log: they never create or change it.
#include "calls/CallLog.h"
#include "calls/CallLogRepair.h"
#include "cli/CallExport.h"
#include "cli/CliErrors.h"
#include "cli/Commands.h"
#include "cli/RecordJson.h"
#include "platform/CClock.h"
#include "platform/CMessageBox.h"
#include "platform/Cp1251.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

struct CLogArguments {
    std::string file;
    long long year = 0;
    bool json = false;
    std::string format; // export: csv or json
    std::string output; // export: the file written, "" or "-" for standard output
    CLI::Option* yearOption = nullptr;
};

// The one-line failure for a path that holds no call log to read.
[[noreturn]] void FailNoLog(const std::string& path, ELogState state, int osError) {
    switch (state) {
    case ELogState::MISSING:
        throw CCommandFailure(path + ": no such file");
    case ELogState::EMPTY:
        throw CCommandFailure(path + ": empty file, not a call log");
    case ELogState::NOT_A_LOG:
        throw CCommandFailure(path + ": not a call log (no \"FskLog\" signature, or not a file)");
    case ELogState::UNREADABLE:
    case ELogState::LOADED:
        break;
    }
    throw CCommandFailure(path + ": cannot read the file: " + std::strerror(osError));
}

// The one-line failure for a log whose reading failed part way.
std::string ReadErrorText(const std::string& path, const CFileException& e, std::size_t records) {
    const std::string what =
        e.m_cause == CFileException::END_OF_FILE
            ? "the file became shorter while it was read (another program changed it)"
            : std::string("reading failed: ") + std::strerror(e.m_lOsError);
    return path + ": " + what + "; " + std::to_string(records) + " records were read before";
}

std::string StopText(const CLogLoadResult& result) {
    switch (result.stop) {
    case ELoadStop::END_OF_FILE:
        return "end of file";
    case ELoadStop::SHORT_TAIL:
        return std::to_string(result.fileLength - result.stopOffset) +
               " bytes left, too few for a record";
    case ELoadStop::LENGTH_PAST_END:
        return "the record's length exceeds the " +
               std::to_string(result.fileLength - result.stopOffset) + " bytes left";
    case ELoadStop::REJECTED:
        return std::string("record refused: ") + CCallRec::FaultText(result.fault);
    }
    return "unknown";
}

// A note or error text on one line of the table: line breaks shown as \n.
std::string OneLine(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        if (text[i] == '\n' || text[i] == '\r') {
            out += text[i] == '\n' ? "\\n" : "\\r";
        } else {
            out += text[i];
        }
    }
    return Cp1251ToUtf8(out);
}

// A cp1251 text padded to width characters (one byte is one character), in UTF-8.
std::string Padded(const std::string& text, std::size_t width) {
    std::string padded = text;
    if (padded.size() < width) {
        padded.append(width - padded.size(), ' ');
    }
    return Cp1251ToUtf8(padded);
}

// Where and why loading stops early, as log check says it.
std::string StopLine(const CLogLoadResult& result) {
    return "loading stops at offset " + std::to_string(result.stopOffset) + ", after record " +
           std::to_string(result.records) + ": " + StopText(result);
}

// The clock that date decoding takes its year from: --year's, or the system's.
class CDumpClock {
public:
    explicit CDumpClock(const CLogArguments& args)
        : m_fixed(args.yearOption != nullptr && args.yearOption->count() > 0),
          m_fixedYear(static_cast<std::uint16_t>(args.year), CClock::System()) {
        if (m_fixed && (args.year < 0 || args.year > 65535)) {
            throw CUsageError("--year must be from 0 to 65535, not " + std::to_string(args.year));
        }
    }
    const CClock& Get() const {
        return m_fixed ? static_cast<const CClock&>(m_fixedYear) : CClock::System();
    }

private:
    bool m_fixed;
    CFixedYearClock m_fixedYear;
};

// Fails for a path that holds no log to read; a read that failed part way fails after what it
// read has been handled.
void FailUnlessRead(const CLogArguments& args, const CLogLoadResult& result) {
    if (result.state != ELogState::LOADED) {
        FailNoLog(args.file, result.state, result.osError);
    }
    if (result.readError) {
        throw CCommandFailure(ReadErrorText(args.file, *result.readError, result.records));
    }
}

// One row of the table: number, statuses, date, caller, note and an error record's text.
std::string TableRow(const CCallRec& rec, std::size_t n) {
    std::ostringstream row;
    row.width(6);
    row << n;
    row << "  " << static_cast<int>(rec.GetStatus()) << "   "
        << static_cast<int>(rec.GetBaseStatus()) << "   " << Padded(rec.GetDateTime(), 16) << "  "
        << Padded(rec.GetDisplay(), 24) << "  " << OneLine(rec.GetNote());
    if (rec.IsErrorRecord()) {
        row << (rec.GetNote().empty() ? "" : "  ") << "["
            << OneLine(std::string(rec.GetErrorText())) << "]";
    }
    std::string line = row.str();
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

// The line on standard error for a log that does not load to its end.
void TellWhereLoadingStops(const CLogArguments& args, const CLogLoadResult& result) {
    if (!result.IsComplete()) {
        std::cerr << "ringtrace-cli: " << args.file << ": loading stops at offset "
                  << result.stopOffset << " (" << StopText(result) << "); "
                  << result.fileLength - result.stopOffset
                  << " bytes are not shown (see \"log check\")\n";
    }
}

// The JSON of the records, written straight from their stored bytes into one buffer that goes
// out in large writes: a dump of millions of records allocates nothing per record.
int RunJsonDump(const CLogArguments& args) {
    constexpr std::size_t kBatch = 1u << 20;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBatch + RECORD_JSON_MAX);
    char* at = buffer.get();
    const auto write = [&](std::string_view text) {
        std::memcpy(at, text.data(), text.size());
        at += text.size();
    };
    const auto flush = [&] {
        std::fwrite(buffer.get(), 1, static_cast<std::size_t>(at - buffer.get()), stdout);
        at = buffer.get();
    };
    std::string display;
    std::size_t n = 0;
    const CLogLoadResult result = StreamStoredCallLog(args.file, [&](const CStoredCallRec& rec) {
        write(n++ == 0 ? "{\"records\":[" : ",");
        at = WriteRecordJson(rec, display, at);
        if (static_cast<std::size_t>(at - buffer.get()) >= kBatch) {
            flush();
        }
    });
    if (result.state == ELogState::LOADED) {
        write(n == 0 ? "{\"records\":[]}\n" : "]}\n");
    }
    flush();
    std::fflush(stdout);
    FailUnlessRead(args, result);
    TellWhereLoadingStops(args, result);
    return 0;
}

// The records are printed as they are read, so that memory does not grow with the log.
int RunDump(const CLogArguments& args) {
    const CDumpClock clock(args);
    if (args.json) {
        return RunJsonDump(args);
    }
    std::size_t n = 0;
    bool started = false;
    const auto start = [&] {
        if (!started) {
            std::cout << "     #  St  Bs  Date/time         Caller                    Note\n";
            started = true;
        }
    };
    const CLogLoadResult result = StreamCallLog(
        args.file,
        [&](const CCallRec& rec) {
            start();
            std::cout << TableRow(rec, ++n) << '\n';
        },
        clock.Get());
    if (result.state == ELogState::LOADED) {
        start();
    }
    FailUnlessRead(args, result);
    TellWhereLoadingStops(args, result);
    return 0;
}

int RunCheck(const CLogArguments& args) {
    const CLogLoadResult result = CheckCallLog(args.file);
    FailUnlessRead(args, result);
    std::cout << args.file << ": call log of " << result.fileLength << " bytes\n";
    std::cout << "records loaded: " << result.records << '\n';
    if (result.IsComplete()) {
        std::cout << "loads completely\n";
        return 0;
    }
    std::cout << StopLine(result) << '\n';
    std::cout << "bytes not loaded: " << result.fileLength - result.stopOffset << '\n';
    CLogView view = OpenCallLog(args.file);
    CLogFileBytes bytes(view.file, view.fileLength);
    const CLogScan scan = ScanCallLog(bytes);
    std::cout << "records a repair keeps: " << scan.records << " (" << scan.skippedBytes
              << " bytes in " << scan.damagedRegions << " damaged places left out)\n";
    return 1;
}

int RunRepair(const CLogArguments& args) {
    CStderrMessageBox box;
    const CLogRepairResult result = RepairCallLog(args.file, box);
    if (result.state != ELogState::LOADED) {
        FailNoLog(args.file, result.state, result.osError);
    }
    if (!result.needed) {
        std::cout << args.file << ": intact, " << result.scan.records
                  << " records; nothing written\n";
        return 0;
    }
    if (!result.written) {
        throw CCommandFailure(args.file + ": the repaired log could not be written");
    }
    std::cout << args.file << ": kept " << result.scan.records << " records, left out "
              << result.scan.skippedBytes << " bytes in " << result.scan.damagedRegions
              << " damaged places";
    if (result.scan.lengthsFixed > 0) {
        std::cout << ", set " << result.scan.lengthsFixed << " record lengths to their contents";
    }
    std::cout << "; the original is " << result.backupPath << '\n';
    return 0;
}

// The records in file order as CSV (with a byte-order mark) or as one JSON array, written as
// they are read. A log that stops early is exported as far as it loads, and the command fails
// with what log check says.
int RunExport(const CLogArguments& args) {
    const bool json = args.format == "json";
    const bool toStdout = args.output.empty() || args.output == "-";
    std::error_code error;
    if (!toStdout && std::filesystem::equivalent(args.output, args.file, error)) {
        throw CUsageError("the output " + args.output + " is the call log itself");
    }
    std::ofstream file;
    if (!toStdout) {
        file.open(args.output, std::ios::binary | std::ios::trunc);
        if (!file) {
            throw CCommandFailure("cannot write " + args.output + ": " + std::strerror(errno));
        }
    }
    std::ostream& out = toStdout ? std::cout : file;
    std::size_t n = 0;
    std::string text;
    const CLogLoadResult result = StreamCallLog(args.file, [&](const CCallRec& rec) {
        const nlohmann::json object = ExportObject(rec);
        if (json) {
            text = (n == 0 ? "[\n" : ",\n") + object.dump();
        } else {
            text = (n == 0 ? std::string(kUtf8Bom) + CsvHeader() : "") + CsvRow(object);
        }
        out << text;
        ++n;
    });
    if (result.state == ELogState::LOADED && n == 0) {
        out << (json ? "[" : std::string(kUtf8Bom) + CsvHeader());
    }
    if (json && result.state == ELogState::LOADED) {
        out << (n == 0 ? "]\n" : "\n]\n");
    }
    out.flush();
    if (!out) {
        throw CCommandFailure("cannot write " +
                              (toStdout ? std::string("the output") : args.output));
    }
    FailUnlessRead(args, result);
    if (!result.IsComplete()) {
        throw CCommandFailure(args.file + ": " + StopLine(result) + "; " + std::to_string(n) +
                              " records exported");
    }
    return 0;
}

CLI::App* AddFileCommand(CLI::App& log, const std::string& name, const std::string& description,
                         const std::shared_ptr<CLogArguments>& args) {
    auto* cmd = log.add_subcommand(name, description);
    cmd->add_option("FILE", args->file, "The call log file")->required()->type_name("FILE");
    return cmd;
}

} // namespace

void AddLogCommand(CLI::App& app, int& exitCode) {
    auto* log = app.add_subcommand("log", "Read, check and repair call log files");
    log->require_subcommand(1);

    auto dumpArgs = std::make_shared<CLogArguments>();
    auto* dump =
        AddFileCommand(*log, "dump", "Print the records of a call log as they load", dumpArgs);
    dump->add_flag("--json", dumpArgs->json,
                   "Print {\"records\": [{\"status\", \"base_status\", \"datetime\", "
                   "\"data_hex\", \"error_text\", \"display\", \"note\"}, ...]} in file order");
    dumpArgs->yearOption =
        dump->add_option("--year", dumpArgs->year,
                         "The year that date decoding takes from the clock (default: this year)")
            ->type_name("YYYY");
    dump->footer("Without --json a table: number, status, base status, date and time, caller, "
                 "note (an error record's text in brackets). Records after the place where "
                 "loading stops are not shown; a line on standard error says where.");
    dump->callback([dumpArgs, &exitCode] { exitCode = RunDump(*dumpArgs); });

    auto checkArgs = std::make_shared<CLogArguments>();
    auto* check = AddFileCommand(
        *log, "check", "Tell how many records load, and where and why loading stops", checkArgs);
    check->footer("Exit status 0 when the whole file loads, 1 when loading stops early or the "
                  "file is no call log.");
    check->callback([checkArgs, &exitCode] { exitCode = RunCheck(*checkArgs); });

    auto repairArgs = std::make_shared<CLogArguments>();
    auto* repair = AddFileCommand(
        *log, "repair", "Rewrite a damaged log with every record that passes the loader's checks",
        repairArgs);
    repair->footer("After damage the next valid record is searched byte by byte. The original "
                   "file is kept as FILE.bak; an intact log is left as it is.");
    repair->callback([repairArgs, &exitCode] { exitCode = RunRepair(*repairArgs); });

    auto exportArgs = std::make_shared<CLogArguments>();
    auto* exportCommand = AddFileCommand(
        *log, "export", "Write the records as CSV or JSON, for spreadsheets and scripts",
        exportArgs);
    exportCommand
        ->add_option("--format", exportArgs->format, "csv for spreadsheets, json for scripts")
        ->required()
        ->check(CLI::IsMember({"csv", "json"}))
        ->type_name("FORMAT");
    exportCommand
        ->add_option("-o,--output", exportArgs->output,
                     "The file to write (default: standard output)")
        ->type_name("OUT");
    exportCommand->footer(
        "One row or object per record, in file order: datetime (ISO 8601 with the local "
        "offset), status (as the list shows it), base_status (the status the call came with), "
        "number, name, display, redirecting, reasons, note, error_text (an "
        "error record's text) and data_hex (the message bytes). CSV per RFC 4180 in UTF-8 with "
        "a byte-order mark, lines ending in CR LF; a cell beginning with =, +, -, @, a tab or a "
        "carriage return gets a leading ' so that no spreadsheet runs it as a formula. JSON: "
        "one array of objects, null where a record has no such value. A log that stops early "
        "is exported as far as it loads; the exit status is then 1, with the place and reason "
        "that log check gives.");
    exportCommand->callback([exportArgs, &exitCode] { exitCode = RunExport(*exportArgs); });
}
