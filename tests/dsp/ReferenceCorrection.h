#pragma once

// Direct, per-point evaluation of the correction preview: every section is
// designed and evaluated in complex arithmetic at every point. Slow on purpose;
// tests and benchmarks hold the optimised calculation against it.

#include "dsp/Biquad.h"
#include "dsp/CorrectionCalculator.h"
#include "dsp/FilterFrequencies.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace ostrelo::kv::reference
{

inline std::array<float, kNumPreviewPoints> cascadeResponseDb (const std::array<float, 14>& gainsDb, double rate)
{
    constexpr double pi = 3.14159265358979323846;
    std::array<float, kNumPreviewPoints> out{};

    for (int i = 0; i < kNumPreviewPoints; ++i)
    {
        const double f = std::min (0.49 * rate, 20.0 * std::pow (1000.0, i / 240.0));
        const double w = 2.0 * pi * f / rate;
        const std::complex<double> z (std::cos (w), -std::sin (w));
        const std::complex<double> z2 = z * z;

        double sumDb = 0.0;
        for (size_t k = 0; k < filterFrequencies.size(); ++k)
        {
            const auto c = designPeak (rate, filterFrequencies[k], kBandQ, (double) gainsDb[k]);
            const std::complex<double> h = (c.b0 + c.b1 * z + c.b2 * z2) / (1.0 + c.a1 * z + c.a2 * z2);
            sumDb += 20.0 * std::log10 (std::max (std::abs (h), 1e-12));
        }
        out[(size_t) i] = (float) sumDb;
    }
    return out;
}

/** The whole preview, with the gains taken from the shipped gains path and the
    curve and extremes computed directly. */
inline CorrectionPreview correction (const HeadphoneProfile& source, const HeadphoneProfile* destination, double rate)
{
    CorrectionPreview p;
    const auto g = computeCorrectionGains (source, destination);
    p.bandGainsDb = g.bandGainsDb;
    p.safetyAttenuationDb = g.safetyAttenuationDb;
    p.isFlat = g.isFlat;
    p.isListeningReference = g.isListeningReference;
    p.isConsumerCheck = g.isConsumerCheck;
    p.isSourceMeasured = g.isSourceMeasured;
    p.isDestinationMeasured = g.isDestinationMeasured;

    for (size_t i = 0; i < p.sourceResponseDb.size(); ++i)
    {
        p.sourceResponseDb[i] = (float) source.responseDb[i];
        p.targetResponseDb[i] = destination != nullptr ? (float) destination->responseDb[i] : 0.0f;
    }

    const double r = std::isnan (rate) ? 32000.0 : std::max (rate, 32000.0);
    p.correctionDb = cascadeResponseDb (p.bandGainsDb, r);

    float peak = -100.0f, dip = 100.0f;
    for (const float v : p.correctionDb)
    {
        peak = std::max (peak, v);
        dip = std::min (dip, v);
    }
    p.peakDb = peak > 0.0f ? std::round (peak * 100.0f) / 100.0f : 0.0f;
    p.dipDb = dip < 0.0f ? std::round (dip * 100.0f) / 100.0f : 0.0f;
    return p;
}

} // namespace ostrelo::kv::reference
