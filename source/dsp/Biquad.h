#pragma once

#include <array>
#include <cstddef>

namespace ostrelo::kv
{

/** Coefficients of one peaking section (a0 normalised to 1). */
struct PeakCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

/** RBJ cookbook peaking equaliser. Centre frequencies above 45 % of the rate
    are pulled down to it so the design stays stable at low rates. */
PeakCoefficients designPeak (double sampleRate, double frequency, double q, double gainDb) noexcept;

/** One peaking section in transposed direct form II. State is kept in double
    per channel; samples enter and leave as float. */
struct Biquad
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    std::array<double, 2> z1{0.0, 0.0};
    std::array<double, 2> z2{0.0, 0.0};

    /** Designs the section; the filter state is left untouched. */
    void setPeak (double sampleRate, double frequency, double q, double gainDb) noexcept;

    float process (float input, int channel) noexcept
    {
        const double x = input;
        const double y = b0 * x + z1[(std::size_t) channel];
        z1[(std::size_t) channel] = b1 * x - a1 * y + z2[(std::size_t) channel];
        z2[(std::size_t) channel] = b2 * x - a2 * y;
        return (float) y;
    }
};

} // namespace ostrelo::kv
