#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrelo::kv
{

/** A frequency-response measurement read from text, or why it was refused. */
struct MeasurementText
{
    std::vector<double> frequencyHz;
    std::vector<double> levelDb;
    std::string error; ///< one line for the user; empty when the text was accepted

    bool ok() const noexcept { return error.empty(); }
};

/** Limits a measurement file must keep. */
inline constexpr std::size_t kMaxMeasurementFileBytes = 2 * 1024 * 1024;
inline constexpr std::size_t kMinMeasurementPoints = 64;
inline constexpr double kMeasurementLowestNeededHz = 20.0;
inline constexpr double kMeasurementHighestNeededHz = 10000.0;
inline constexpr double kMaxMeasurementLevelDb = 60.0; ///< from 20 Hz to 10 kHz
inline constexpr double kMaxOutOfBandLevelDb = 1000.0; ///< below 20 Hz and above 10 kHz

/** Reads a measurement as measurement tools and the public dataset write it:
    lines of a frequency (Hz) and a level (dB) separated by a comma, tabs or
    blanks. A first line of column names is allowed; it chooses the columns
    named "frequency" and "raw" where it has them (as the dataset's files do),
    otherwise the first two. Blank lines and lines starting with '#' or '*' are
    comments; further columns are ignored. Refused, with a line saying why: more
    than 2 MB, bytes that are not UTF-8 text, a line that is not numbers, values
    that are not finite numbers, frequencies that are not positive or do not
    increase, levels beyond +/-60 dB between 20 Hz and 10 kHz (beyond +/-1000 dB
    elsewhere, where real responses roll off steeply), fewer than 64 points, or
    a range that does not reach from 20 Hz to 10 kHz. */
MeasurementText readMeasurementText (std::string_view bytes);

} // namespace ostrelo::kv
