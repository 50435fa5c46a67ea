#pragma once

#include "FilterBank.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define KAVORIN_STEREO_CASCADE_SSE2 1
#else
#define KAVORIN_STEREO_CASCADE_SSE2 0
#endif

namespace ostrelo::kv
{

namespace cascade_detail
{
#if KAVORIN_STEREO_CASCADE_SSE2
/** Channel 0 in the low lane, channel 1 in the high lane. */
struct StereoLane
{
    __m128d v;
};

inline StereoLane operator* (StereoLane a, StereoLane b) noexcept
{
    return {_mm_mul_pd (a.v, b.v)};
}
inline StereoLane operator+ (StereoLane a, StereoLane b) noexcept
{
    return {_mm_add_pd (a.v, b.v)};
}
inline StereoLane operator- (StereoLane a, StereoLane b) noexcept
{
    return {_mm_sub_pd (a.v, b.v)};
}
inline StereoLane roundToFloat (StereoLane a) noexcept
{
    return {_mm_cvtps_pd (_mm_cvtpd_ps (a.v))};
}
inline StereoLane splat (double d) noexcept
{
    return {_mm_set1_pd (d)};
}
inline StereoLane loadState (const std::array<double, 2>& s) noexcept
{
    return {_mm_loadu_pd (s.data())};
}
inline void storeState (std::array<double, 2>& s, StereoLane a) noexcept
{
    _mm_storeu_pd (s.data(), a.v);
}
inline StereoLane loadSample (const float* left, const float* right, int i) noexcept
{
    return {_mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i)))};
}
inline void storeSample (float* left, float* right, int i, StereoLane a) noexcept
{
    const __m128 f = _mm_cvtpd_ps (a.v);
    _mm_store_ss (left + i, f);
    _mm_store_ss (right + i, _mm_shuffle_ps (f, f, 1));
}
#else
/** Portable form for CPUs without SSE2: the same operations, lane by lane. */
struct StereoLane
{
    double l, r;
};

inline StereoLane operator* (StereoLane a, StereoLane b) noexcept
{
    return {a.l * b.l, a.r * b.r};
}
inline StereoLane operator+ (StereoLane a, StereoLane b) noexcept
{
    return {a.l + b.l, a.r + b.r};
}
inline StereoLane operator- (StereoLane a, StereoLane b) noexcept
{
    return {a.l - b.l, a.r - b.r};
}
inline StereoLane roundToFloat (StereoLane a) noexcept
{
    return {(double) (float) a.l, (double) (float) a.r};
}
inline StereoLane splat (double d) noexcept
{
    return {d, d};
}
inline StereoLane loadState (const std::array<double, 2>& s) noexcept
{
    return {s[0], s[1]};
}
inline void storeState (std::array<double, 2>& s, StereoLane a) noexcept
{
    s[0] = a.l;
    s[1] = a.r;
}
inline StereoLane loadSample (const float* left, const float* right, int i) noexcept
{
    return {(double) left[i], (double) right[i]};
}
inline void storeSample (float* left, float* right, int i, StereoLane a) noexcept
{
    left[i] = (float) a.l;
    right[i] = (float) a.r;
}
#endif

inline double roundToFloat (double a) noexcept
{
    return (double) (float) a;
}

constexpr int numSections = (int) std::tuple_size<decltype (FilterBank::sections)>::value;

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

/** Cascade state for one block. v[k] is the sample waiting for section k;
    v[numSections] is the cascade's output. */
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
        constexpr int lag = numSections - 1;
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
} // namespace cascade_detail

