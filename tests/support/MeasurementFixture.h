#pragma once

// A made-up measurement file, written by the tests that import one: no
// published data is copied into the project for them.
#include <cmath>
#include <cstdio>
#include <string>

namespace measurementfixture
{
/** An over-ear response as a measurement tool exports it: a comment line, a
    header, then `points` log-spaced frequencies from 20 Hz to 20 kHz with a
    bass lift of `bassDb`, a dip near 3 kHz and a treble peak, about 0 dB at
    1 kHz. */
inline std::string text (int points = 240, double bassDb = 6.0)
{
    std::string out = "* made-up measurement for the tests\nfrequency,raw\n";
    for (int i = 0; i < points; ++i)
    {
        const double f = 20.0 * std::pow (1000.0, (double) i / (points - 1));
        const double octave = std::log2 (f / 1000.0);
        const double level = bassDb / (1.0 + std::pow (f / 120.0, 2.0)) -
                             3.0 * std::exp (-std::pow (octave - 1.6, 2.0) * 4.0) +
                             5.0 * std::exp (-std::pow (octave - 3.2, 2.0) * 6.0) - 0.4 * octave;
        char line[64];
        std::snprintf (line, sizeof (line), "%.2f,%.2f\n", f, level);
        out += line;
    }
    return out;
}
} // namespace measurementfixture
