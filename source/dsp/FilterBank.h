#pragma once

#include "Biquad.h"
#include "FilterFrequencies.h"

#include <array>

namespace ostrelo::kv
{

/** Fourteen peaking sections in band order, two channels. The signal is
    rounded to float between sections; each section computes in double. */
struct FilterBank
{
    std::array<Biquad, filterFrequencies.size()> sections{};

    /** Designs every band at Q 1.35 and clears all filter state. */
    void configure (double sampleRate, const std::array<float, 14>& gainsDb) noexcept;

    /** Clears the filter state, keeps the coefficients. */
    void reset() noexcept;

    /** Clears one channel's filter state, keeps the coefficients. */
    void reset (int channel) noexcept;

    /** Bit c is set when every state value of channel c is a finite number.
        A NaN or infinite sample leaves the state non-finite for good. */
    unsigned finiteChannels() const noexcept;

    float process (float input, int channel) noexcept
    {
        for (auto& s : sections)
            input = s.process (input, channel);
        return input;
    }
};

} // namespace ostrelo::kv
