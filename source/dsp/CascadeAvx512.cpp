// The block cascade with 512-bit registers: four sections of both channels in
// one register (eight sections of the one channel for mono). Compiled for
// AVX-512 here and only called on CPUs that have it (see fastestCascadePath);
// nothing in this file may run elsewhere. The code forms no fused
// multiply-adds (the library is built with -ffp-contract=off), so every
// rounding is the one FilterBank::process makes.
#include "CascadeKernels.h"
#include "StereoCascade.h"

#if KAVORIN_CASCADE_AVX

#include <immintrin.h>

// Everything the shared run needs is declared before the instruction-set
// region starts, so that only this file's own functions are compiled for it.
#include <algorithm>
#include <cstddef>
#include <utility>

// GCC 12's AVX-512 intrinsics fill the pass-through operand they don't use
// with _mm512_undefined_*(), which -W(maybe-)uninitialized then reports in
// every inlined intrinsic.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif

#include "CascadeSkew.h"

#define KAVORIN_ALWAYS_INLINE inline __attribute__ ((always_inline))

namespace ostrelo::kv::cascade_detail
{
namespace
{
/** Registers of one bank: coefficients, state and last outputs. */
template <int Registers>
struct Avx512
{
    static constexpr int registers = Registers;
    static constexpr int lanesPerSection = Registers / 2; ///< two channels in stereo's four registers
    using Vector = __m512d;
    using Bank = FilterBank;
    using Packed = const double*;
    using Rounded = __m256;

    // The coefficients are read where they were laid out: copying them into
    // this object first cost more than a short block's ticks.
    const double* coefficients = nullptr;
    __m512d z1[Registers], z2[Registers];
    __m512d out[Registers]; ///< each register's rounded outputs of the previous tick

    /** Coefficient C (b0, b1, b2, a1, a2) of register J. */
    template <int J, int C>
    KAVORIN_ALWAYS_INLINE __m512d c() const noexcept
    {
        return _mm512_load_pd (coefficients + 8 * (C * Registers + J));
    }

    /** Biquad::process's operations in the same order on eight lanes. */
    template <int J>
    KAVORIN_ALWAYS_INLINE __m256 step (__m512d x) noexcept
    {
        const __m512d y = _mm512_add_pd (_mm512_mul_pd (c<J, 0>(), x), z1[J]);
        z1[J] = _mm512_add_pd (_mm512_sub_pd (_mm512_mul_pd (c<J, 1>(), x), _mm512_mul_pd (c<J, 3>(), y)), z2[J]);
        z2[J] = _mm512_sub_pd (_mm512_mul_pd (c<J, 2>(), x), _mm512_mul_pd (c<J, 4>(), y));
        const __m256 rounded = _mm512_cvtpd_ps (y);
        out[J] = _mm512_cvtps_pd (rounded);
        return rounded;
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
        ((z1[J] = _mm512_setzero_pd(), z2[J] = _mm512_setzero_pd(), out[J] = _mm512_setzero_pd()), ...);
    }

    /** Lays out coefficients with `lanesPerSection` lanes per section,
        section k in register k % Registers at place k / Registers;
        sections 14 and 15 pass their input through. */
    static void pack (const FilterBank& bank, double* packed) noexcept
    {
        for (int k = 0; k < 8 / lanesPerSection * Registers; ++k)
            for (int lane = 0; lane < lanesPerSection; ++lane)
            {
                const bool real = k < numSections;
                const auto& s = bank.sections[(size_t) (real ? k : 0)];
                const int at = 8 * (k % Registers) + (k / Registers) * lanesPerSection + lane;
                packed[8 * 0 * Registers + at] = real ? s.b0 : 1.0;
                packed[8 * 1 * Registers + at] = real ? s.b1 : 0.0;
                packed[8 * 2 * Registers + at] = real ? s.b2 : 0.0;
                packed[8 * 3 * Registers + at] = real ? s.a1 : 0.0;
                packed[8 * 4 * Registers + at] = real ? s.a2 : 0.0;
            }
    }
};

/** Stereo: register j holds sections j, j + 4, j + 8 and j + 12, each as two
    lanes (channels 0, 1). Sections 14 and 15 (the last two lanes of
    registers 2 and 3) are padding: nothing reads their outputs and their
    state is never stored. */
struct Avx512Stereo : Avx512<4>
{
    static constexpr int outputRegister = 1; ///< section 13: register 1, lanes 6 and 7
    using Sample = __m512d;

