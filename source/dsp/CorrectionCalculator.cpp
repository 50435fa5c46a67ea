#include "CorrectionCalculator.h"

#include "Biquad.h"
#include "FilterFrequencies.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace ostrelo::kv
{

namespace
{
constexpr int firstLevelBand = 3; // 125 Hz
constexpr int lastLevelBand = 11; // 5000 Hz

struct Mode
{
    double strength;
    double upperDb;
    double lowerDb;
};

// Fit-dependent destinations (in-ear, earbud) are heard less predictably,
// so they get a gentler, tighter correction.
constexpr Mode normalMode{1.0, 5.0, -7.0};
constexpr Mode listeningReferenceMode{0.72, 4.0, -5.5};

constexpr double magnitudeFloorSquared = 1e-24; // |H| floor of 1e-12, squared

// Outside this range the product of the band magnitudes could under- or
// overflow, so those points fall back to summing per-band decibels.
constexpr double safeProductMin = 1e-280;
constexpr double safeProductMax = 1e280;

double roundGainDb (double g) noexcept
{
    return std::floor (g * 100.0 + 0.5) / 100.0;
}

/** |H(e^jw)|^2 of a biquad as a ratio of two quadratics in phi = sin^2(w/2).
    Unlike the polynomial in cos(w), this keeps its precision at low
    frequencies, where the sections' coefficient sums become tiny. */
struct MagnitudeSquared
{
    double n0, n1, n2, d0, d1, d2;

    static MagnitudeSquared of (const PeakCoefficients& c) noexcept
    {
        const double sb = c.b0 + c.b1 + c.b2;
        const double sa = 1.0 + c.a1 + c.a2;
        return {sb * sb,
                -4.0 * (c.b0 * c.b1 + 4.0 * c.b0 * c.b2 + c.b1 * c.b2),
                16.0 * c.b0 * c.b2,
                sa * sa,
                -4.0 * (c.a1 + 4.0 * c.a2 + c.a1 * c.a2),
                16.0 * c.a2};
    }

    double at (double phi) const noexcept
    {
        const double num = n0 + phi * (n1 + phi * n2);
        const double den = d0 + phi * (d1 + phi * d2);
        return std::max (num / den, magnitudeFloorSquared);
    }
};
} // namespace

double bandWeight (double f) noexcept
{
    if (f <= 25.0)
        return 0.45;
    if (f < 50.0)
        return 0.45 + 0.45 * (f - 25.0) / 25.0;
    if (f <= 6000.0)
        return 1.0;
    if (f < 10000.0)
        return 1.0 - 0.35 * (f - 6000.0) / 4000.0;
    if (f < 16000.0)
        return 0.65 - 0.43 * (f - 10000.0) / 6000.0;
    return 0.15;
}

float safetyAttenuationDb (const std::array<float, 14>& bandGainsDb) noexcept
{
    // The trim follows the largest band boost, with 1 dB headroom for the
    // overlap of neighbouring bands; the first band wins ties.
    size_t loudest = 0;
    for (size_t k = 1; k < bandGainsDb.size(); ++k)
        if (bandGainsDb[k] > bandGainsDb[loudest])
            loudest = k;

    const double a = std::max ((double) bandGainsDb[loudest] + 1.0, 0.5);
    return (float) (std::floor (a * 10.0 + 0.5) / 10.0);
}

CorrectionGains computeCorrectionGains (const HeadphoneProfile& source, const HeadphoneProfile* destination) noexcept
{
    CorrectionGains result;
    result.isFlat = destination == nullptr;

    if (destination != nullptr)
    {
        result.isListeningReference = destination->formFactor != 0 || destination->listeningReference;
        result.isConsumerCheck = destination->consumerCheck;
    }

    result.isSourceImported = source.imported;
    result.isDestinationImported = destination != nullptr && destination->imported;
    result.isSourceMeasured = source.measured;
    result.isDestinationMeasured = destination == nullptr || destination->measured;
    if (!result.isSourceMeasured || !result.isDestinationMeasured)
    {
        // An unmeasured record's neutral levels are placeholders, not a response:
        // correcting against them would pass a guess off as a measurement.
        result.safetyAttenuationDb = safetyAttenuationDb (result.bandGainsDb);
        return result;
    }

    std::array<double, 14> diff{};
    for (size_t k = 0; k < diff.size(); ++k)
        diff[k] = (destination != nullptr ? destination->bandLevelsDb[k] : 0.0) - source.bandLevelsDb[k];

    // Level-match over the middle bands so the correction changes tonality, not loudness.
    double sum = 0.0;
    for (int k = firstLevelBand; k <= lastLevelBand; ++k)
        sum += diff[(size_t) k];
    const double level = sum / (double) (lastLevelBand - firstLevelBand + 1);
    result.levelDb = level;

    const Mode mode = result.isListeningReference ? listeningReferenceMode : normalMode;

    for (size_t k = 0; k < diff.size(); ++k)
    {
        double g = (diff[k] - level) * mode.strength * bandWeight (filterFrequencies[k]);
        if (g < mode.lowerDb)
            g = mode.lowerDb;
        else
            g = std::min (g, mode.upperDb);
        result.bandGainsDb[k] = (float) roundGainDb (g);
    }

    result.safetyAttenuationDb = safetyAttenuationDb (result.bandGainsDb);
    return result;
}

double previewSampleRate (double sampleRate) noexcept
{
    // Written so that NaN also falls to the minimum.
    return sampleRate >= kMinPreviewSampleRate ? sampleRate : kMinPreviewSampleRate;
}

void predictCascadeResponseDb (const std::array<float, 14>& bandGainsDb, double sampleRate,
                               std::array<float, kNumPreviewPoints>& responseDb) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    constexpr size_t numBands = filterFrequencies.size();
    constexpr size_t numPoints = (size_t) kNumPreviewPoints;

    std::array<MagnitudeSquared, numBands> sections;
    for (size_t k = 0; k < numBands; ++k)
        sections[k] =
            MagnitudeSquared::of (designPeak (sampleRate, filterFrequencies[k], kBandQ, (double) bandGainsDb[k]));

    const double highestFrequency = 0.49 * sampleRate;
    std::array<double, numPoints> phi;
    for (size_t i = 0; i < numPoints; ++i)
    {
        const double f = std::min (highestFrequency, kPreviewFrequenciesHz[i]);
        const double s = std::sin (pi * f / sampleRate);
        phi[i] = s * s;
    }

    // Multiply the squared magnitudes and take one logarithm per point
    // instead of fourteen. Band-outer order keeps the inner loop vectorisable.
    std::array<double, numPoints> product;
    product.fill (1.0);
    for (const auto& section : sections)
        for (size_t i = 0; i < numPoints; ++i)
            product[i] *= section.at (phi[i]);

    for (size_t i = 0; i < numPoints; ++i)
    {
        const double p = product[i];
        if (p >= safeProductMin && p <= safeProductMax)
        {
            responseDb[i] = (float) (10.0 * std::log10 (p));
        }
        else
        {
            double sumDb = 0.0;
            for (const auto& section : sections)
                sumDb += 10.0 * std::log10 (section.at (phi[i]));
            responseDb[i] = (float) sumDb;
        }
    }
}

