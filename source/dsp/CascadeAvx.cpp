// The block cascade with 256-bit registers: two sections of both channels in
// one register (four sections of the one channel for mono), so one
// instruction advances two (four) sections. Compiled for AVX here and only
// called on CPUs that have it; nothing in this file may run elsewhere. AVX
// has no fused multiply-add, so every rounding is the one FilterBank::process
// makes.
#include "CascadeKernels.h"
#include "StereoCascade.h"

#if KAVORIN_CASCADE_AVX

#include <immintrin.h>

// Everything the shared run needs is declared before the instruction-set
// region starts, so that only this file's own functions are compiled for it.
#include <algorithm>
#include <cstddef>
#include <utility>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif

#include "CascadeSkew.h"

#define KAVORIN_ALWAYS_INLINE inline __attribute__ ((always_inline))

namespace ostrelo::kv::cascade_detail
{
namespace
{
/** Registers of one bank: coefficients, state and last outputs. */
template <int Registers>
struct Avx
{
    static constexpr int registers = Registers;
    using Vector = __m256d;
    using Bank = FilterBank;
    using Packed = const double*;
    using Rounded = __m128;

    // The coefficients are read where they were laid out: copying them into
    // this object first cost more than a short block's ticks.
    const double* coefficients = nullptr;
    __m256d z1[Registers], z2[Registers];
    __m256d out[Registers]; ///< each register's rounded outputs of the previous tick

    /** Coefficient C (b0, b1, b2, a1, a2) of register J. */
    template <int J, int C>
    KAVORIN_ALWAYS_INLINE __m256d c() const noexcept
    {
        return _mm256_load_pd (coefficients + 4 * (C * Registers + J));
    }

    /** The packed layout: b0 of every register, then b1, b2, a1, a2. The
        registers start at zero one by one: as a loop, GCC turns the zeroing
        into a memset whose start-up outweighs a short block. */
    KAVORIN_ALWAYS_INLINE void loadCoefficients (const double* packed) noexcept
    {
        coefficients = packed;
        clear (std::make_index_sequence<Registers>{});
    }

    template <std::size_t... J>
    KAVORIN_ALWAYS_INLINE void clear (std::index_sequence<J...>) noexcept
    {
        ((z1[J] = _mm256_setzero_pd(), z2[J] = _mm256_setzero_pd(), out[J] = _mm256_setzero_pd()), ...);
    }

    /** Lays out coefficients with `lanesPerSection` lanes per section,
        section k in register k % Registers at place k / Registers; places
        beyond section 13 pass their input through. */
    template <int lanesPerSection>
    static void packWith (const FilterBank& bank, double* packed) noexcept
    {
        for (int k = 0; k < 4 / lanesPerSection * Registers; ++k)
            for (int lane = 0; lane < lanesPerSection; ++lane)
            {
                const bool real = k < numSections;
                const auto& s = bank.sections[(size_t) (real ? k : 0)];
                const int at = 4 * (k % Registers) + (k / Registers) * lanesPerSection + lane;
                packed[4 * 0 * Registers + at] = real ? s.b0 : 1.0;
                packed[4 * 1 * Registers + at] = real ? s.b1 : 0.0;
                packed[4 * 2 * Registers + at] = real ? s.b2 : 0.0;
                packed[4 * 3 * Registers + at] = real ? s.a1 : 0.0;
                packed[4 * 4 * Registers + at] = real ? s.a2 : 0.0;
            }
    }

    /** Biquad::process's operations in the same order on four lanes. */
    template <int J>
    KAVORIN_ALWAYS_INLINE __m128 step (__m256d x) noexcept
    {
        const __m256d y = _mm256_add_pd (_mm256_mul_pd (c<J, 0>(), x), z1[J]);
        z1[J] = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (c<J, 1>(), x), _mm256_mul_pd (c<J, 3>(), y)), z2[J]);
        z2[J] = _mm256_sub_pd (_mm256_mul_pd (c<J, 2>(), x), _mm256_mul_pd (c<J, 4>(), y));
        const __m128 rounded = _mm256_cvtpd_ps (y);
        out[J] = _mm256_cvtps_pd (rounded);
        return rounded;
    }
};

/** Stereo: register j holds section j (lanes 0, 1: channels 0, 1) and
    section j + 7 (lanes 2, 3). */
struct AvxStereo : Avx<7>
{
    static constexpr int outputRegister = 6;
    using Sample = __m128d;

    static void pack (const FilterBank& bank, double* packed) noexcept { packWith<2> (bank, packed); }

    template <int K>
    KAVORIN_ALWAYS_INLINE void loadState (const FilterBank& bank) noexcept
    {
        constexpr int j = K % registers, half = K / registers;
        const auto& s = bank.sections[(size_t) K];
        z1[j] = _mm256_insertf128_pd (z1[j], _mm_loadu_pd (s.z1.data()), half);
        z2[j] = _mm256_insertf128_pd (z2[j], _mm_loadu_pd (s.z2.data()), half);
    }

    template <int K>
    KAVORIN_ALWAYS_INLINE void storeState (FilterBank& bank) const noexcept
    {
        constexpr int j = K % registers, half = K / registers;
        auto& s = bank.sections[(size_t) K];
        _mm_storeu_pd (s.z1.data(), _mm256_extractf128_pd (z1[j], half));
        _mm_storeu_pd (s.z2.data(), _mm256_extractf128_pd (z2[j], half));
    }

