// Start-up of the main window with a call log of 1,000,000 records against one with an empty
// log: the time from constructing the window until it is shown with the list filled (log loaded
// into the record array, every row in the list, first paint done) and the resident memory that
// start-up adds, each over the empty log's. The extra time is set against a plain walk of the
// same log file mapped afresh (PlainWalk.h), measured in the same run, and the extra memory
// against the file's size. Headless: the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "calls/CCallRec.h"
#include "calls/CCallRecArray.h"
#include "calls/CallLog.h"
#include "decoder/DecoderTestSupport.h"
#include "platform/CClock.h"
#include "platform/CPortMap.h"
#include "platform/CProfile.h"
#include "ui/CCallerIdDlg.h"
#include "ui/CTrayShell.h"

#include "PlainWalk.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 1'000'000;

// A notification area that takes nothing: the window never hides in these runs.
class CNoTray : public CTrayShell {
public:
    bool Shell_NotifyIconA(EMessage, const CNotifyIconData&) override { return false; }
    QIcon LoadIconA(unsigned) override { return {}; }
};

class CBenchDlg : public CCallerIdDlg {
public:
    using CCallerIdDlg::CCallerIdDlg;
    using CCallerIdDlg::OnInitDialog;
};

// A log of count records as the program writes them: calls with a date and a number, every
// tenth with a note, every fiftieth a redirected one.
std::string MakeLog(const QString& folder, int count) {
    const std::string path = (folder + "/bench-" + QString::number(count) + ".fsk").toStdString();
    std::vector<std::uint8_t> bytes(LOG_SIGNATURE.begin(), LOG_SIGNATURE.end());
    const CFixedClock clock(CLocalTime{2024, 1, 1, 0, 0, 0});
    for (int i = 0; i < count; ++i) {
        char date[9];
        std::snprintf(date, sizeof date, "%02d%02d%02d%02d", 1 + i % 12, 1 + i % 28, i % 24,
                      i % 60);
        const std::string number = "8495" + std::to_string(1000000 + i);
        std::string body = decoder_test::Param(1, date);
        body += decoder_test::Param(i % 50 == 0 ? 26 : 2, number);
        const std::string message = decoder_test::CallSetup(body);
        CCallRec rec;
        rec.SetData(message.data(), static_cast<std::uint16_t>(message.size()));
        rec.DecodeData(true, clock);
        if (i % 10 == 0) {
            rec.SetNote("перезвонить");
        }
        rec.AppendStoredForm(bytes);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Resident and peak resident memory of the process, MiB.
double StatusMiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stod(line.substr(std::string(key).size())) / 1024.0;
        }
    }
    return 0;
}

struct CStart {
    double ms = 0;     // construction to the first paint of the filled list
    double rssMiB = 0; // resident memory the start added, while the window stands
    int rows = 0;
};

// One start of the window on the log at path.
CStart StartWindow(const std::string& log, CTrayShell& tray) {
    CMemoryProfile profile;
    for (int n = CPortMap::kFirstPort; n <= CPortMap::kLastPort; ++n) {
        profile.WriteProfileString(CPortMap::kSection, "COM" + std::to_string(n), "");
    }
    profile.WriteProfileString("Settings", "Log file", log);
    CCallerIdDlg::CSeams seams;
    seams.shell = &tray;
    malloc_trim(0);
    const double rssBefore = StatusMiB("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    CBenchDlg window(nullptr, profile, std::move(seams));
    window.OnInitDialog();
    window.show();
    CStart result;
    if (!QTest::qWaitForWindowExposed(&window)) {
        return result;
    }
    window.repaint(); // the first paint of the filled list
    result.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    result.rssMiB = StatusMiB("VmRSS:") - rssBefore;
    result.rows = window.m_callModel.GetItemCount();
    g_callRecs.RemoveAll(); // the next start begins from nothing, as a process would
    return result;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_StartupWithLongLog(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string empty = MakeLog(dir.path(), 0);
    const std::string log = MakeLog(dir.path(), kRecords);
    const double walkMs = PlainWalkMs(log);
    CNoTray tray;
    std::vector<double> emptyMs, emptyRss;
    for (int i = 0; i < 3; ++i) {
        const CStart start = StartWindow(empty, tray);
        emptyMs.push_back(start.ms);
        emptyRss.push_back(start.rssMiB);
    }
    std::vector<double> longMs, longRss;
    int rows = 0;
    for (auto _ : state) {
        const CStart start = StartWindow(log, tray);
        if (start.rows != kRecords) {
            state.SkipWithError("the window did not show every call");
            break;
        }
        state.SetIterationTime(start.ms / 1000.0);
        longMs.push_back(start.ms);
        longRss.push_back(start.rssMiB);
        rows = start.rows;
    }
    if (longMs.empty()) {
        return;
    }
    const double fileMiB = static_cast<double>(std::filesystem::file_size(log)) / (1024.0 * 1024.0);
    const double extraMs = Median(longMs) - Median(emptyMs);
    const double extraMiB = Median(longRss) - Median(emptyRss);
    state.counters["rows"] = rows;
    state.counters["walk_ms"] = walkMs;
    state.counters["empty_log_ms"] = Median(emptyMs);
    state.counters["extra_ms"] = extraMs;
    state.counters["times_walk"] = extraMs / walkMs;
    state.counters["file_MiB"] = fileMiB;
    state.counters["extra_rss_MiB"] = extraMiB;
    state.counters["rss_times_file"] = extraMiB / fileMiB;
    state.counters["peak_rss_MiB"] = StatusMiB("VmHWM:");
}
BENCHMARK(BM_StartupWithLongLog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
