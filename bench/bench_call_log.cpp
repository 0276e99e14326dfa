// Call log benchmarks on generated logs of 100,000 and 1,000,000 typical records (the load also
// on 4,000,000, for its growth; every log is generated when the run needs it) (calls with
// numbers and names, some redirected, some errors, some notes): loading into the record array,
// decoding the same messages alone, a plain sequential read of the file, the array's memory per
// record, and the median time of appending one record with its flush to the disk. The logs are
// written to the temporary folder (TMPDIR), which should lie on the disk being measured.
#include "calls/CallLog.h"
#include "decoder/DecodeClipMessage.h"
#include "decoder/DecoderTestSupport.h"
#include "platform/CClock.h"
#include "platform/CFile.h"

#include "PlainWalk.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const CFixedClock& Clock() {
    static const CFixedClock clock(CLocalTime{2024, 6, 1, 12, 0, 0});
    return clock;
}

using decoder_test::CallSetup;
using decoder_test::Param;

// The whole file in memory, for the benchmarks that walk it in place.
std::string ReadWholeFile(const std::string& path) {
    CFile file(path, CFile::MODE_READ | CFile::TYPE_BINARY);
    std::string bytes(static_cast<std::size_t>(file.GetLength()), '\0');
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    return bytes;
}

// prefix followed by n random digits.
std::string Digits(std::mt19937& random, const char* prefix, int n) {
    std::string s = prefix;
    for (int i = 0; i < n; ++i) {
        s += static_cast<char>('0' + random() % 10);
    }
    return s;
}

// One typical record: a call with a date and a number; a third with a name, one in ten
// redirected, one in thirty a reception error, one in eight with a note, some marked 5.
CCallRec TypicalRecord(std::mt19937& random) {
    CCallRec rec;
    if (random() % 30 == 0) {
        rec.SetDateTime(CurrentTimeText(Clock()));
        rec.SetErrorText("*** line fault: carrier lost", 0);
        rec.SetStatus(CALL_ERROR);
        return rec;
    }
    char date[9];
    const auto pick = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
    std::snprintf(date, sizeof date, "%02u%02u%02u%02u", 1 + pick(12), 1 + pick(28), pick(24),
                  pick(60));
    std::string body = Param(1, date) + Param(2, Digits(random, "8", 10));
    if (random() % 3 == 0) {
        body += Param(7, Digits(random, "Subscriber ", 4));
    }
    if (random() % 10 == 0) {
        body += Param(26, Digits(random, "8495", 7));
    }
    const std::string message = CallSetup(body);
    rec.SetData(message.data(), static_cast<std::uint16_t>(message.size()));
    rec.DecodeData(true, Clock());
    if (random() % 8 == 0) {
        rec.SetNote(Digits(random, "call back after ", 2));
    } else if (random() % 10 == 0) {
        rec.SetStatus(CALL_FORGETTABLE);
    }
    return rec;
}

class CBenchFiles {
public:
    ~CBenchFiles() {
        std::error_code ignored;
        if (!m_dir.empty()) {
            std::filesystem::remove_all(m_dir, ignored);
        }
    }
    const std::string& Dir() {
        if (m_dir.empty()) {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "rt-bench-log-XXXXXX").string();
            if (mkdtemp(pattern.data()) == nullptr) {
                std::abort();
            }
            m_dir = pattern;
        }
        return m_dir;
    }
    // The log of n typical records, written once.
    const std::string& Log(std::size_t n) {
        auto it = m_logs.find(n);
        if (it != m_logs.end()) {
            return it->second;
        }
        const std::string path = Dir() + "/log-" + std::to_string(n) + ".fsk";
        std::mt19937 random(static_cast<unsigned>(n));
        std::vector<std::uint8_t> bytes(LOG_SIGNATURE.begin(), LOG_SIGNATURE.end());
        for (std::size_t i = 0; i < n; ++i) {
            if (!TypicalRecord(random).AppendStoredForm(bytes)) {
                std::abort();
            }
        }
        CFile file(path, CFile::MODE_CREATE | CFile::MODE_WRITE);
        file.Write(bytes.data(), bytes.size());
        file.Close();
        return m_logs.emplace(n, path).first->second;
    }

private:
    std::string m_dir;
    std::map<std::size_t, std::string> m_logs;
};

CBenchFiles g_files;

