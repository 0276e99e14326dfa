// Sound in a build without its libraries: every recording fails to open and to be written with
// the same one-line reason, so that decode-audio, a sound device as a line and simulate --wav
// say so and end; the demodulator and the line signal are never reached with samples.
#include "audio/CFskDemodulator.h"
#include "audio/CFskLineSignal.h"
#include "audio/CRecording.h"

#include <cerrno>

namespace {

constexpr const char* kNotAvailable =
    "sound is not available in this build (built without spandsp, libsndfile and "
    "libsamplerate)";

} // namespace

std::unique_ptr<CRecording> CRecording::Open(const std::string&, CProblem& problem) {
    problem.error = ENOSYS;
    problem.text = kNotAvailable;
    return nullptr;
}

CRecording::~CRecording() = default;

std::size_t CRecording::Read(std::int16_t*, std::size_t) {
    return 0;
}

std::string WriteRecording(const std::string&, const std::vector<float>&, int) {
    return kNotAvailable;
}

// The filters are made as the demodulator makes them; no sample ever reaches them here.
CFskDemodulator::CFskDemodulator(EFskStandard)
    : m_bandLow(CBiquad::HighPass(1000, kSampleRate)),
      m_bandHigh(CBiquad::LowPass(2500, kSampleRate)),
      m_lineHigh(CBiquad::HighPass(150, kSampleRate)) {}

CFskDemodulator::~CFskDemodulator() = default;

void CFskDemodulator::Process(const std::int16_t*, std::size_t, std::vector<CFskByte>&) {}

CFskLineSignal::CFskLineSignal(EFskStandard standard, double levelDbm0)
    : m_standard(standard), m_levelDbm0(levelDbm0) {}

void CFskLineSignal::Characters(const std::vector<std::uint8_t>&) {}

void CFskLineSignal::MarkBits(std::size_t) {}

void CFskLineSignal::Quiet(double) {}

double CFskLineSignal::Seconds() const {
    return 0;
}

std::vector<float> CFskLineSignal::Samples(std::optional<double>, std::uint32_t) const {
    return {};
}
