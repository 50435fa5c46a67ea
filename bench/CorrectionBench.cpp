/*
 * Times three ways of computing a correction between the same two fixed over-ear profiles: the
 * full preview at 48 kHz, the gains and safety attenuation alone, and reference::correction
 * computed point by point. Both profiles are built once at namespace scope, so each iteration
 * measures only the call, and results are reported in microseconds.
 */
#include "dsp/CorrectionCalculator.h"

#include "dsp/ReferenceCorrection.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace ostrelo::kv;

// Band levels of two real models: a typical correction with boosts and cuts.
HeadphoneProfile makeProfile (const std::array<double, 14>& levels, std::uint8_t formFactor)
{
    // The record is marked measured, and its responseDb starts zeroed and is filled below.
    HeadphoneProfile p{
        "bench-over-ear-00000000", "Bench", "Bench", "bench", "", 'A', formFactor, false, false, levels, {}, true};
    // A gentle ramp keeps the curve from being flat: point 0 is 0.00 dB and point 120 is 1.20 dB.
    for (size_t i = 0; i < p.responseDb.size(); ++i)
        p.responseDb[i] = 0.01 * (double) i;
    return p;
}

const HeadphoneProfile source = makeProfile (
    {-6.44, -5.455, -2.98, -0.167, 1.149, 0.231, -0.54, -0.597, 0.609, -0.833, 1.022, -0.097, -3.231, -1.005}, 0);
const HeadphoneProfile destination =
    makeProfile ({-0.699, 1.489, 1.18, 1.829, -0.042, 0.729, 0.593, 0.165, 0.545, 1.529, 3.91, 5.262, 4.2, -0.656}, 0);

void fullPreview (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (computeCorrection (source, &destination, 48000.0));
}

void gainsAndAttenuation (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (computeCorrectionGains (source, &destination));
}

void directPerPointPreview (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (reference::correction (source, &destination, 48000.0));
}

BENCHMARK (fullPreview)->Unit (benchmark::kMicrosecond);
BENCHMARK (gainsAndAttenuation)->Unit (benchmark::kMicrosecond);
BENCHMARK (directPerPointPreview)->Unit (benchmark::kMicrosecond);
} // namespace