    template <int K>
    KAVORIN_ALWAYS_INLINE void loadState (const FilterBank& bank) noexcept
    {
        constexpr int j = K % registers, place = K / registers;
        const auto& s = bank.sections[(size_t) K];
        z1[j] = _mm512_castps_pd (
            _mm512_insertf32x4 (_mm512_castpd_ps (z1[j]), _mm_castpd_ps (_mm_loadu_pd (s.z1.data())), place));
        z2[j] = _mm512_castps_pd (
            _mm512_insertf32x4 (_mm512_castpd_ps (z2[j]), _mm_castpd_ps (_mm_loadu_pd (s.z2.data())), place));
    }

    template <int K>
    KAVORIN_ALWAYS_INLINE void storeState (FilterBank& bank) const noexcept
    {
        constexpr int j = K % registers, place = K / registers;
        auto& s = bank.sections[(size_t) K];
        _mm_storeu_pd (s.z1.data(), _mm_castps_pd (_mm512_extractf32x4_ps (_mm512_castpd_ps (z1[j]), place)));
        _mm_storeu_pd (s.z2.data(), _mm_castps_pd (_mm512_extractf32x4_ps (_mm512_castpd_ps (z2[j]), place)));
    }

    /** Sections 0, 4, 8, 12 take the sample and the outputs of 3, 7, 11:
        the top register's lanes moved up one section. `sample` holds the
        stereo sample in every pair of lanes. */
    KAVORIN_ALWAYS_INLINE __m512d first (__m512d sample) const noexcept
    {
        return _mm512_castsi512_pd (
            _mm512_alignr_epi64 (_mm512_castpd_si512 (out[registers - 1]), _mm512_castpd_si512 (sample), 6));
    }

    static KAVORIN_ALWAYS_INLINE __m512d loadSample (const float* const* input, int i) noexcept
    {
        const __m128d pair = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (input[0] + i), _mm_load_ss (input[1] + i)));
        const __m512d wide = _mm512_castpd128_pd512 (pair);
        return _mm512_shuffle_f64x2 (wide, wide, 0);
    }

    static KAVORIN_ALWAYS_INLINE void storeSample (float* const* output, int i, __m256 rounded) noexcept
    {
        const __m128 top = _mm256_extractf128_ps (rounded, 1);
        _mm_store_ss (output[0] + i, _mm_movehl_ps (top, top));
        _mm_store_ss (output[1] + i, _mm_shuffle_ps (top, top, _MM_SHUFFLE (3, 3, 3, 3)));
    }
};

/** Mono: register j holds sections j, j + 2, ..., j + 14. Sections 14 and 15
    (the last lane of each register) are padding. */
struct Avx512Mono : Avx512<2>
{
    static constexpr int outputRegister = 1; ///< section 13: register 1, lane 6
    using Sample = __m512d;

    template <int K>
    KAVORIN_ALWAYS_INLINE void loadState (const FilterBank& bank) noexcept
    {
        constexpr int j = K % registers, lane = K / registers;
        const auto& s = bank.sections[(size_t) K];
        z1[j] = _mm512_mask_broadcastsd_pd (z1[j], (__mmask8) (1u << lane), _mm_load_sd (&s.z1[0]));
        z2[j] = _mm512_mask_broadcastsd_pd (z2[j], (__mmask8) (1u << lane), _mm_load_sd (&s.z2[0]));
    }

    template <int Lane>
    static KAVORIN_ALWAYS_INLINE double laneOf (__m512d v) noexcept
    {
        return _mm_cvtsd_f64 (_mm512_castpd512_pd128 (_mm512_permutexvar_pd (_mm512_set1_epi64 (Lane), v)));
    }

    template <int K>
    KAVORIN_ALWAYS_INLINE void storeState (FilterBank& bank) const noexcept
    {
        constexpr int j = K % registers, lane = K / registers;
        auto& s = bank.sections[(size_t) K];
        s.z1[0] = laneOf<lane> (z1[j]);
        s.z2[0] = laneOf<lane> (z2[j]);
    }

    /** Sections 0, 2, ..., 14 take the sample and the outputs of 1, 3, ...,
        13: the top register's lanes moved up one place. */
    KAVORIN_ALWAYS_INLINE __m512d first (__m512d sample) const noexcept
    {
        return _mm512_castsi512_pd (
            _mm512_alignr_epi64 (_mm512_castpd_si512 (out[registers - 1]), _mm512_castpd_si512 (sample), 7));
    }

    static KAVORIN_ALWAYS_INLINE __m512d loadSample (const float* input, int i) noexcept
    {
        return _mm512_set1_pd ((double) input[i]);
    }

