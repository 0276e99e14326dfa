// Start-up of the main window with a call log of 100,000 records: the time from constructing
// the window until it is shown with the list filled (log loaded into the record array, every
// row in the list, first paint done), and the memory the process then holds (resident set).
// Headless: the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "calls/CCallRec.h"
#include "calls/CallLog.h"
#include "decoder/DecoderTestSupport.h"
#include "platform/CClock.h"
#include "platform/CPortMap.h"
#include "platform/CProfile.h"
#include "ui/CCallerIdDlg.h"
#include "ui/CTrayShell.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 100'000;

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
    const std::string path = (folder + "/bench.fsk").toStdString();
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

void BM_StartupWithLongLog(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string log = MakeLog(dir.path(), kRecords);
    CNoTray tray;
    double rss = 0, rows = 0;
    for (auto _ : state) {
        CMemoryProfile profile;
        for (int n = CPortMap::kFirstPort; n <= CPortMap::kLastPort; ++n) {
            profile.WriteProfileString(CPortMap::kSection, "COM" + std::to_string(n), "");
        }
        profile.WriteProfileString("Settings", "Log file", log);
        CCallerIdDlg::CSeams seams;
        seams.shell = &tray;
        const auto start = std::chrono::steady_clock::now();
        CBenchDlg window(nullptr, profile, std::move(seams));
        window.OnInitDialog();
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) {
            state.SkipWithError("the window was not shown");
            break;
        }
        window.repaint(); // the first paint of the filled list
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        rows = window.m_callModel.GetItemCount();
        rss = StatusMiB("VmRSS:");
    }
    state.counters["rows"] = rows;
    state.counters["rss_MiB"] = rss;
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
