// ringtrace-cli listen: capture without a display. The receiver reads the line; each frame it
// hands over takes the capture road the main window's frames take (a call record, the record
// array, the call log at once when --log is given) and is printed as one line (or one JSON
// object with --json). With --raw each
// byte read is printed too, with the time since the one before. A lost line and its return
// are told on standard error. With --mqtt each call is also published to a broker. SIGINT and
// SIGTERM end the capture: the port and the log are closed and the exit status is 0.
#include "calls/CCallRec.h"
#include "calls/CCallRecArray.h"
#include "calls/CallLog.h"
#include "capture/CCallSink.h"
#include "capture/CCaptureRoad.h"
#include "cli/CliErrors.h"
#include "cli/Commands.h"
#include "cli/HexText.h"
#include "cli/JsonText.h"
#include "cli/LineOptions.h"
#include "cli/MqttOptions.h"
#include "cli/RecordJson.h"
#include "cli/UserProfile.h"
#include "decoder/DecodeClipMessage.h"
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

// Bytes as the line delivered them, with the moment they came.
struct CRawBytes {
    std::vector<std::uint8_t> bytes;
    std::chrono::steady_clock::time_point at;
};
enum class ELineChange { Lost, Back };
using CLineEvent = std::variant<CFrameSlot, CRawBytes, ELineChange>;

// What the receiver thread hands to the command's loop, in the order it came: frames, the
// line's losses and returns and, as a tap on the line, the bytes read. Each slot is copied on
// the receiver thread, so the loop never reads a slot the receiver may zero.
class CFrameQueue final : public CFrameSink, public CLineTap {
public:
    CFrameQueue() {
        if (m_event.Error() != 0) {
            throw CCommandFailure("cannot make an event descriptor: " +
                                  SystemErrorText(m_event.Error()));
        }
    }
    CFrameQueue(const CFrameQueue&) = delete;
    CFrameQueue& operator=(const CFrameQueue&) = delete;

    void PostFrameReceived(const CFrameSlot* slot) override { Push(*slot); }
    void PostLineLost() override { Push(ELineChange::Lost); }
    void PostLineBack() override { Push(ELineChange::Back); }
    void BytesArrived(const std::uint8_t* bytes, std::size_t count,
                      std::chrono::steady_clock::time_point at) override {
        Push(CRawBytes{{bytes, bytes + count}, at});
    }

    // Set while events wait.
    const CWakeEvent& Event() const { return m_event; }

    // Takes the waiting events.
    std::deque<CLineEvent> Take() {
        m_event.Reset();
        std::lock_guard lock(m_lock);
        return std::exchange(m_events, {});
    }

private:
    void Push(CLineEvent event) {
        {
            std::lock_guard lock(m_lock);
            m_events.push_back(std::move(event));
        }
        m_event.Set();
    }

    CWakeEvent m_event;
    std::mutex m_lock;
    std::deque<CLineEvent> m_events;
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

// SIGINT and SIGTERM, held back from every thread: made before any other thread exists.
class CStopSignals : public CBlockedStopSignals {
public:
    CStopSignals() {
        if (Error() != 0) {
            throw CCommandFailure("cannot wait for signals: " + SystemErrorText(Error()));
        }
    }

    // True when a stop was requested, false when frames wait.
    bool WaitForStop(const CFrameQueue& frames) const {
        try {
            return Wait(frames.Event()) == EWake::Stop;
        } catch (const std::system_error& e) {
            throw CCommandFailure("waiting for frames failed: " +
                                  SystemErrorText(e.code().value()));
        }
    }
};

void PrintRecord(const CCallRec& rec, const CFrameSlot& slot, bool json) {
    if (json) {
        nlohmann::json out = RecordToJson(rec);
        out["fields"] = FieldsToJson(DecodeClipMessage(
            slot.data, rec.IsErrorRecord() ? std::uint16_t{0} : rec.GetDataLen()));
        std::cout << out.dump() << std::endl;
        return;
    }
    std::cout << Cp1251ToUtf8(rec.GetDateTime()) << "  " << Cp1251ToUtf8(rec.GetDisplay()) << "  ("
              << CallStatusWord(rec.GetStatus()) << ", ";
    if (rec.IsErrorRecord()) {
        std::cout << Cp1251ToUtf8(rec.GetErrorText());
    } else {
        std::cout << HexUpper(rec.GetData(), rec.GetDataLen());
    }
    std::cout << ")" << std::endl;
}

// Prints each call once it is stored.
class CCallPrinter final : public CCallSink {
public:
    explicit CCallPrinter(bool json) : m_json(json) {}
    void OnCallStored(const CCallRec& rec, std::size_t, const CFrameSlot& frame) override {
        PrintRecord(rec, frame, m_json);
    }

private:
    bool m_json;
};

int RunListen(const CListenArguments& a) {
    if (a.line.Given() != 1) {
        throw CUsageError("give exactly one of --port and --device");
    }
    const std::string device = a.line.portOption->count() > 0
                                   ? DeviceForPort(a.line.port, *OpenUserProfile())
                                   : a.line.device;

    CStopSignals signals;
    CFrameQueue frames;
    CStderrMessageBox box;
    // The receiver keeps its port name in a profile of its own: listening never changes the
    // desktop program's settings.
    CMemoryProfile receiverProfile;
    std::unique_ptr<CSerialDevice> port = MakeSystemSerialDevice();
    if (a.raw) {
        port->SetTap(&frames);
    }
    CComReceiver receiver(receiverProfile, std::move(port));
    receiver.SetNotifyWnd(&frames);
    if (!receiver.OpenDevice(device)) {
        throw CCommandFailure("cannot open the line " + device + ": " +
                              SystemErrorText(static_cast<int>(receiver.GetLastError())));
    }
    CFile logFile;
    int logError = 0;
    if (!a.log.empty() && !OpenLogForAppend(a.log, logFile, box, &logError)) {
        receiver.Close();
        throw CCommandFailure("cannot open the call log " + a.log + " for appending: " +
                              (logError != 0 ? SystemErrorText(logError)
                                             : std::string("the file is not a call log")));
    }
    std::cerr << "listening on " << device << (a.log.empty() ? "" : ", logging to " + a.log)
              << std::endl;
    // Made after the log opened: a call is in the log before it is published.
    const std::unique_ptr<CMqttPublisher> publisher =
        a.mqtt.MakePublisher(a.line.portOption->count() > 0 ? a.line.port : device);
    if (publisher) {
        std::cerr << "publishing to " << MqttUrlOption(a.mqtt.url).Text() << " under "
                  << publisher->TopicPrefix() << "/" << std::endl;
    }
    CRawPrinter raw(std::chrono::steady_clock::now());
    CCallPrinter printer(a.json);
    CCaptureRoad road(g_callRecs, logFile, CClock::System(), &box);
    road.AddSink(&printer);
    if (publisher) {
        road.AddSink(publisher.get());
    }

    for (;;) {
        if (signals.WaitForStop(frames)) {
            break;
        }
        for (const CLineEvent& event : frames.Take()) {
            if (const auto* bytes = std::get_if<CRawBytes>(&event)) {
                raw.Print(*bytes);
                continue;
            }
            if (const auto* change = std::get_if<ELineChange>(&event)) {
                TellLineChange(*change, device);
                continue;
            }
            const CFrameSlot& slot = std::get<CFrameSlot>(event);
            if (!receiver.IsOpen()) {
                break;
            }
            road.TakeFrame(slot);
        }
    }
    receiver.Close();
    if (logFile.IsOpen()) {
        logFile.Abort();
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
