#include "FilterBank.h"

namespace ostrelo::kv
{

void FilterBank::configure (double sampleRate, const std::array<float, 14>& gainsDb) noexcept
{
    for (size_t k = 0; k < sections.size(); ++k)
        sections[k].setPeak (sampleRate, filterFrequencies[k], kBandQ, (double) gainsDb[k]);
    reset();
}

void FilterBank::reset() noexcept
{
    for (auto& s : sections)
    {
        s.z1 = {0.0, 0.0};
        s.z2 = {0.0, 0.0};
    }
}

void FilterBank::reset (int channel) noexcept
{
    for (auto& s : sections)
    {
        s.z1[(size_t) channel] = 0.0;
        s.z2[(size_t) channel] = 0.0;
    }
}

bool FilterBank::hasFiniteState (int channel) const noexcept
{
    // x * 0 is 0 for every finite x and NaN otherwise, so one sum tells
    // without a branch per value.
    double probe = 0.0;
    for (const auto& s : sections)
        probe += s.z1[(size_t) channel] * 0.0 + s.z2[(size_t) channel] * 0.0;
    return probe == 0.0;
}

} // namespace ostrelo::kv
