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

} // namespace ostrelo::kv
