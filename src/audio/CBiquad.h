// A second-order IIR section (direct form I) with the Butterworth low- and high-pass designs of
// the bilinear transform, for the band filters in front of the FSK receiver.
#pragma once

class CBiquad {
public:
    static CBiquad LowPass(double cornerHz, double sampleRate);
    static CBiquad HighPass(double cornerHz, double sampleRate);

    float Step(float x) {
        const float y = m_b0 * x + m_b1 * m_x1 + m_b2 * m_x2 - m_a1 * m_y1 - m_a2 * m_y2;
        m_x2 = m_x1;
        m_x1 = x;
        m_y2 = m_y1;
        m_y1 = y;
        return y;
    }

private:
    CBiquad(double b0, double b1, double b2, double a0, double a1, double a2);

    float m_b0, m_b1, m_b2, m_a1, m_a2;
    float m_x1 = 0, m_x2 = 0, m_y1 = 0, m_y2 = 0;
};
