// Sound in a build without its libraries: every recording fails to open and to be written, and
// every live source to be captured, with the same one-line reason, so that decode-audio, a
// sound device as a line and simulate --wav say so and end. The demodulator is the layer's own
// code and is built as it is; the line signal is never asked for samples here.
#include "audio/CFskLineSignal.h"
#include "audio/CPulseCapture.h"
#include "audio/CRecording.h"

#include <cerrno>

namespace {

constexpr const char* kNotAvailable =
    "sound is not available in this build (built without spandsp, libsndfile, libsoxr and "
    "libpulse)";

void Refuse(CSoundProblem& problem) {
    problem.error = ENOSYS;
    problem.text = kNotAvailable;
}

} // namespace

std::unique_ptr<CRecording> CRecording::Open(const std::string&, CProblem& problem) {
    Refuse(problem);
    return nullptr;
}

CRecording::~CRecording() = default;

std::size_t CRecording::Read(std::int16_t*, std::size_t) {
    return 0;
}

std::string WriteRecording(const std::string&, const std::vector<float>&, int) {
    return kNotAvailable;
}

std::unique_ptr<CPulseCapture> CPulseCapture::Open(const std::string&, CProblem& problem) {
    Refuse(problem);
    return nullptr;
}

CPulseCapture::~CPulseCapture() = default;

CPulseCapture::ETake CPulseCapture::Take(std::int16_t*, std::size_t, const std::function<bool()>&) {
    return ETake::Lost;
}

void CPulseCapture::Wake() {}

bool PulseSourceExists(const std::string&) {
    return false;
}

CFskLineSignal::CFskLineSignal(EFskStandard standard, double levelDbm0)
    : m_standard(standard), m_levelDbm0(levelDbm0) {}

void CFskLineSignal::SetDeviation(double toneFraction, double bitRateFraction) {
    m_toneFraction = toneFraction;
    m_bitRateFraction = bitRateFraction;
}

void CFskLineSignal::Characters(const std::vector<std::uint8_t>&) {}

void CFskLineSignal::MarkBits(std::size_t) {}

void CFskLineSignal::Quiet(double) {}

double CFskLineSignal::Seconds() const {
    return 0;
}

std::vector<float> CFskLineSignal::Samples(std::optional<double>, std::uint32_t) const {
    return {};
}
