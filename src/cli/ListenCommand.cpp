// ringtrace-cli listen: capture without a display. The receiver reads the line; each frame it
// hands over takes the capture road the main window's frames take (a call record, the record
// array, the call log at once when --log is given) and is printed as one line (or one JSON
// object with --json). With --raw each
// byte read is printed too, with the time since the one before. A lost line and its return
// are told on standard error. With --mqtt each call is also published to a broker. A port that
// maps to a broker (mqtt://host[:port]/PREFIX) is a line fed by it: the calls another Ringtrace
// publishes under PREFIX take the same road, each once. SIGINT and SIGTERM end the capture, and
// so does the end of a recording played as the line: the port and the log are closed and the
// exit status is 0.
#include "audio/LineDevices.h"
#include "calls/CCallRec.h"
#include "calls/CCallRecArray.h"
#include "calls/CallLog.h"
#include "capture/CCallSink.h"
#include "capture/CCaptureRoad.h"
#include "cli/CallPrinter.h"
#include "cli/CliErrors.h"
#include "cli/Commands.h"
#include "cli/FrameQueue.h"
#include "cli/HexText.h"
#include "cli/JsonText.h"
#include "cli/LineOptions.h"
#include "cli/MqttOptions.h"
#include "cli/RecordJson.h"
#include "cli/UserProfile.h"
#include "decoder/DecodeClipMessage.h"
#include "net/CMqttSubscriber.h"
#include "net/MqttUrl.h"
#include "platform/CBlockedStopSignals.h"
#include "platform/CFile.h"
#include "platform/CMessageBox.h"
#include "platform/CProfile.h"
#include "platform/CWakeEvent.h"
#include "platform/Cp1251.h"
#include "receiver/CComReceiver.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

namespace {

struct CListenArguments {
    CLineOptions line;
    std::string log;
    bool json = false;
    bool raw = false;
    CMqttOptions mqtt;
};

// Prints raw bytes one a line, each with the time since the byte before (the first: since
// listening began); bytes that came in one batch show no time between them.
class CRawPrinter {
public:
    explicit CRawPrinter(std::chrono::steady_clock::time_point began) : m_last(began) {}

