#pragma once

// The block cascade's kernels behind processCascadeBlock. Only StereoCascade.cpp
// and the kernel files include this.
#include "FilterBank.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define KAVORIN_CASCADE_AVX 1
#else
#define KAVORIN_CASCADE_AVX 0
#endif

namespace ostrelo::kv::cascade_detail
{
/** Sections in one bank; section k of a block's skewed run works on sample t - k at tick t. */
constexpr int numSections = 14;
constexpr int lag = numSections - 1;

#if KAVORIN_CASCADE_AVX
// CascadeAvx.cpp and CascadeAvx512.cpp: compiled for those instruction sets,
// called only when the CPU has them. `pack*` lay a bank's coefficients out as
// the kernels' registers hold them (CascadeCoefficients' stereo and mono
// arrays); the kernels take those and the bank for its state.
void packStereoAvx (const FilterBank& bank, double* stereo) noexcept;
void packMonoAvx (const FilterBank& bank, double* mono) noexcept;
void processStereoAvx (const double* stereo, FilterBank& bank, const float* const* input, float* const* output,
                       int numSamples) noexcept;
void processStereoPairAvx (const double* firstStereo, FilterBank& first, const double* secondStereo, FilterBank& second,
                           const float* const* input, float* const* firstOutput, float* const* secondOutput,
                           int numSamples) noexcept;
void processMonoAvx (const double* mono, FilterBank& bank, const float* input, float* output, int numSamples) noexcept;
void processMonoPairAvx (const double* firstMono, FilterBank& first, const double* secondMono, FilterBank& second,
                         const float* input, float* firstOutput, float* secondOutput, int numSamples) noexcept;

void packStereoAvx512 (const FilterBank& bank, double* stereo) noexcept;
void packMonoAvx512 (const FilterBank& bank, double* mono) noexcept;
void processStereoAvx512 (const double* stereo, FilterBank& bank, const float* const* input, float* const* output,
                          int numSamples) noexcept;
// Two banks in one pass fill seven registers with both banks' sections: its
// coefficients are the AVX stereo layout of each bank, one in each half.
void processStereoPairAvx512 (const double* firstAvxStereo, FilterBank& first, const double* secondAvxStereo,
                              FilterBank& second, const float* const* input, float* const* firstOutput,
                              float* const* secondOutput, int numSamples) noexcept;
void processMonoAvx512 (const double* mono, FilterBank& bank, const float* input, float* output,
                        int numSamples) noexcept;
void processMonoPairAvx512 (const double* firstMono, FilterBank& first, const double* secondMono, FilterBank& second,
                            const float* input, float* firstOutput, float* secondOutput, int numSamples) noexcept;
#endif
} // namespace ostrelo::kv::cascade_detail
