// The scalar and SSE2 forms of the block cascade, and the choice of path.
#include "StereoCascade.h"
#include "CascadeKernels.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define KAVORIN_CASCADE_SSE2 1
#else
#define KAVORIN_CASCADE_SSE2 0
#endif

namespace ostrelo::kv
{
namespace cascade_detail
{
namespace
{
/** Rounds to float and back: the rounding between sections. GCC 12 at -O2
    folds a pair of such round trips away when its SLP vectoriser packs the
    two into one vector operation (seen on x86-64 with the two channels of
    ScalarLane: the rounding vanished). The empty asm makes the float a value
    of its own that no optimiser can look through; it emits no instruction. */
inline double roundToFloat (double a) noexcept
{
    float f = (float) a;
#if (defined(__GNUC__) || defined(__clang__)) && defined(__SSE2__)
    asm("" : "+x"(f));
#elif (defined(__GNUC__) || defined(__clang__)) && defined(__aarch64__)
    asm("" : "+w"(f));
#endif
    return (double) f;
}

/** Both channels of a section, one after the other: runs anywhere. */
struct ScalarLane
{
    double l, r;
};

inline ScalarLane operator* (ScalarLane a, ScalarLane b) noexcept
{
    return {a.l * b.l, a.r * b.r};
}
inline ScalarLane operator+ (ScalarLane a, ScalarLane b) noexcept
{
    return {a.l + b.l, a.r + b.r};
}
inline ScalarLane operator- (ScalarLane a, ScalarLane b) noexcept
{
    return {a.l - b.l, a.r - b.r};
}
inline ScalarLane roundToFloat (ScalarLane a) noexcept
{
    return {roundToFloat (a.l), roundToFloat (a.r)};
}
inline ScalarLane splat (ScalarLane*, double d) noexcept
{
    return {d, d};
}
inline ScalarLane loadState (ScalarLane*, const std::array<double, 2>& s) noexcept
{
    return {s[0], s[1]};
}
inline void storeState (std::array<double, 2>& s, ScalarLane a) noexcept
{
    s[0] = a.l;
    s[1] = a.r;
}
inline ScalarLane loadSample (ScalarLane*, const float* left, const float* right, int i) noexcept
{
    return {(double) left[i], (double) right[i]};
}
inline void storeSample (float* left, float* right, int i, ScalarLane a) noexcept
{
    left[i] = (float) a.l;
    right[i] = (float) a.r;
}

#if KAVORIN_CASCADE_SSE2
/** Channel 0 in the low lane, channel 1 in the high lane. */
struct Sse2Lane
{
    __m128d v;
};

inline Sse2Lane operator* (Sse2Lane a, Sse2Lane b) noexcept
{
    return {_mm_mul_pd (a.v, b.v)};
}
inline Sse2Lane operator+ (Sse2Lane a, Sse2Lane b) noexcept
{
    return {_mm_add_pd (a.v, b.v)};
}
inline Sse2Lane operator- (Sse2Lane a, Sse2Lane b) noexcept
{
    return {_mm_sub_pd (a.v, b.v)};
}
inline Sse2Lane roundToFloat (Sse2Lane a) noexcept
{
    return {_mm_cvtps_pd (_mm_cvtpd_ps (a.v))};
}
inline Sse2Lane splat (Sse2Lane*, double d) noexcept
{
    return {_mm_set1_pd (d)};
}
inline Sse2Lane loadState (Sse2Lane*, const std::array<double, 2>& s) noexcept
{
    return {_mm_loadu_pd (s.data())};
}
inline void storeState (std::array<double, 2>& s, Sse2Lane a) noexcept
{
    _mm_storeu_pd (s.data(), a.v);
}
inline Sse2Lane loadSample (Sse2Lane*, const float* left, const float* right, int i) noexcept
{
    return {_mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i)))};
}
inline void storeSample (float* left, float* right, int i, Sse2Lane a) noexcept
{
    const __m128 f = _mm_cvtpd_ps (a.v);
    _mm_store_ss (left + i, f);
    _mm_store_ss (right + i, _mm_shuffle_ps (f, f, 1));
}
#endif

template <typename Lane>
struct Coefficients
{
    Lane b0, b1, b2, a1, a2;
};

/** One sample through one section: Biquad::process with the operations in
    the same order, so every rounding is the same. */
template <typename Lane>
inline void sectionStep (const Coefficients<Lane>& c, Lane& z1, Lane& z2, Lane x, Lane& out) noexcept
{
    const Lane y = c.b0 * x + z1;
    z1 = c.b1 * x - c.a1 * y + z2;
    z2 = c.b2 * x - c.a2 * y;
    out = roundToFloat (y);
}

/** Cascade state for one block, one section per step. v[k] is the sample
    waiting for section k; v[numSections] is the cascade's output. */
template <typename Lane>
struct Skewed
{
    Coefficients<Lane> c[numSections];
    Lane z1[numSections], z2[numSections];
    Lane v[numSections + 1];