    static KAVORIN_ALWAYS_INLINE void storeSample (float* output, int i, __m256 rounded) noexcept
    {
        const __m128 top = _mm256_extractf128_ps (rounded, 1);
        _mm_store_ss (output + i, _mm_movehl_ps (top, top));
    }
};
/** Two banks in one pass, stereo: register j holds sections j and j + 7 of
    the first bank (lanes 0..3) and of the second (lanes 4..7), each as two
    lanes (channels 0, 1). The 28 sections fill the seven registers with no
    padding, and each half is the AVX path's register j, whose coefficient
    layout it reads. */
struct Avx512StereoPair
{
    static constexpr int registers = 7;
    static constexpr int outputRegister = 6; ///< section 13: lanes 2, 3 and 6, 7 of register 6
    using Vector = __m512d;
    using Rounded = __m256;
    using Sample = __m512d;
    struct Bank
    {
        FilterBank& first;
        FilterBank& second;
    };
    struct Packed
    {
        const double* first; ///< AVX stereo layouts (four lanes per register)
        const double* second;
    };
    struct Outputs
    {
        float* const* first;
        float* const* second;
    };

    __m512d b0[registers], b1[registers], b2[registers], a1[registers], a2[registers];
    __m512d z1[registers], z2[registers];
    __m512d out[registers];

    template <int J>
    KAVORIN_ALWAYS_INLINE __m256 step (__m512d x) noexcept
    {
        const __m512d y = _mm512_add_pd (_mm512_mul_pd (b0[J], x), z1[J]);
        z1[J] = _mm512_add_pd (_mm512_sub_pd (_mm512_mul_pd (b1[J], x), _mm512_mul_pd (a1[J], y)), z2[J]);
        z2[J] = _mm512_sub_pd (_mm512_mul_pd (b2[J], x), _mm512_mul_pd (a2[J], y));
        const __m256 rounded = _mm512_cvtpd_ps (y);
        out[J] = _mm512_cvtps_pd (rounded);
        return rounded;
    }

    static KAVORIN_ALWAYS_INLINE __m512d halves (const double* first, const double* second) noexcept
    {
        return _mm512_insertf64x4 (_mm512_castpd256_pd512 (_mm256_load_pd (first)), _mm256_load_pd (second), 1);
    }

    KAVORIN_ALWAYS_INLINE void loadCoefficients (const Packed& packed) noexcept
    {
        for (int j = 0; j < registers; ++j)
        {
            b0[j] = halves (packed.first + 4 * (0 * registers + j), packed.second + 4 * (0 * registers + j));
            b1[j] = halves (packed.first + 4 * (1 * registers + j), packed.second + 4 * (1 * registers + j));
            b2[j] = halves (packed.first + 4 * (2 * registers + j), packed.second + 4 * (2 * registers + j));
            a1[j] = halves (packed.first + 4 * (3 * registers + j), packed.second + 4 * (3 * registers + j));
            a2[j] = halves (packed.first + 4 * (4 * registers + j), packed.second + 4 * (4 * registers + j));
        }
        clear (std::make_index_sequence<registers>{});
    }

    template <std::size_t... J>
    KAVORIN_ALWAYS_INLINE void clear (std::index_sequence<J...>) noexcept
    {
        ((z1[J] = _mm512_setzero_pd(), z2[J] = _mm512_setzero_pd(), out[J] = _mm512_setzero_pd()), ...);
    }

    template <int K>
    KAVORIN_ALWAYS_INLINE void loadState (const Bank& banks) noexcept
    {
        constexpr int j = K % registers, place = K / registers;
        const auto& s = banks.first.sections[(size_t) K];
        const auto& t = banks.second.sections[(size_t) K];
        z1[j] = _mm512_castps_pd (
            _mm512_insertf32x4 (_mm512_castpd_ps (z1[j]), _mm_castpd_ps (_mm_loadu_pd (s.z1.data())), place));
        z1[j] = _mm512_castps_pd (
            _mm512_insertf32x4 (_mm512_castpd_ps (z1[j]), _mm_castpd_ps (_mm_loadu_pd (t.z1.data())), 2 + place));
        z2[j] = _mm512_castps_pd (
            _mm512_insertf32x4 (_mm512_castpd_ps (z2[j]), _mm_castpd_ps (_mm_loadu_pd (s.z2.data())), place));
        z2[j] = _mm512_castps_pd (
            _mm512_insertf32x4 (_mm512_castpd_ps (z2[j]), _mm_castpd_ps (_mm_loadu_pd (t.z2.data())), 2 + place));
    }