    /** Section 0 takes the sample, section 7 the output of section 6. */
    KAVORIN_ALWAYS_INLINE __m256d first (__m128d sample) const noexcept
    {
        return _mm256_permute2f128_pd (_mm256_castpd128_pd256 (sample), out[registers - 1], 0x20);
    }

    static KAVORIN_ALWAYS_INLINE __m128d loadSample (const float* const* input, int i) noexcept
    {
        return _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (input[0] + i), _mm_load_ss (input[1] + i)));
    }

    /** Section 13 is in lanes 2 and 3. */
    static KAVORIN_ALWAYS_INLINE void storeSample (float* const* output, int i, __m128 rounded) noexcept
    {
        _mm_store_ss (output[0] + i, _mm_movehl_ps (rounded, rounded));
        _mm_store_ss (output[1] + i, _mm_shuffle_ps (rounded, rounded, _MM_SHUFFLE (3, 3, 3, 3)));
    }
};

/** Mono: register j holds sections j, j + 4, j + 8 and j + 12. Sections 14
    and 15 (the last lane of registers 2 and 3) are pass-through padding:
    nothing reads their outputs and their state is never stored. */
struct AvxMono : Avx<4>
{
    static constexpr int outputRegister = 1;
    using Sample = __m256d;

    static void pack (const FilterBank& bank, double* packed) noexcept { packWith<1> (bank, packed); }

    template <int K>
    KAVORIN_ALWAYS_INLINE void loadState (const FilterBank& bank) noexcept
    {
        constexpr int j = K % registers, lane = K / registers;
        const auto& s = bank.sections[(size_t) K];
        z1[j] = _mm256_blend_pd (z1[j], _mm256_broadcast_sd (&s.z1[0]), 1 << lane);
        z2[j] = _mm256_blend_pd (z2[j], _mm256_broadcast_sd (&s.z2[0]), 1 << lane);
    }

    template <int Lane>
    static KAVORIN_ALWAYS_INLINE double laneOf (__m256d v) noexcept
    {
        const __m128d half = _mm256_extractf128_pd (v, Lane / 2);
        return _mm_cvtsd_f64 (Lane % 2 == 0 ? half : _mm_unpackhi_pd (half, half));
    }

    template <int K>
    KAVORIN_ALWAYS_INLINE void storeState (FilterBank& bank) const noexcept
    {
        constexpr int j = K % registers, lane = K / registers;
        auto& s = bank.sections[(size_t) K];
        s.z1[0] = laneOf<lane> (z1[j]);
        s.z2[0] = laneOf<lane> (z2[j]);
    }

    /** Sections 0, 4, 8, 12 take the sample and the outputs of 3, 7, 11:
        the top register's lanes moved up one place. */
    KAVORIN_ALWAYS_INLINE __m256d first (__m256d sample) const noexcept
    {
        const __m256d up = _mm256_permute2f128_pd (sample, out[registers - 1], 0x21);
        return _mm256_shuffle_pd (up, out[registers - 1], 0x5);
    }

    static KAVORIN_ALWAYS_INLINE __m256d loadSample (const float* input, int i) noexcept
    {
        return _mm256_set1_pd ((double) input[i]);
    }

    /** Section 13 is lane 3 of register 1. */
    static KAVORIN_ALWAYS_INLINE void storeSample (float* output, int i, __m128 rounded) noexcept
    {
        _mm_store_ss (output + i, _mm_shuffle_ps (rounded, rounded, _MM_SHUFFLE (3, 3, 3, 3)));
    }
};
} // namespace

static_assert (5 * 7 * 4 <= CascadeCoefficients::stereoSize && 5 * 4 * 4 <= CascadeCoefficients::monoSize);

void packStereoAvx (const FilterBank& bank, double* stereo) noexcept
{
    AvxStereo::pack (bank, stereo);
}

void packMonoAvx (const FilterBank& bank, double* mono) noexcept
{
    AvxMono::pack (bank, mono);
}

void processStereoAvx (const double* stereo, FilterBank& bank, const float* const* input, float* const* output,
                       int numSamples) noexcept
{
    const double* const packed[1] = {stereo};
    FilterBank* const banks[1] = {&bank};
    float* const* outputs[1] = {output};
    runBlock<AvxStereo> (packed, banks, input, outputs, numSamples);
}

void processStereoPairAvx (const double* firstStereo, FilterBank& first, const double* secondStereo, FilterBank& second,
                           const float* const* input, float* const* firstOutput, float* const* secondOutput,
                           int numSamples) noexcept
{
    const double* const packed[2] = {firstStereo, secondStereo};
    FilterBank* const banks[2] = {&first, &second};
    float* const* outputs[2] = {firstOutput, secondOutput};
    runBlock<AvxStereo> (packed, banks, input, outputs, numSamples);
}

void processMonoAvx (const double* mono, FilterBank& bank, const float* input, float* output, int numSamples) noexcept
{
    const double* const packed[1] = {mono};
    FilterBank* const banks[1] = {&bank};
    float* outputs[1] = {output};
    runBlock<AvxMono> (packed, banks, input, outputs, numSamples);
}

void processMonoPairAvx (const double* firstMono, FilterBank& first, const double* secondMono, FilterBank& second,
                         const float* input, float* firstOutput, float* secondOutput, int numSamples) noexcept
{
    const double* const packed[2] = {firstMono, secondMono};
    FilterBank* const banks[2] = {&first, &second};
    float* outputs[2] = {firstOutput, secondOutput};
    runBlock<AvxMono> (packed, banks, input, outputs, numSamples);
}
} // namespace ostrelo::kv::cascade_detail

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