    // Highest section first: section k reads v[k] before section k - 1 overwrites it.
    template <std::size_t... K>
    inline void tickAll (std::index_sequence<K...>) noexcept
    {
        constexpr int last = numSections - 1;
        (sectionStep (c[last - (int) K], z1[last - (int) K], z2[last - (int) K], v[last - (int) K],
                      v[last - (int) K + 1]),
         ...);
    }

    inline void tickRange (int lo, int hi) noexcept
    {
        for (int k = hi; k >= lo; --k)
            sectionStep (c[k], z1[k], z2[k], v[k], v[k + 1]);
    }

    /** load(i) gives input sample i, store(i, lane) takes output sample i. */
    template <typename Load, typename Store>
    inline void run (int n, Load&& load, Store&& store) noexcept
    {
        const int ticks = n + lag;

        // At tick t section k handles sample t - k; the first and last `lag`
        // ticks have sections with nothing to do.
        auto partialTick = [&] (int t)
        {
            if (t < n)
                v[0] = load (t);
            tickRange (std::max (0, t - n + 1), std::min (lag, t));
            if (t >= lag)
                store (t - lag, v[numSections]);
        };

        int t = 0;
        for (; t < std::min (lag, ticks); ++t)
            partialTick (t);
        for (; t < n; ++t)
        {
            v[0] = load (t);
            tickAll (std::make_index_sequence<numSections>{});
            store (t - lag, v[numSections]);
        }
        for (; t < ticks; ++t)
            partialTick (t);
    }
};

template <typename Lane>
#if defined(__GNUC__)
__attribute__ ((flatten))
#endif
void processStereo (FilterBank& bank, const float* const* input, float* const* output, int numSamples) noexcept
{
    Lane* const tag = nullptr;
    Skewed<Lane> s;
    for (int k = 0; k < numSections; ++k)
    {
        const auto& b = bank.sections[(size_t) k];
        s.c[k] = {splat (tag, b.b0), splat (tag, b.b1), splat (tag, b.b2), splat (tag, b.a1), splat (tag, b.a2)};
        s.z1[k] = loadState (tag, b.z1);
        s.z2[k] = loadState (tag, b.z2);
    }

    const float* inL = input[0];
    const float* inR = input[1];
    float* outL = output[0];
    float* outR = output[1];
    s.run (
        numSamples, [&] (int i) { return loadSample (tag, inL, inR, i); },
        [&] (int i, Lane y) { storeSample (outL, outR, i, y); });

    for (int k = 0; k < numSections; ++k)
    {
        auto& b = bank.sections[(size_t) k];
        storeState (b.z1, s.z1[k]);
        storeState (b.z2, s.z2[k]);
    }
}

#if defined(__GNUC__)
__attribute__ ((flatten))
#endif
void processMono (FilterBank& bank, const float* input, float* output, int numSamples) noexcept
{
    Skewed<double> s;
    for (int k = 0; k < numSections; ++k)
    {
        const auto& b = bank.sections[(size_t) k];
        s.c[k] = {b.b0, b.b1, b.b2, b.a1, b.a2};
        s.z1[k] = b.z1[0];
        s.z2[k] = b.z2[0];
    }

    s.run (
        numSamples, [&] (int i) { return (double) input[i]; }, [&] (int i, double y) { output[i] = (float) y; });

    for (int k = 0; k < numSections; ++k)
    {
        auto& b = bank.sections[(size_t) k];
        b.z1[0] = s.z1[k];
        b.z2[0] = s.z2[k];
    }
}

/** The path that runs a block of `numSamples`: a wide layout spends a
    block's first and last thirteen ticks filling and draining the skew,
    which in blocks of a few samples costs more than the two-lane form's
    narrower steps (measured on an AMD EPYC: AVX below 8 samples, AVX-512
    at 1). Every path gives the same samples and state, so the choice
    changes nothing but the time. */
CascadePath narrowestForShortBlocks (CascadePath path, int numSamples) noexcept
{
    if ((path == CascadePath::avx && numSamples < 8) || (path == CascadePath::avx512 && numSamples < 2))
        return KAVORIN_CASCADE_SSE2 ? CascadePath::sse2 : CascadePath::scalar;
    return path;
}

bool cpuHasAvx() noexcept
{
#if KAVORIN_CASCADE_AVX
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
#else
    return false;
#endif
}

bool cpuHasAvx512() noexcept
{
#if KAVORIN_CASCADE_AVX
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") != 0;
#else
    return false;
#endif
}

/** AMD's cores run 512-bit arithmetic at their usual clock (Zen 4 in two
    halves, Zen 5 at full width); several Intel generations lower the
    core's clock while it runs, slowing every other plug-in on that core. */
bool cpuKeepsClockWithAvx512() noexcept
{
#if KAVORIN_CASCADE_AVX
    __builtin_cpu_init();
    return __builtin_cpu_is ("amd") != 0;
#else
    return false;
#endif
}
} // namespace
} // namespace cascade_detail

