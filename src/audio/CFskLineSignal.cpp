/*
 * Builds a test signal in two stages. Characters and MarkBits only queue bits in m_bits; EndBurst
 * then modulates the whole queue at once and appends it to m_samples, since a burst's gain can be
 * worked out only when all of it is known. Quiet, SetDeviation and Samples each end the burst
 * under way, so a burst is whatever was queued between two such calls. Samples renders a copy of
 * the object, so more pieces can still be added afterwards.
 */
#include "audio/CFskLineSignal.h"

#include "audio/CFskDemodulator.h"
#include "audio/CSoundProblem.h"
#include "audio/CSpandspLibrary.h"

#include <cmath>
#include <numeric>
#include <random>
#include <stdexcept>

#include <spandsp.h>

namespace {

constexpr int kBitRate = 1200;

struct CBitSource {
    // Borrowed from EndBurst, which clears the queue only after the modulator has been freed.
    const std::vector<std::uint8_t>* bits;
    std::size_t next = 0;

    static int Get(void* user) {
        auto* self = static_cast<CBitSource*>(user);
        // After the burst's last bit the carrier holds mark until it is cut.
        return self->next < self->bits->size() ? (*self->bits)[self->next++] : 1;
    }
};

// Mean square of a signal at this level on the ±32767 scale: 3.14 dBm0 gives 32767²/2, that of a
// full-scale sine, and -6.86 dBm0 a tenth of it.
double MeanSquareOf(double dbm0) {
    return 32767.0 * 32767.0 / 2 * std::pow(10.0, (dbm0 - 3.14) / 10);
}

} // namespace

CFskLineSignal::CFskLineSignal(EFskStandard standard, double levelDbm0)
    : m_spandsp(std::make_shared<const CSpandspLibrary>()), m_standard(standard),
      m_levelDbm0(levelDbm0) {
    if (!m_spandsp->Usable()) {
        throw std::runtime_error(SoundLibraryProblem(*m_spandsp).text);
    }
}

void CFskLineSignal::SetDeviation(double toneFraction, double bitRateFraction) {
    // Bits already queued belong to the old figures, so they are rendered before these change.
    EndBurst();
    m_toneFraction = toneFraction;
    m_bitRateFraction = bitRateFraction;
}

void CFskLineSignal::Characters(const std::vector<std::uint8_t>& bytes) {
    for (const std::uint8_t b : bytes) {
        m_bits.push_back(0);
        // Lowest bit first: 0x41 goes out as start 0, then 1 0 0 0 0 0 1 0, then stop 1.
        for (int i = 0; i < 8; ++i) {
            m_bits.push_back(static_cast<std::uint8_t>((b >> i) & 1));
        }
        m_bits.push_back(1);
    }
}

void CFskLineSignal::MarkBits(std::size_t bits) {
    m_bits.insert(m_bits.end(), bits, 1);
}

void CFskLineSignal::EndBurst() {
    if (m_bits.empty()) {
        return;
    }
    CBitSource source{&m_bits};
    const CSpandspLibrary& spandsp = *m_spandsp;
    fsk_spec_t tones =
        spandsp.preset_fsk_specs[m_standard == EFskStandard::Bell202 ? FSK_BELL202 : FSK_V23CH1];
    tones.freq_zero = static_cast<int>(std::lround(tones.freq_zero * (1 + m_toneFraction)));
    tones.freq_one = static_cast<int>(std::lround(tones.freq_one * (1 + m_toneFraction)));
    const double bitRate = kBitRate * (1 + m_bitRateFraction);
    // spandsp counts the rate in hundredths of a bit per second: 1200 becomes 120000.
    tones.baud_rate = static_cast<int>(std::lround(bitRate * 100));
    fsk_tx_state_t* tx = spandsp.fsk_tx_init(nullptr, &tones, &CBitSource::Get, &source);
    // A provisional level: the gain below comes from the power measured in the burst, so this
    // figure does not show in the result.
    spandsp.fsk_tx_power(tx, -10.0F);
    // Whole bits only: the burst ends with its last bit.
    const auto count = static_cast<std::size_t>(
        std::ceil(static_cast<double>(m_bits.size()) * CFskDemodulator::kSampleRate / bitRate));
    std::vector<std::int16_t> pcm(count);
    spandsp.fsk_tx(tx, pcm.data(), static_cast<int>(count));
    spandsp.fsk_tx_free(tx);
    const double power =
        std::accumulate(pcm.begin(), pcm.end(), 0.0,
                        [](double sum, std::int16_t x) {
                            return sum + static_cast<double>(x) * static_cast<double>(x);
                        }) /
        static_cast<double>(count);
    const auto gain = static_cast<float>(std::sqrt(MeanSquareOf(m_levelDbm0) / power));
    for (const std::int16_t x : pcm) {
        m_samples.push_back(static_cast<float>(x) * gain);
    }
    m_bits.clear();
}

void CFskLineSignal::Quiet(double ms) {
    EndBurst();
    m_samples.insert(
        m_samples.end(),
        static_cast<std::size_t>(std::lround(ms * CFskDemodulator::kSampleRate / 1000)), 0.0F);
}

double CFskLineSignal::Seconds() const {
    // Bits still queued count too: ten of them at 1200 bit/s add 8.33 ms. Rendering rounds a burst
    // up to a whole sample, so the figure may then grow by less than 0.125 ms.
    const double burst = static_cast<double>(m_bits.size()) / (kBitRate * (1 + m_bitRateFraction));
    return static_cast<double>(m_samples.size()) / CFskDemodulator::kSampleRate + burst;
}

std::vector<float> CFskLineSignal::Samples(std::optional<double> snrDb, std::uint32_t seed) const {
    CFskLineSignal whole = *this;
    whole.EndBurst();
    std::vector<float> out = std::move(whole.m_samples);
    if (snrDb) {
        const double inBand = MeanSquareOf(m_levelDbm0) / std::pow(10.0, *snrDb / 10);
        const double sigma = std::sqrt(inBand * 4000.0 / 3100.0);
        // The caller's seed fixes the noise, so the same pieces and seed give the same recording
        // again.
        std::mt19937 rng(seed);
        std::normal_distribution<double> noise(0.0, sigma);
        for (float& x : out) {
            x += static_cast<float>(noise(rng));
        }
    }
    return out;
}