    template <int K>
    KAVORIN_ALWAYS_INLINE void storeState (Bank& banks) const noexcept
    {
        constexpr int j = K % registers, place = K / registers;
        auto& s = banks.first.sections[(size_t) K];
        auto& t = banks.second.sections[(size_t) K];
        _mm_storeu_pd (s.z1.data(), _mm_castps_pd (_mm512_extractf32x4_ps (_mm512_castpd_ps (z1[j]), place)));
        _mm_storeu_pd (t.z1.data(), _mm_castps_pd (_mm512_extractf32x4_ps (_mm512_castpd_ps (z1[j]), 2 + place)));
        _mm_storeu_pd (s.z2.data(), _mm_castps_pd (_mm512_extractf32x4_ps (_mm512_castpd_ps (z2[j]), place)));
        _mm_storeu_pd (t.z2.data(), _mm_castps_pd (_mm512_extractf32x4_ps (_mm512_castpd_ps (z2[j]), 2 + place)));
    }

    /** Sections 0 of both banks take the sample, sections 7 the outputs of
        sections 6 (places 0 and 2 of register 6). `sample` holds the stereo
        sample in every place. */
    KAVORIN_ALWAYS_INLINE __m512d first (__m512d sample) const noexcept
    {
        const __m512d sixes = _mm512_shuffle_f64x2 (out[registers - 1], out[registers - 1], _MM_SHUFFLE (2, 2, 0, 0));
        return _mm512_mask_mov_pd (sixes, (__mmask8) 0x33, sample);
    }

    static KAVORIN_ALWAYS_INLINE __m512d loadSample (const float* const* input, int i) noexcept
    {
        return Avx512Stereo::loadSample (input, i);
    }

    static KAVORIN_ALWAYS_INLINE void storeSample (const Outputs& outputs, int i, __m256 rounded) noexcept
    {
        const __m128 low = _mm256_castps256_ps128 (rounded), high = _mm256_extractf128_ps (rounded, 1);
        _mm_store_ss (outputs.first[0] + i, _mm_movehl_ps (low, low));
        _mm_store_ss (outputs.first[1] + i, _mm_shuffle_ps (low, low, _MM_SHUFFLE (3, 3, 3, 3)));
        _mm_store_ss (outputs.second[0] + i, _mm_movehl_ps (high, high));
        _mm_store_ss (outputs.second[1] + i, _mm_shuffle_ps (high, high, _MM_SHUFFLE (3, 3, 3, 3)));
    }
};
} // namespace

static_assert (5 * 4 * 8 <= CascadeCoefficients::stereoSize && 5 * 2 * 8 <= CascadeCoefficients::monoSize);

void packStereoAvx512 (const FilterBank& bank, double* stereo) noexcept
{
    Avx512Stereo::pack (bank, stereo);
}

void packMonoAvx512 (const FilterBank& bank, double* mono) noexcept
{
    Avx512Mono::pack (bank, mono);
}

void processStereoAvx512 (const double* stereo, FilterBank& bank, const float* const* input, float* const* output,
                          int numSamples) noexcept
{
    const double* const packed[1] = {stereo};
    FilterBank* const banks[1] = {&bank};
    float* const* outputs[1] = {output};
    runBlock<Avx512Stereo> (packed, banks, input, outputs, numSamples);
}

void processStereoPairAvx512 (const double* firstAvxStereo, FilterBank& first, const double* secondAvxStereo,
                              FilterBank& second, const float* const* input, float* const* firstOutput,
                              float* const* secondOutput, int numSamples) noexcept
{
    const Avx512StereoPair::Packed packed[1] = {{firstAvxStereo, secondAvxStereo}};
    Avx512StereoPair::Bank pair{first, second};
    Avx512StereoPair::Bank* const banks[1] = {&pair};
    const Avx512StereoPair::Outputs outputs[1] = {{firstOutput, secondOutput}};
    runBlock<Avx512StereoPair> (packed, banks, input, outputs, numSamples);
}

void processMonoAvx512 (const double* mono, FilterBank& bank, const float* input, float* output,
                        int numSamples) noexcept
{
    const double* const packed[1] = {mono};
    FilterBank* const banks[1] = {&bank};
    float* outputs[1] = {output};
    runBlock<Avx512Mono> (packed, banks, input, outputs, numSamples);
}

void processMonoPairAvx512 (const double* firstMono, FilterBank& first, const double* secondMono, FilterBank& second,
                            const float* input, float* firstOutput, float* secondOutput, int numSamples) noexcept
{
    const double* const packed[2] = {firstMono, secondMono};
    FilterBank* const banks[2] = {&first, &second};
    float* outputs[2] = {firstOutput, secondOutput};
    runBlock<Avx512Mono> (packed, banks, input, outputs, numSamples);
}
} // namespace ostrelo::kv::cascade_detail

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif
