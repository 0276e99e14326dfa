// A recording read as the FSK receiver wants it: the first channel, resampled to 8 kHz,
// 16-bit. libsndfile reads the file (WAV, AIFF, FLAC, A-law, µ-law, float...), libsoxr
// changes the rate.
#pragma once

#include "audio/CSoundProblem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sf_private_tag;
struct soxr;
class CSndfileLibrary;
class CSoxrLibrary;

class CRecording {
public:
    // Why a recording does not open: ENOENT, EACCES, EISDIR...; 0 when the file is there but
    // holds no sound libsndfile knows.
    using CProblem = CSoundProblem;

    // The recording at path, or null with problem set.
    static std::unique_ptr<CRecording> Open(const std::string& path, CProblem& problem);
    ~CRecording();
    CRecording(const CRecording&) = delete;
    CRecording& operator=(const CRecording&) = delete;

    int FileRate() const { return m_fileRate; }

    // Up to n samples at 8 kHz; fewer only at the end of the recording (0 after it).
    std::size_t Read(std::int16_t* out, std::size_t n);

private:
    CRecording(std::shared_ptr<const CSndfileLibrary> sndfile, sf_private_tag* file, int channels,
               int rate);
    bool Refill();

    // Shared: the stand-in build never has them.
    std::shared_ptr<const CSndfileLibrary> m_sndfile;
    std::shared_ptr<const CSoxrLibrary> m_soxr; // when the file is resampled
    sf_private_tag* m_file;
    soxr* m_resampler = nullptr;
    int m_channels;
    int m_fileRate;
    bool m_fileEnded = false;
    bool m_ended = false;
    std::vector<float> m_frames; // interleaved, as read
    std::vector<float> m_input;  // the first channel, not yet resampled
    std::size_t m_inputUsed = 0;
    std::vector<float> m_output; // 8 kHz, not yet handed out
    std::size_t m_outputUsed = 0;
};

// Writes mono samples (full scale ±32767) at the given rate as a 16-bit PCM WAV file, resampled
// from 8 kHz when the rate differs. Returns "" or why it failed.
std::string WriteRecording(const std::string& path, const std::vector<float>& samples8k, int rate);
