#pragma once

#include <array>
#include <cstdint>

namespace ostrelo::kv
{

/** Points of the measurement dataset's common frequency grid. */
inline constexpr int kNumDatasetPoints = 695;

/** The dataset's grid: 20 * 1.01^n Hz for n = 0..694, as its files write it
    (two decimals: 20, 20.2, ..., 19955.54). Generated from the published targets. */
extern const std::array<double, kNumDatasetPoints> kDatasetFrequenciesHz;

/** Neutral reference of over-ear measurements on that grid (dB). */
extern const std::array<double, kNumDatasetPoints> kOverEarNeutralReferenceDb;

/** Neutral reference of in-ear and earbud measurements on that grid (dB). */
extern const std::array<double, kNumDatasetPoints> kInEarNeutralReferenceDb;

/** The reference a measurement of this form (0 over-ear, 1 in-ear, 2 earbud)
    is taken relative to; forms above 2 read as earbud. */
inline const std::array<double, kNumDatasetPoints>& neutralReferenceDb (std::uint8_t formFactor) noexcept
{
    return formFactor == 0 ? kOverEarNeutralReferenceDb : kInEarNeutralReferenceDb;
}

} // namespace ostrelo::kv
