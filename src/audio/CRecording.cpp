/*
 * Reads sound files as 8 kHz mono 16-bit samples, and writes such sound out as WAV. Open checks
 * the file and loads libsndfile, and soxr only when the rate differs. After that Read pulls: it
 * empties m_output and calls Refill for more, which takes blocks of the first channel from the
 * file into m_input and passes them through the resampler, or straight on at 8 kHz. WriteRecording
 * goes the other way in one pass, with libraries it loads itself.
 */
#include "audio/CRecording.h"

#include "audio/CFskDemodulator.h"
#include "audio/CSndfileLibrary.h"
#include "audio/CSoxrLibrary.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <sndfile.h>
#include <soxr.h>

namespace {

// A frame holds one sample of each channel, so a stereo read fills 2048 floats.
constexpr std::size_t kFramesPerRead = 1024;
// Low quality in soxr's terms is still a 96 dB stop band: far beyond what a telephone line's
// FSK needs, at a small part of the cost of the higher ones.
constexpr unsigned long kQuality = SOXR_LQ;

// Interleaved, but with one channel that is a plain run of floats.
soxr_io_spec_t FloatMono(const CSoxrLibrary& soxr) {
    return soxr.soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
}

// Clamps before narrowing, so loud sound flattens instead of wrapping: 1.2 gives 39320 and becomes
// 32767. The range is symmetrical, so -32768 does not occur.
std::int16_t ToSample(float x) {
    return static_cast<std::int16_t>(std::clamp(std::lround(x * 32767.0F), -32767L, 32767L));
}

} // namespace

std::unique_ptr<CRecording> CRecording::Open(const std::string& path, CProblem& problem) {
    std::error_code ec;
    // Tested separately because on Linux fopen can open a folder for reading. With the error code
    // given it does not throw, and a missing path goes on to fopen for its message.
    if (std::filesystem::is_directory(path, ec)) {
        problem = {EISDIR, path + " is a folder, not a recording"};
        return nullptr;
    }
    // The file's own failure first (missing, not readable), in the system's words.
    if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        // Saved at once, before building the text can change errno.
        const int error = errno;
        problem = {error, "cannot read " + path + ": " + std::strerror(error)};
        return nullptr;
    }
    auto sndfile = std::make_shared<const CSndfileLibrary>();
    if (!sndfile->Usable()) {
        problem = SoundLibraryProblem(*sndfile);
        return nullptr;
    }
    // libsndfile wants the format field zero when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* file = sndfile->sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        problem = {0, path + " is not a recording (" + sndfile->sf_strerror(nullptr) + ")"};
        return nullptr;
    }
    if (info.channels < 1 || info.samplerate < 1000 || info.samplerate > 384000) {
        // Closed by hand, as no CRecording owns the file yet.
        sndfile->sf_close(file);
        problem = {0, path + " has no usable sound (" + std::to_string(info.channels) +
                          " channels at " + std::to_string(info.samplerate) + " Hz)"};
        return nullptr;
    }
    // Integer scaling of float files reads them at their true level.
    sndfile->sf_command(file, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
    // From here the recording owns the file, so the failures below need only return. The local
    // sndfile has been moved from and must not be used again.
    auto recording = std::unique_ptr<CRecording>(
        new CRecording(std::move(sndfile), file, info.channels, info.samplerate));
    // At 8 kHz soxr is not loaded at all; Refill takes a null m_resampler as the sign to pass
    // samples straight on.
    if (info.samplerate != CFskDemodulator::kSampleRate) {
        auto soxr = std::make_shared<const CSoxrLibrary>();
        if (!soxr->Usable()) {
            problem = SoundLibraryProblem(*soxr);
            return nullptr;
        }
        // Kept with the recording because Refill and the destructor call into the library.
        recording->m_soxr = soxr;
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = FloatMono(*soxr);
        const soxr_quality_spec_t quality = soxr->soxr_quality_spec(kQuality, 0);
        recording->m_resampler = soxr->soxr_create(info.samplerate, CFskDemodulator::kSampleRate, 1,
                                                   &error, &io, &quality, nullptr);
        if (error != nullptr) {
            problem = {0, std::string("cannot resample ") + path + ": " + error};
            return nullptr;
        }
    }
    return recording;
}

CRecording::CRecording(std::shared_ptr<const CSndfileLibrary> sndfile, sf_private_tag* file,
                       int channels, int rate)
    : m_sndfile(std::move(sndfile)), m_file(file), m_channels(channels), m_fileRate(rate) {}

CRecording::~CRecording() {
    if (m_resampler != nullptr) {
        m_soxr->soxr_delete(m_resampler);
    }
    m_sndfile->sf_close(m_file);
}

