/*
 * Helpers for the processor tests: seeded noise to feed in, a double-precision equaliser to
 * compare against, a driver that runs a signal through the processor in blocks of chosen sizes,
 * and a decibel-to-gain conversion. Signals are indexed by channel, then sample. runBlocks
 * processes a copy in place, so the input survives and callers can change the processor between
 * blocks.
 */
#pragma once

#include "ProcessorTestProbe.h"

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace audio_test
{
using Signal = std::vector<std::vector<float>>; // [channel][sample]

inline Signal noise (int channels, int samples, unsigned seed, float amplitude = 0.5f)
{
    // A fixed seed gives the same samples on every run, so a failing case reproduces.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    Signal s ((size_t) channels, std::vector<float> ((size_t) samples));
    for (auto& channel : s)
        for (auto& x : channel)
            x = dist (rng);
    return s;
}

/** The fourteen peaking sections computed in double from the cookbook
    formulas, direct form I, with no rounding between sections: an
    independent account of what the processor's banks should do. */
class ReferenceCascade
{
public:
    ReferenceCascade (double rate, const std::array<float, 14>& gainsDb)
    {
        static constexpr double centres[14] = {31.5,  50.0,   80.0,   125.0,  200.0,  315.0,  500.0,
                                               800.0, 1250.0, 2000.0, 3150.0, 5000.0, 8000.0, 12500.0};
        for (size_t k = 0; k < 14; ++k)
        {
            // A is the square root of the linear gain: 6 dB gives 10^(6/40) ≈ 1.41.
            const double A = std::pow (10.0, gainsDb[k] / 40.0);
            // Centres are capped at 0.45 of the rate, so at 22050 Hz the 12500 Hz band moves to
            // 9922.5 Hz and stays below Nyquist.
            const double w = 2.0 * 3.14159265358979323846 * std::min (centres[k], 0.45 * rate) / rate;
            // sin(w)/2.7 is the cookbook sin(w)/(2Q) with Q = 1.35, the same for every band.
            const double alpha = std::sin (w) / 2.7;
            // Every coefficient is divided by a0, so process needs no division. a[0] and a[1] hold
            // the normalised a1 and a2.
            const double a0 = 1.0 + alpha / A;
            auto& s = sections[k];
            s.b[0] = (1.0 + alpha * A) / a0;
            s.b[1] = -2.0 * std::cos (w) / a0;
            s.b[2] = (1.0 - alpha * A) / a0;
            s.a[0] = -2.0 * std::cos (w) / a0;
            s.a[1] = (1.0 - alpha / A) / a0;
        }
    }

    double process (double x)
    {
        // Each section's output feeds the next, and each section keeps its own past samples. Feed
        // one channel's samples in order.
        for (auto& s : sections)
        {
            const double y = s.b[0] * x + s.b[1] * s.x1 + s.b[2] * s.x2 - s.a[0] * s.y1 - s.a[1] * s.y2;
            s.x2 = s.x1;
            s.x1 = x;
            s.y2 = s.y1;
            s.y1 = y;
            x = y;
        }
        return x;
    }

private:
    struct Section
    {
        double b[3]{}, a[2]{};
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    std::array<Section, 14> sections;
};

/** Runs `input` through the processor in blocks of the given sizes and
    returns the output; `between` runs before each block with its index. */
template <typename Between>
Signal runBlocks (KavorinAudioProcessor& p, const Signal& input, const std::vector<int>& blocks, Between&& between)
{
    // The block sizes must add up to no more than the signal length, because each buffer points
    // start samples into these vectors.
    Signal out = input;
    const int channels = (int) input.size();
    juce::MidiBuffer midi;
    int start = 0;
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        between ((int) b);
        std::vector<float*> pointers;
        for (auto& channel : out)
            pointers.push_back (channel.data() + start);
        // The buffer wraps the pointers and owns no data, so processBlock writes straight into
        // out.
        juce::AudioBuffer<float> buffer (pointers.data(), channels, blocks[b]);
        p.processBlock (buffer, midi);
        start += blocks[b];
    }
    return out;
}

inline Signal runBlocks (KavorinAudioProcessor& p, const Signal& input, const std::vector<int>& blocks)
{
    return runBlocks (p, input, blocks, [] (int) {});
}

inline float trimFor (float attenuationDb)
{
    // 20 dB gives 0.1. Any attenuation of 100 dB or more gives exactly zero.
    return attenuationDb < 100.0f ? (float) std::pow (10.0, -attenuationDb / 20.0) : 0.0f;
}
} // namespace audio_test
