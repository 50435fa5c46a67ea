/*
 * Turns a rate, centre, Q and dB gain into RBJ peaking coefficients divided by a0; setPeak copies
 * them into a section and leaves its filter state alone.
 */
#include "Biquad.h"

#include <algorithm>
#include <cmath>

namespace ostrelo::kv
{

PeakCoefficients designPeak (double sampleRate, double frequency, double q, double gainDb) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    const double A = std::pow (10.0, gainDb / 40.0);
    // At 44100 Hz the centre tops out at 19845 Hz.
    const double f = std::min (0.45 * sampleRate, frequency);
    const double w0 = 2.0 * pi * f / sampleRate;
    const double alpha = std::sin (w0) / (2.0 * q);
    const double cosW0 = std::cos (w0);
    // n is the unnormalised a0.
    const double n = 1.0 + alpha / A;

    PeakCoefficients c;
    c.b0 = (1.0 + alpha * A) / n;
    c.b1 = -2.0 * cosW0 / n;
    c.b2 = (1.0 - alpha * A) / n;
    // Peaking sections share -2cos(w0) in b1 and a1.
    c.a1 = c.b1;
    c.a2 = (1.0 - alpha / A) / n;
    return c;
}

void Biquad::setPeak (double sampleRate, double frequency, double q, double gainDb) noexcept
{
    const auto c = designPeak (sampleRate, frequency, q, gainDb);
    b0 = c.b0;
    b1 = c.b1;
    b2 = c.b2;
    a1 = c.a1;
    a2 = c.a2;
}

} // namespace ostrelo::kv
