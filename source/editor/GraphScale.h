#pragma once

#include "dsp/CorrectionPreview.h"

#include <algorithm>
#include <cmath>

/** Symmetric level range R of the correction graph, in dB: an even number from
    12 to 24 that covers the peak, the dip and both response curves. Free of any
    drawing code so that everything that draws the graph (the window, the tool's
    plot, the web tool) picks the same scale. */
inline float graphDecibelRange (const ostrelo::kv::CorrectionPreview& p) noexcept
{
    // Folding from 12 sets the floor of the scale and, with the running value
    // as the first argument, leaves any NaN level out of the comparison.
    float largest = 12.0f;
    largest = std::max (largest, std::abs (p.peakDb));
    largest = std::max (largest, std::abs (p.dipDb));
    // A curve that is not drawn (no measurement) does not widen the scale.
    if (p.isSourceMeasured)
        for (auto v : p.sourceResponseDb)
            largest = std::max (largest, std::abs (v));
    if (p.isDestinationMeasured)
        for (auto v : p.targetResponseDb)
            largest = std::max (largest, std::abs (v));

    const float range = 2.0f * std::ceil (largest / 2.0f);
    return std::clamp (range, 12.0f, 24.0f);
}