// Makes the next block of output. True does not promise samples: the resampler may take input and
// give nothing yet, and Read then calls again. Once m_ended is set it returns false at once.
bool CRecording::Refill() {
    if (m_ended) {
        return false;
    }
    // More of the first channel.
    if (m_inputUsed == m_input.size() && !m_fileEnded) {
        m_frames.resize(kFramesPerRead * static_cast<std::size_t>(m_channels));
        const sf_count_t got = m_sndfile->sf_readf_float(m_file, m_frames.data(), kFramesPerRead);
        m_input.clear();
        m_inputUsed = 0;
        // Takes the first sample of each frame and does not mix: from stereo, elements 0, 2, 4 and
        // so on.
        for (sf_count_t i = 0; i < got; ++i) {
            m_input.push_back(
                m_frames[static_cast<std::size_t>(i) * static_cast<std::size_t>(m_channels)]);
        }
        // A short read marks the end of the file. A file of exactly 2048 frames therefore takes a
        // third read, which gets 0.
        m_fileEnded = got < static_cast<sf_count_t>(kFramesPerRead);
    }
    m_output.clear();
    m_outputUsed = 0;
    if (m_resampler == nullptr) {
        m_output.assign(m_input.begin() + static_cast<std::ptrdiff_t>(m_inputUsed), m_input.end());
        m_inputUsed = m_input.size();
        // The end is declared only on an empty block, so the last short one is still delivered:
        // 1500 frames come as 1024, then 476, then the end.
        m_ended = m_fileEnded && m_output.empty();
        return !m_output.empty();
    }
    const double ratio = double{CFskDemodulator::kSampleRate} / m_fileRate;
    // Room for one block and some to spare: from 44100 Hz, 185 + 64 = 249 samples. Input that soxr
    // does not take this time is not lost, since m_inputUsed moves on only by what it used.
    m_output.resize(static_cast<std::size_t>(static_cast<double>(kFramesPerRead) * ratio) + 64);
    // After the file's end, input null drains what the resampler holds.
    const bool drain = m_fileEnded && m_inputUsed == m_input.size();
    std::size_t used = 0, made = 0;
    if (m_soxr->soxr_process(m_resampler, drain ? nullptr : m_input.data() + m_inputUsed,
                             m_input.size() - m_inputUsed, &used, m_output.data(), m_output.size(),
                             &made) != nullptr) {
        m_ended = true;
        return false;
    }
    m_inputUsed += used;
    m_output.resize(made);
    // Nothing made is the end only while draining; before that the resampler is just waiting for
    // more input.
    if (made == 0 && drain) {
        m_ended = true;
        return false;
    }
    return true;
}

// Fills out across as many blocks as it takes, so a count below n means that the recording has
// ended; later calls return 0.
std::size_t CRecording::Read(std::int16_t* out, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        if (m_outputUsed == m_output.size() && !Refill()) {
            if (m_ended) {
                break;
            }
            continue;
        }
        const std::size_t take = std::min(n - done, m_output.size() - m_outputUsed);
        for (std::size_t i = 0; i < take; ++i) {
            out[done + i] = ToSample(m_output[m_outputUsed + i]);
        }
        m_outputUsed += take;
        done += take;
    }
    return done;
}

// Takes samples on the ±32767 scale and returns an empty string on success, otherwise the reason
// as text.
std::string WriteRecording(const std::string& path, const std::vector<float>& samples8k, int rate) {
    const CSndfileLibrary sndfile;
    if (!sndfile.Usable()) {
        return SoundLibraryProblem(sndfile).text;
    }
    std::vector<float> out(samples8k.size());
    // libsndfile takes floats at a full scale of ±1.
    std::transform(samples8k.begin(), samples8k.end(), out.begin(),
                   [](float x) { return x / 32767.0F; });
    // With no samples there is nothing to resample, and the result is a WAV file without sound.
    if (rate != CFskDemodulator::kSampleRate && !out.empty()) {
        const CSoxrLibrary soxr;
        if (!soxr.Usable()) {
            return SoundLibraryProblem(soxr).text;
        }
        const double ratio = static_cast<double>(rate) / CFskDemodulator::kSampleRate;
        // One second to 44100 Hz: 8000 × 5.5125 + 64 = 44164 places, cut down below to the number
        // made.
        std::vector<float> resampled(
            static_cast<std::size_t>(static_cast<double>(out.size()) * ratio) + 64);
        const soxr_io_spec_t io = FloatMono(soxr);
        const soxr_quality_spec_t quality = soxr.soxr_quality_spec(SOXR_HQ, 0);
        std::size_t made = 0;
        if (const soxr_error_t error = soxr.soxr_oneshot(
                CFskDemodulator::kSampleRate, rate, 1, out.data(), out.size(), nullptr,
                resampled.data(), resampled.size(), &made, &io, &quality, nullptr);
            error != nullptr) {
            return std::string("cannot resample: ") + error;
        }
        resampled.resize(made);
        out = std::move(resampled);
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sndfile.sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        return "cannot write " + path + ": " + sndfile.sf_strerror(nullptr);
    }
    // Noise can push samples past full scale; clipping holds them at the limit, where the
    // conversion to 16 bits could otherwise wrap them round.
    sndfile.sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const auto written =
        sndfile.sf_writef_float(file, out.data(), static_cast<sf_count_t>(out.size()));
    // Closed before the count is tested, so the file is closed on failure too. The result counts
    // because closing can still have data to write.
    const int closed = sndfile.sf_close(file);
    if (written != static_cast<sf_count_t>(out.size()) || closed != 0) {
        return "cannot write " + path;
    }
    return {};
}