namespace cascade_detail
{
inline void processStereo (FilterBank& bank, const float* const* input, float* const* output, int numSamples) noexcept
{
    Skewed<StereoLane> s;
    for (int k = 0; k < numSections; ++k)
    {
        const auto& b = bank.sections[(size_t) k];
        s.c[k] = {splat (b.b0), splat (b.b1), splat (b.b2), splat (b.a1), splat (b.a2)};
        s.z1[k] = loadState (b.z1);
        s.z2[k] = loadState (b.z2);
    }

    const float* inL = input[0];
    const float* inR = input[1];
    float* outL = output[0];
    float* outR = output[1];
    s.run (
        numSamples, [&] (int i) { return loadSample (inL, inR, i); },
        [&] (int i, StereoLane y) { storeSample (outL, outR, i, y); });

    for (int k = 0; k < numSections; ++k)
    {
        auto& b = bank.sections[(size_t) k];
        storeState (b.z1, s.z1[k]);
        storeState (b.z2, s.z2[k]);
    }
}

#if KAVORIN_STEREO_CASCADE_SSE2 && defined(__GNUC__) && !defined(__AVX__) && (defined(__x86_64__) || defined(__i386__))
#define KAVORIN_STEREO_CASCADE_AVX_DISPATCH 1
/** The same code with VEX encoding. Three-operand instructions spare most of
    the register copies that SSE2's two-operand forms need; AVX brings no FMA,
    so nothing is contracted and every rounding stays the same. */
__attribute__ ((target ("avx"), flatten)) inline void processStereoAvx (FilterBank& bank, const float* const* input,
                                                                        float* const* output, int numSamples) noexcept
{
    processStereo (bank, input, output, numSamples);
}

/** Asks the CPU every time: callers keep the answer (see fastestCascadePath). */
inline bool cpuSupportsAvx() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}
#else
#define KAVORIN_STEREO_CASCADE_AVX_DISPATCH 0
#endif

#if defined(__GNUC__)
__attribute__ ((flatten))
#endif
inline void
processStereoBaseline (FilterBank& bank, const float* const* input, float* const* output, int numSamples) noexcept
{
    processStereo (bank, input, output, numSamples);
}

#if defined(__GNUC__)
__attribute__ ((flatten))
#endif
inline void
processMono (FilterBank& bank, const float* input, float* output, int numSamples) noexcept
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
} // namespace cascade_detail

/** Which compiled form of the stereo cascade runs. All give the same samples. */
enum class CascadePath
{
    baseline, ///< SSE2 on x86-64, plain doubles elsewhere
    avx       ///< the same code with VEX encoding
};

/** The fastest path this CPU can run. It asks the CPU, so it belongs where
    the plug-in is loaded or prepared, never in the audio callback. */
inline CascadePath fastestCascadePath() noexcept
{
#if KAVORIN_STEREO_CASCADE_AVX_DISPATCH
    if (cascade_detail::cpuSupportsAvx())
        return CascadePath::avx;
#endif
    return CascadePath::baseline;
}

/** Runs a whole block through a FilterBank, giving exactly the samples that
    FilterBank::process gives one at a time (same double arithmetic, same
    rounding to float between sections) and leaving the same filter state.

    Two things make it fast. Both channels of a section share one register
    of two doubles. And the sections are skewed across samples: while section
    k works on sample n, section k + 1 works on sample n - 1, so the fourteen
    recursions run side by side instead of each waiting for the one before.
    Every section still sees its input sequence in order, so the result is
    unchanged.

    `input` and `output` may be the same arrays. numChannels is 1 or 2; with 1
    the state of channel 1 is left alone. `path` must be one this CPU runs
    (fastestCascadePath or baseline). */
inline void processCascadeBlock (CascadePath path, FilterBank& bank, const float* const* input, float* const* output,
                                 int numChannels, int numSamples) noexcept
{
    using namespace cascade_detail;
    if (numSamples <= 0 || numChannels <= 0)
        return;

    if (numChannels == 1)
        return processMono (bank, input[0], output[0], numSamples);

#if KAVORIN_STEREO_CASCADE_AVX_DISPATCH
    if (path == CascadePath::avx)
        return processStereoAvx (bank, input, output, numSamples);
#endif
    (void) path;
    processStereoBaseline (bank, input, output, numSamples);
}

} // namespace ostrelo::kv
