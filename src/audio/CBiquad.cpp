/*
 * Turns a corner frequency and a sample rate into the five coefficients Step runs on; both designs
 * share one denominator and differ only in the numerator.
 */
#include "audio/CBiquad.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kButterworthQ = std::numbers::sqrt2 / 2;

} // namespace

// Dividing by a0, which must not be 0, lets Step do without it.
CBiquad::CBiquad(double b0, double b1, double b2, double a0, double a1, double a2)
    : m_b0(static_cast<float>(b0 / a0)), m_b1(static_cast<float>(b1 / a0)),
      m_b2(static_cast<float>(b2 / a0)), m_a1(static_cast<float>(a1 / a0)),
      m_a2(static_cast<float>(a2 / a0)) {}

CBiquad CBiquad::LowPass(double cornerHz, double sampleRate) {
    const double w = 2 * std::numbers::pi * cornerHz / sampleRate;
    const double alpha = std::sin(w) / (2 * kButterworthQ);
    const double c = std::cos(w);
    // Numerator and denominator both sum to 2 - 2c, so the gain at 0 Hz is 1.
    return CBiquad((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

CBiquad CBiquad::HighPass(double cornerHz, double sampleRate) {
    const double w = 2 * std::numbers::pi * cornerHz / sampleRate;
    const double alpha = std::sin(w) / (2 * kButterworthQ);
    const double c = std::cos(w);
    // The numerator sums to 0, which removes a constant offset.
    return CBiquad((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}
