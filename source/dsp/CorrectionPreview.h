#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

namespace ostrelo::kv
{

/** Points of the predicted cascade response: 20 Hz to 20 kHz, 80 per decade. */
inline constexpr int kNumPreviewPoints = 241;

namespace detail
{
/** 10^(step/80) for step 0..79, summed as a long double series so the table
    can be built at compile time (std::pow is not constexpr). */
constexpr long double tenthDecadeStep (int step) noexcept
{
    constexpr long double ln10 = 2.302585092994045684017991454684364208L;
    const long double x = (long double) step * ln10 / 80.0L;
    long double term = 1.0L;
    long double sum = 1.0L;
    for (int n = 1; n < 40; ++n)
    {
        term *= x / (long double) n;
        sum += term;
    }
    return sum;
}

constexpr std::array<double, kNumPreviewPoints> makePreviewFrequencies() noexcept
{
    std::array<double, kNumPreviewPoints> f{};
    for (int i = 0; i < kNumPreviewPoints; ++i)
    {
        long double decade = 20.0L;
        for (int q = 0; q < i / 80; ++q)
            decade *= 10.0L;
        f[(std::size_t) i] = (double) (decade * tenthDecadeStep (i % 80));
    }
    return f;
}
} // namespace detail

/** Frequency of preview point i, 20 * 1000^(i/240) Hz. */
inline constexpr std::array<double, kNumPreviewPoints> kPreviewFrequenciesHz = detail::makePreviewFrequencies();

constexpr double previewFrequencyHz (int pointIndex) noexcept
{
    return kPreviewFrequenciesHz[(std::size_t) pointIndex];
}

/** Everything the audio path and the editor need to know about one correction.
    Copied between threads by value, so it must stay a plain aggregate. */
struct CorrectionPreview
{
    std::array<float, 14> bandGainsDb{};
    std::array<float, kNumPreviewPoints> correctionDb{};
    std::array<float, 121> sourceResponseDb{};
    std::array<float, 121> targetResponseDb{};
    float peakDb = 0.0f;
    float dipDb = 0.0f;
    float safetyAttenuationDb = 0.5f;
    bool isFlat = false;
    bool isListeningReference = false;
    bool isConsumerCheck = false;
    bool isSourceMeasured = true;       ///< false: the worn model has no measurement, so no correction is applied
    bool isDestinationMeasured = true;  ///< false: the destination model has no measurement (FLAT always has one)
    bool isSourceImported = false;      ///< the worn model comes from the user's own measurement file
    bool isDestinationImported = false; ///< the destination comes from the user's own measurement file
};

/** A pair with a side that has no measurement gets no correction at all. */
constexpr bool isCorrectionOff (const CorrectionPreview& p) noexcept
{
    return !p.isSourceMeasured || !p.isDestinationMeasured;
}

static_assert (std::is_trivially_copyable_v<CorrectionPreview>);

} // namespace ostrelo::kv
