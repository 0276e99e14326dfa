// Fuzz target of the sound path. The input is heard two ways, each with bounded work:
//   - as 16-bit samples fed to the FSK demodulator in blocks of sizes the input picks, the
//     bytes then through the frame watch: stamps never run ahead of the sound nor back, a
//     carrier never starts after its byte, the watch passes bytes in order, changing none;
//   - as a file the recording reader opens (a WAV, AIFF, FLAC... header or none), read to its
//     end or to 4 s of 8 kHz sound: a file is read or refused, never more.
#include "audio/CClipFrameWatch.h"
#include "audio/CFskDemodulator.h"
#include "audio/CRecording.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void HearAsSamples(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return;
    }
    const EFskStandard standard = data[0] & 1 ? EFskStandard::Bell202 : EFskStandard::V23;
    const std::size_t block = 1 + data[1] % 200;
    std::vector<std::int16_t> pcm((size - 2) / 2);
    std::memcpy(pcm.data(), data + 2, pcm.size() * sizeof(std::int16_t));
    // Four times over: the noise floor and the carrier gate meet the same sound again.
    std::vector<std::int16_t> sound;
    for (int round = 0; round < 4; ++round) {
        sound.insert(sound.end(), pcm.begin(), pcm.end());
    }
    CFskDemodulator demodulator(standard);
    CClipFrameWatch watch;
    std::vector<CFskByte> bytes;
    std::deque<CFskByte> passed;
    std::uint64_t last = 0;
    for (std::size_t at = 0; at < sound.size(); at += block) {
        const std::size_t n = std::min(block, sound.size() - at);
        const std::size_t before = bytes.size();
        demodulator.Process(sound.data() + at, n, bytes);
        for (std::size_t i = before; i < bytes.size(); ++i) {
            Require(bytes[i].sample <= demodulator.SampleCount());
            Require(bytes[i].sample >= last);
            Require(bytes[i].carrierSince <= bytes[i].sample);
            last = bytes[i].sample;
            watch.Take(bytes[i], passed);
        }
        watch.Tick(demodulator.SampleCount(), passed);
    }
    watch.Tick(demodulator.SampleCount() + CFskDemodulator::kSampleRate, passed);
    Require(!watch.HeldSince().has_value());
    // What passed is what came, in order, less whole messages dropped.
    std::size_t next = 0;
    for (const CFskByte& b : passed) {
        while (next < bytes.size() &&
               (bytes[next].sample != b.sample || bytes[next].value != b.value)) {
            ++next;
        }
        Require(next < bytes.size());
        ++next;
    }
    Require(passed.size() <= bytes.size());
    Require(watch.Dropped() > 0 || passed.size() == bytes.size());
}

void ReadAsFile(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/fuzz_audio-" + std::to_string(::getpid()) + ".snd";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    CRecording::CProblem problem;
    auto recording = CRecording::Open(path, problem);
    Require((recording != nullptr) == problem.text.empty());
    if (recording) {
        std::int16_t pcm[512];
        std::size_t total = 0;
        for (std::size_t got = 1; got > 0 && total < 4 * CFskDemodulator::kSampleRate;) {
            got = recording->Read(pcm, sizeof pcm / sizeof pcm[0]);
            Require(got <= sizeof pcm / sizeof pcm[0]);
            total += got;
        }
    }
    std::remove(path.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    HearAsSamples(data, size);
    ReadAsFile(data, size);
    return 0;
}