void BM_LoadCallLog(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string& log = g_files.Log(n);
    CRecordingMessageBox box;
    CCallRecArray recs;
    for (auto _ : state) {
        // Freeing the previous load's records is not part of the load.
        state.PauseTiming();
        recs.RemoveAll();
        state.ResumeTiming();
        const CLogLoadResult result = LoadCallLog(log, recs, {}, box, Clock());
        if (result.records != n || !box.m_messages.empty()) {
            state.SkipWithError("the log did not load whole");
        }
        benchmark::DoNotOptimize(recs.GetSize());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

// DecodeClipMessage over each message record's bytes in place, which the loader must do too.
void BM_DecodeAlone(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string image = ReadWholeFile(g_files.Log(n));
    const std::span<const std::uint8_t> file(reinterpret_cast<const std::uint8_t*>(image.data()),
                                             image.size());
    for (auto _ : state) {
        std::size_t decoded = 0;
        for (std::size_t offset = LOG_SIGNATURE.size(); offset < file.size();) {
            const std::uint8_t* record = file.data() + offset;
            const auto dataLen = static_cast<std::uint16_t>(record[8] | (record[9] << 8));
            if (dataLen != 0) {
                benchmark::DoNotOptimize(
                    DecodeClipMessage(record + CCallRec::HEADER_SIZE, dataLen, Clock()).GetSize());
                ++decoded;
            }
            offset += CCallRec::StoredLength(record);
        }
        benchmark::DoNotOptimize(decoded);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

// The disk's (or the page cache's) limit: the file read front to back in 1 MiB pieces.
void BM_SequentialRead(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string& log = g_files.Log(n);
    std::vector<std::uint8_t> buffer(1u << 20);
    std::size_t total = 0;
    for (auto _ : state) {
        CFile file(log, CFile::MODE_READ);
        std::size_t got;
        std::uint64_t sum = 0;
        while ((got = file.Read(buffer.data(), buffer.size())) > 0) {
            sum += buffer[got - 1];
            total += got;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

// The anonymous memory the process holds, resident: the heap and blocks mapped on their own.
double ResidentAnonBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) == 0) {
            return std::stod(line.substr(8)) * 1024.0;
        }
    }
    return 0;
}

// Memory the array holds per record after a load: what the process's resident anonymous memory
// grew by (the array's entries and its one copy of the records' bytes, however they are
// allocated) and, once every record has been asked for, the same with each record made; the
// file's bytes per record beside.
void BM_MemoryPerRecord(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string& log = g_files.Log(n);
    double perRecord = 0;
    double perRecordMade = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const double before = ResidentAnonBytes();
        CCallRecArray recs;
        CRecordingMessageBox box;
        LoadCallLog(log, recs, {}, box, Clock());
        malloc_trim(0); // what the load used for a while and freed is not held
        perRecord = (ResidentAnonBytes() - before) / static_cast<double>(n);
        std::size_t shown = 0;
        for (const CCallRec& rec : recs) {
            shown += rec.GetDisplay().size();
        }
        benchmark::DoNotOptimize(shown);
        malloc_trim(0);
        perRecordMade = (ResidentAnonBytes() - before) / static_cast<double>(n);
    }
    state.counters["bytes_per_record"] = perRecord;
    state.counters["bytes_per_record_all_made"] = perRecordMade;
    state.counters["sizeof_CCallRec"] = sizeof(CCallRec);
    state.counters["file_bytes_per_record"] =
        static_cast<double>(std::filesystem::file_size(log)) / static_cast<double>(n);
}

// One record appended with its flush to the disk, the way each received call is written.
void BM_AppendWithFsync(benchmark::State& state) {
    const std::string log = g_files.Dir() + "/append.fsk";
    std::filesystem::remove(log);
    CRecordingMessageBox box;
    CFile logFile;
    if (!OpenLogForAppend(log, logFile, box)) {
        state.SkipWithError("cannot open the log");
        return;
    }
    std::mt19937 random(7);
    const CCallRec rec = TypicalRecord(random);
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!rec.AppendTo(logFile, box)) {
            state.SkipWithError("append failed");
            break;
        }
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    if (!micros.empty()) {
        std::sort(micros.begin(), micros.end());
        state.counters["median_us"] = micros[micros.size() / 2];
        state.counters["p90_us"] = micros[micros.size() * 9 / 10];
    }
}

#ifdef RINGTRACE_CLI
// ringtrace-cli with args run to its end, its output thrown away: the median wall time of five
// runs and the child's peak memory.
void BM_LogCommand(benchmark::State& state, const std::vector<std::string>& command) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string& log = g_files.Log(n);
    const double walkMs = PlainWalkMs(log);
    std::vector<std::string> args{RINGTRACE_CLI};
    args.insert(args.end(), command.begin(), command.end());
    args.push_back(log);
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<double> runs;
    long peakKiB = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        const auto end = std::chrono::steady_clock::now();
        runs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        peakKiB = std::max(peakKiB, usage.ru_maxrss);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    // The median run against the median walk.
    std::sort(runs.begin(), runs.end());
    const double ms = runs.empty() ? 0 : runs[runs.size() / 2];
    state.counters["median_ms"] = ms;
    state.counters["walk_ms"] = walkMs;
    state.counters["times_walk"] = ms / walkMs;
    state.counters["peak_MiB"] = static_cast<double>(peakKiB) / 1024.0;
    state.counters["file_MiB"] =
        static_cast<double>(std::filesystem::file_size(log)) / (1024.0 * 1024.0);
}
BENCHMARK_CAPTURE(BM_LogCommand, check, std::vector<std::string>{"log", "check"})
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LogCommand, dump_json, std::vector<std::string>{"log", "dump", "--json"})
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_LoadCallLog)->Arg(100000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAlone)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequentialRead)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryPerRecord)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendWithFsync)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
