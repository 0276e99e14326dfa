// ringtrace-cli decode-audio: every call in a recording, as fast as the machine decodes it.
// The recording is heard through the same sound device as a wav: port, unpaced, by the same
// receiver and its rules (the device keeps the recording's own time, so the reads and frames
// are those of playing it in real time); each frame takes the capture road listen's take and
// is printed as listen prints it, with --json plus offset_s, where its burst begins.
#include "audio/AudioDeviceName.h"
#include "audio/CAudioDevice.h"
#include "calls/CallLog.h"
#include "capture/CCaptureRoad.h"
#include "cli/CallPrinter.h"
#include "cli/CliErrors.h"
#include "cli/Commands.h"
#include "cli/FrameQueue.h"
#include "cli/LineOptions.h"
#include "platform/CFile.h"
#include "platform/CMessageBox.h"
#include "platform/CProfile.h"
#include "receiver/CComReceiver.h"

#include <cmath>
#include <iostream>
#include <memory>
#include <string>

namespace {

struct CDecodeAudioArguments {
    std::string standard = "v23";
    bool json = false;
    std::string log;
    std::string file;
};

int RunDecodeAudio(const CDecodeAudioArguments& a) {
    const auto standard = FskStandardNamed(a.standard);
    if (!standard) {
        throw CUsageError("--standard takes v23 or bell202, not '" + a.standard + "'");
    }
    CAudioDeviceName name;
    name.path = a.file;
    name.standard = *standard;

    CStopSignals signals;
    CFrameQueue* queue = nullptr;
    auto device = std::make_unique<CAudioDevice>(CAudioDevice::EPace::AsFastAsItGoes,
                                                 [&queue] { queue->PostRecordingEnded(); });
    CAudioDevice& sound = *device;
    CFrameQueue frames([&sound] { return sound.LastCarrierStart(); });
    queue = &frames;
    if (const int error = sound.Open(name.Text()); error != 0) {
        throw CCommandFailure(sound.Problem());
    }
    sound.Close(); // the receiver opens it anew

    CStderrMessageBox box;
    CFile logFile;
    int logError = 0;
    if (!a.log.empty() && !OpenLogForAppend(a.log, logFile, box, &logError)) {
        throw CCommandFailure(LogOpenFailure(a.log, logError));
    }
    CMemoryProfile receiverProfile;
    CComReceiver receiver(receiverProfile, std::move(device));
    receiver.SetNotifyWnd(&frames);
    if (!receiver.OpenDevice(name.Text())) {
        throw CCommandFailure(sound.Problem());
    }
    CCallPrinter printer(a.json);
    CCaptureRoad road(g_callRecs, logFile, CClock::System(), &box);
    road.AddSink(&printer);
    for (bool ended = false; !ended;) {
        if (signals.WaitForStop(frames)) {
            break;
        }
        for (const CLineEvent& event : frames.Take()) {
            if (const auto* frame = std::get_if<CQueuedFrame>(&event)) {
                printer.SetExtra({{"offset_s", std::round(frame->offsetSeconds * 1000) / 1000}});
                road.TakeFrame(frame->slot);
            } else if (const auto* change = std::get_if<ELineChange>(&event);
                       change != nullptr && *change == ELineChange::Ended) {
                ended = true;
            }
        }
    }
    receiver.Close();
    if (logFile.IsOpen()) {
        logFile.Abort();
    }
    return 0;
}

} // namespace

void AddDecodeAudioCommand(CLI::App& app, int& exitCode) {
    auto args = std::make_shared<CDecodeAudioArguments>();
    auto* cmd = app.add_subcommand(
        "decode-audio", "Print every call in a recording of the line (FSK caller ID), decoded "
                        "as fast as the machine goes");
    cmd->add_option("--standard", args->standard,
                    "The line's FSK: v23 (1300/2100 Hz, the default) or bell202 (1200/2200 Hz)");
    cmd->add_flag("--json", args->json,
                  "One JSON object per call (as listen --json, plus offset_s: where its burst "
                  "begins in the recording, in seconds)");
    cmd->add_option("--log", args->log, "Call log to append each call to (created when missing)");
    cmd->add_option("FILE", args->file,
                    "The recording: WAV, FLAC, AIFF...; any rate, the first "
                    "channel")
        ->required();
    cmd->callback([args, &exitCode] { exitCode = RunDecodeAudio(*args); });
}