bool cascadePathRuns (CascadePath path) noexcept
{
    switch (path)
    {
        case CascadePath::scalar:
            return true;
        case CascadePath::sse2:
            return KAVORIN_CASCADE_SSE2 != 0;
        case CascadePath::avx:
            return cascade_detail::cpuHasAvx();
        case CascadePath::avx512:
            return cascade_detail::cpuHasAvx512();
    }
    return false;
}

CascadePath fastestCascadePath() noexcept
{
    if (cascadePathRuns (CascadePath::avx512) && cascade_detail::cpuKeepsClockWithAvx512())
        return CascadePath::avx512;
    for (const auto path : {CascadePath::avx, CascadePath::sse2})
        if (cascadePathRuns (path))
            return path;
    return CascadePath::scalar;
}

const char* cascadePathName (CascadePath path) noexcept
{
    switch (path)
    {
        case CascadePath::scalar:
            return "scalar";
        case CascadePath::sse2:
            return "sse2";
        case CascadePath::avx:
            return "avx";
        case CascadePath::avx512:
            return "avx512";
    }
    return "?";
}

void CascadeCoefficients::prepare (CascadePath path, const FilterBank& bank) noexcept
{
    using namespace cascade_detail;
    chosen = path;
#if KAVORIN_CASCADE_AVX
    if (path == CascadePath::avx512)
    {
        packStereoAvx512 (bank, stereoLayout.data());
        packMonoAvx512 (bank, monoLayout.data());
        packStereoAvx (bank, avxStereoLayout.data());
    }
    if (path == CascadePath::avx)
    {
        packStereoAvx (bank, stereoLayout.data());
        packMonoAvx (bank, monoLayout.data());
    }
#endif
    // The narrower paths read the bank's sections as they are.
    (void) bank;
}

void processCascadeBlock (const CascadeCoefficients& coefficients, FilterBank& bank, const float* const* input,
                          float* const* output, int numChannels, int numSamples) noexcept
{
    using namespace cascade_detail;
    if (numSamples <= 0 || numChannels <= 0)
        return;

    const bool mono = numChannels == 1;
    switch (narrowestForShortBlocks (coefficients.path(), numSamples))
    {
#if KAVORIN_CASCADE_AVX
        case CascadePath::avx512:
            return mono ? processMonoAvx512 (coefficients.mono(), bank, input[0], output[0], numSamples)
                        : processStereoAvx512 (coefficients.stereo(), bank, input, output, numSamples);
        case CascadePath::avx:
            return mono ? processMonoAvx (coefficients.mono(), bank, input[0], output[0], numSamples)
                        : processStereoAvx (coefficients.stereo(), bank, input, output, numSamples);
#endif
#if KAVORIN_CASCADE_SSE2
        case CascadePath::sse2:
            return mono ? processMono (bank, input[0], output[0], numSamples)
                        : processStereo<Sse2Lane> (bank, input, output, numSamples);
#endif
        default:
            return mono ? processMono (bank, input[0], output[0], numSamples)
                        : processStereo<ScalarLane> (bank, input, output, numSamples);
    }
}

void processCascadeBlock (CascadePath path, FilterBank& bank, const float* const* input, float* const* output,
                          int numChannels, int numSamples) noexcept
{
    processCascadeBlock (CascadeCoefficients (path, bank), bank, input, output, numChannels, numSamples);
}

void processCascadeBlocks (const CascadeCoefficients& firstCoefficients, FilterBank& first,
                           const CascadeCoefficients& secondCoefficients, FilterBank& second, const float* const* input,
                           float* const* firstOutput, float* const* secondOutput, int numChannels,
                           int numSamples) noexcept
{
    using namespace cascade_detail;
    if (numSamples <= 0 || numChannels <= 0)
        return;

#if KAVORIN_CASCADE_AVX
    const bool mono = numChannels == 1;
    if (firstCoefficients.path() == CascadePath::avx512 && secondCoefficients.path() == CascadePath::avx512)
        return mono ? processMonoPairAvx512 (firstCoefficients.mono(), first, secondCoefficients.mono(), second,
                                             input[0], firstOutput[0], secondOutput[0], numSamples)
                    : processStereoPairAvx512 (firstCoefficients.avxStereo(), first, secondCoefficients.avxStereo(),
                                               second, input, firstOutput, secondOutput, numSamples);
    if (firstCoefficients.path() == CascadePath::avx && secondCoefficients.path() == CascadePath::avx &&
        narrowestForShortBlocks (CascadePath::avx, numSamples) == CascadePath::avx)
        return mono ? processMonoPairAvx (firstCoefficients.mono(), first, secondCoefficients.mono(), second, input[0],
                                          firstOutput[0], secondOutput[0], numSamples)
                    : processStereoPairAvx (firstCoefficients.stereo(), first, secondCoefficients.stereo(), second,
                                            input, firstOutput, secondOutput, numSamples);
#endif
    // The narrower paths gain little from interleaving: one after the other.
    processCascadeBlock (firstCoefficients, first, input, firstOutput, numChannels, numSamples);
    processCascadeBlock (secondCoefficients, second, input, secondOutput, numChannels, numSamples);
}

} // namespace ostrelo::kv
