#include "FilterBank.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define KAVORIN_FILTER_BANK_SSE2 1
#else
#define KAVORIN_FILTER_BANK_SSE2 0
#endif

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
    // a branch per value. Each section's two channels sit side by side, so
    // one 128-bit load takes both, the way the block cascade stored them just
    // before (a load across two of those stores would wait for both).
#if KAVORIN_FILTER_BANK_SSE2
    const __m128d zero = _mm_setzero_pd();
    __m128d even = zero, odd = zero;
    for (size_t k = 0; k < sections.size(); k += 2)
    {
        even = _mm_add_pd (even, _mm_add_pd (_mm_mul_pd (_mm_loadu_pd (sections[k].z1.data()), zero),
                                             _mm_mul_pd (_mm_loadu_pd (sections[k].z2.data()), zero)));
        odd = _mm_add_pd (odd, _mm_add_pd (_mm_mul_pd (_mm_loadu_pd (sections[k + 1].z1.data()), zero),
                                           _mm_mul_pd (_mm_loadu_pd (sections[k + 1].z2.data()), zero)));
    }
    return (unsigned) _mm_movemask_pd (_mm_cmpeq_pd (_mm_add_pd (even, odd), zero));
#else
    double even[2] = {0.0, 0.0}, odd[2] = {0.0, 0.0};
    for (size_t k = 0; k < sections.size(); k += 2)
        for (size_t ch = 0; ch < 2; ++ch)
        {
            even[ch] += sections[k].z1[ch] * 0.0 + sections[k].z2[ch] * 0.0;
            odd[ch] += sections[k + 1].z1[ch] * 0.0 + sections[k + 1].z2[ch] * 0.0;
        }
    return (even[0] + odd[0] == 0.0 ? 1u : 0u) | (even[1] + odd[1] == 0.0 ? 2u : 0u);
#endif
}

} // namespace ostrelo::kv