void findExtremesDb (const std::array<float, kNumPreviewPoints>& responseDb, float& peakDb, float& dipDb) noexcept
{
    float highest = -100.0f;
    float lowest = 100.0f;
    for (const float v : responseDb)
    {
        if (v > highest)
            highest = v;
        if (v < lowest)
            lowest = v;
    }

    peakDb = highest > 0.0f ? std::round (highest * 100.0f) / 100.0f : 0.0f;
    dipDb = lowest < 0.0f ? std::round (lowest * 100.0f) / 100.0f : 0.0f;
}

CorrectionPreview computeCorrection (const HeadphoneProfile& source, const HeadphoneProfile* destination,
                                     double sampleRate) noexcept
{
    CorrectionPreview preview;
    const CorrectionGains gains = computeCorrectionGains (source, destination);
    preview.bandGainsDb = gains.bandGainsDb;
    preview.safetyAttenuationDb = gains.safetyAttenuationDb;
    preview.isFlat = gains.isFlat;
    preview.isListeningReference = gains.isListeningReference;
    preview.isConsumerCheck = gains.isConsumerCheck;
    preview.isSourceMeasured = gains.isSourceMeasured;
    preview.isDestinationMeasured = gains.isDestinationMeasured;
    preview.isSourceImported = gains.isSourceImported;
    preview.isDestinationImported = gains.isDestinationImported;

    for (size_t i = 0; i < preview.sourceResponseDb.size(); ++i)
    {
        preview.sourceResponseDb[i] = (float) source.responseDb[i];
        preview.targetResponseDb[i] = destination != nullptr ? (float) destination->responseDb[i] : 0.0f;
    }

    predictCascadeResponseDb (preview.bandGainsDb, previewSampleRate (sampleRate), preview.correctionDb);
    findExtremesDb (preview.correctionDb, preview.peakDb, preview.dipDb);
    return preview;
}

} // namespace ostrelo::kv