    void Print(const CRawBytes& raw) {
        for (const std::uint8_t b : raw.bytes) {
            const std::chrono::duration<double, std::milli> since = raw.at - m_last;
            m_last = raw.at;
            char line[48];
            std::snprintf(line, sizeof line, "+%9.1f ms  0x%02X\n", since.count(), unsigned{b});
            std::cout << line;
        }
        std::cout.flush();
    }

private:
    std::chrono::steady_clock::time_point m_last;
};

void TellLineChange(ELineChange change, const std::string& device) {
    std::cerr << "ringtrace-cli: line " << device
              << (change == ELineChange::Lost ? " lost; waiting for it to come back"
                                              : " back; listening again")
              << std::endl;
}

// The last records of the log, for the feed's check of the calls the log holds already.
void ReadLogTail(const std::string& log, CCallRecArray& tail) {
    const std::size_t total = CheckCallLog(log).records;
    const std::size_t first = total > CMqttSubscriber::kLoggedRecordsSeen
                                  ? total - CMqttSubscriber::kLoggedRecordsSeen
                                  : 0;
    std::size_t index = 0;
    StreamCallLog(log, [&](const CCallRec& rec) {
        if (index++ >= first) {
            tail.Add(rec);
        }
    });
}

int RunListen(const CListenArguments& a) {
    if (a.line.Given() != 1) {
        throw CUsageError("give exactly one of --port and --device");
    }
    const bool byPort = a.line.portOption->count() > 0;
    const std::unique_ptr<CProfile> store = OpenUserProfile();
    const std::string device = byPort ? DeviceForPort(a.line.port, *store) : a.line.device;
    const bool fromBroker = IsMqttFeedName(device);
    if (fromBroker && a.raw) {
        throw CUsageError("--raw needs a serial line; " + device + " is a broker's");
    }
    if (fromBroker && !a.mqtt.url.empty()) {
        throw CUsageError("calls taken from a broker are not published again; drop --mqtt");
    }

    CStopSignals signals;
    CFrameQueue frames;
    CStderrMessageBox box;
    // The receiver keeps its port name in a profile of its own: listening never changes the
    // desktop program's settings.
    CMemoryProfile receiverProfile;
    std::unique_ptr<CComReceiver> receiver;
    if (!fromBroker) {
        // A recording played as the line ends the capture once it is over.
        std::unique_ptr<CSerialDevice> port =
            MakeLineDevice([&frames] { frames.PostRecordingEnded(); });
        if (a.raw) {
            port->SetTap(&frames);
        }
        receiver = std::make_unique<CComReceiver>(receiverProfile, std::move(port));
        receiver->SetNotifyWnd(&frames);
        if (!receiver->OpenDevice(device)) {
            const std::string problem = AudioDeviceProblem(device);
            throw CCommandFailure("cannot open the line " + device + ": " +
                                  (problem.empty()
                                       ? SystemErrorText(static_cast<int>(receiver->GetLastError()))
                                       : problem));
        }
    }
    CFile logFile;
    int logError = 0;
    if (!a.log.empty() && !OpenLogForAppend(a.log, logFile, box, &logError)) {
        if (receiver) {
            receiver->Close();
        }
        throw CCommandFailure(LogOpenFailure(a.log, logError));
    }
    std::cerr << "listening on " << device << (a.log.empty() ? "" : ", logging to " + a.log)
              << std::endl;
    // Made after the log opened: a call is in the log before it is published.
    const std::unique_ptr<CMqttPublisher> publisher =
        a.mqtt.MakePublisher(byPort ? a.line.port : device);
    if (publisher) {
        std::cerr << "publishing to " << MqttUrlOption(a.mqtt.url).Text() << " under "
                  << publisher->TopicPrefix() << "/" << std::endl;
    }
    CCallRecArray loggedTail;
    std::unique_ptr<CMqttSubscriber> feed;
    if (fromBroker) {
        std::error_code ignored;
        const std::string consumer =
            "listen " + (a.log.empty() ? "" : std::filesystem::absolute(a.log, ignored).string());
        CMqttSubscriberSettings settings = a.mqtt.FeedSettings(device, *store, consumer);
        if (!a.log.empty()) {
            ReadLogTail(a.log, loggedTail);
        }
        try {
            feed = std::make_unique<CMqttSubscriber>(std::move(settings), frames, loggedTail,
                                                     TellMqtt);
        } catch (const std::runtime_error& e) {
            throw CCommandFailure(std::string("MQTT: ") + e.what());
        }
    }
    CRawPrinter raw(std::chrono::steady_clock::now());
    CCallPrinter printer(a.json);
    CCaptureRoad road(g_callRecs, logFile, CClock::System(), &box);
    road.AddSink(&printer);
    if (publisher) {
        road.AddSink(publisher.get());
    }

    bool ended = false;
    while (!ended) {
        if (signals.WaitForStop(frames)) {
            break;
        }
        for (const CLineEvent& event : frames.Take()) {
            if (const auto* bytes = std::get_if<CRawBytes>(&event)) {
                raw.Print(*bytes);
                continue;
            }
            if (const auto* call = std::get_if<CBrokerCall>(&event)) {
                feed->TakeCall(road, *call);
                continue;
            }
            if (const auto* change = std::get_if<ELineChange>(&event)) {
                if (*change == ELineChange::Ended) {
                    ended = true;
                    break;
                }
                if (*change == ELineChange::Subscribed) {
                    std::cerr << "receiving calls from " << device << std::endl;
                } else if (!fromBroker) { // a broker away is told by the feed itself
                    TellLineChange(*change, device);
                }
                continue;
            }
            const CFrameSlot& slot = std::get<CQueuedFrame>(event).slot;
            if (!receiver->IsOpen()) {
                break;
            }
            road.TakeFrame(slot);
        }
    }
    feed.reset();
    if (receiver) {
        receiver->Close();
    }
    if (logFile.IsOpen()) {
        logFile.Abort();
    }
    if (ended) {
        std::cerr << "the recording " << device << " is over" << std::endl;
    }
    return 0;
}

} // namespace

void AddListenCommand(CLI::App& app, int& exitCode) {
    auto args = std::make_shared<CListenArguments>();
    auto* cmd = app.add_subcommand("listen", "Capture calls from a serial line without a display "
                                             "until SIGINT or SIGTERM");
    args->line.AddTo(*cmd);
    cmd->add_option("--log", args->log,
                    "Call log to append each call to (created when missing); none by default");
    auto* json =
        cmd->add_flag("--json", args->json, "One JSON object per call instead of a readable line");
    cmd->add_flag("--raw", args->raw,
                  "Also print each byte read from the line, one a line, with the time since the "
                  "byte before (\"+      8.3 ms  0x55\"), to see what a demodulator delivers")
        ->excludes(json);
    args->mqtt.AddTo(*cmd);
    cmd->callback([args, &exitCode] { exitCode = RunListen(*args); });
}
