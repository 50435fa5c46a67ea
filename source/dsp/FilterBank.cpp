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

unsigned FilterBank::finiteChannels() const noexcept
{
    // x * 0 is 0 for every finite x and NaN otherwise, so sums tell without
    // a branch per value; two sums per channel halve the chain of additions.
    double even[2] = {0.0, 0.0}, odd[2] = {0.0, 0.0};
    for (size_t k = 0; k < sections.size(); k += 2)
        for (size_t ch = 0; ch < 2; ++ch)
        {
            even[ch] += sections[k].z1[ch] * 0.0 + sections[k].z2[ch] * 0.0;
            odd[ch] += sections[k + 1].z1[ch] * 0.0 + sections[k + 1].z2[ch] * 0.0;
        }
    return (even[0] + odd[0] == 0.0 ? 1u : 0u) | (even[1] + odd[1] == 0.0 ? 2u : 0u);
}

} // namespace ostrelo::kv
