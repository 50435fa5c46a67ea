#pragma once

#include "HeadphoneProfile.h"
#include "NeutralReference.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ostrelo::kv
{

/** Lowest and highest level a prepared curve may hold (dB). Open earbuds fall
    far below the floor in the deep bass, where they have no seal. */
inline constexpr double kPreparedCurveMinDb = -11.73;
inline constexpr double kPreparedCurveMaxDb = 27.7;

/** A measurement turned into catalogue levels: the 121-point curve (0.01 dB
    steps, within the range above) and the fourteen band levels (0.0001 dB). */
struct PreparedCurve
{
    std::array<double, kNumResponsePoints> responseDb{};
    std::array<double, kNumBands> bandLevelsDb{};
};

/** The preparation the catalogue's own records went through, step by step:
    the measurement is taken relative to the neutral reference of its form,
    smoothed (1/12 octave, blended into 2 octaves above about 7 kHz), resampled
    onto the 121 response frequencies, rounded to 0.01 dB and kept within the
    catalogue's range; the band levels follow from that curve. `levelDb` holds
    the measurement on the dataset grid (kDatasetFrequenciesHz). */
PreparedCurve prepareDatasetMeasurement (const std::array<double, kNumDatasetPoints>& levelDb, std::uint8_t formFactor);

/** The same for a measurement on any grid: it is first interpolated onto the
    dataset grid (a natural cubic spline in log frequency, which passes through
    every measured point), holding its first and last level beyond its ends. Frequencies must be positive and increasing, and the two
    vectors of equal length with at least two points (see MeasurementText for
    the checks a file gets). */
PreparedCurve prepareMeasurement (const std::vector<double>& frequencyHz, const std::vector<double>& levelDb,
                                  std::uint8_t formFactor);

/** The measurement on the dataset grid, as prepareMeasurement first makes it. */
std::array<double, kNumDatasetPoints> onDatasetGrid (const std::vector<double>& frequencyHz,
                                                     const std::vector<double>& levelDb);

/** Band levels of a response curve: each band's level interpolated linearly in
    log frequency between its two neighbouring response frequencies, to 0.0001 dB. */
std::array<double, kNumBands> bandLevelsOfCurve (const std::array<double, kNumResponsePoints>& responseDb) noexcept;

/** x rounded to the given decimals as the catalogue's generator rounds: the
    decimal nearest to the exact binary value, ties to even; never -0. */
double roundToDecimals (double x, int decimals) noexcept;

} // namespace ostrelo::kv
