#pragma once

#include "FilterBank.h"

#include <array>

namespace ostrelo::kv
{

/** Compiled forms of the block cascade. All give exactly the samples and the
    filter state that FilterBank::process gives one sample at a time. */
enum class CascadePath
{
    scalar, ///< plain doubles, one channel after the other in each step
    sse2,   ///< both channels of a section in one 128-bit register
    avx,    ///< two sections of both channels in one 256-bit register
    avx512  ///< four sections of both channels in one 512-bit register
};

/** Whether this build and this CPU can run `path`. Asks the CPU. */
bool cascadePathRuns (CascadePath path) noexcept;

/** The fastest path this CPU runs, among those that leave the clock alone:
    AVX-512 only on AMD processors, since on several Intel generations 512-bit
    arithmetic lowers the core's clock for everything else running on it. It
    asks the CPU, so it belongs where the plug-in is loaded or prepared, never
    in the audio callback. */
CascadePath fastestCascadePath() noexcept;

const char* cascadePathName (CascadePath path) noexcept;

/** A bank's coefficients laid out for one path's registers. Laying them out
    takes longer than running a short block, so the audio path keeps one per
    bank and prepares it again whenever the bank is designed. */
class CascadeCoefficients
{
public:
    CascadeCoefficients() = default;
    CascadeCoefficients (CascadePath path, const FilterBank& bank) noexcept { prepare (path, bank); }

    /** Lays out `bank`'s coefficients for `path`, which must be one this CPU runs. */
    void prepare (CascadePath path, const FilterBank& bank) noexcept;

    CascadePath path() const noexcept { return chosen; }

    // The layouts the wide paths read (in doubles, as registers hold them).
    // AVX-512 runs two stereo banks in one pass from their AVX layouts.
    static constexpr int stereoSize = 160, monoSize = 80, avxStereoSize = 140;
    const double* stereo() const noexcept { return stereoLayout.data(); }
    const double* mono() const noexcept { return monoLayout.data(); }
    const double* avxStereo() const noexcept { return avxStereoLayout.data(); }

private:
    CascadePath chosen = CascadePath::scalar;
    alignas (64) std::array<double, stereoSize> stereoLayout{};
    alignas (64) std::array<double, monoSize> monoLayout{};
    alignas (64) std::array<double, avxStereoSize> avxStereoLayout{};
};

/** Runs a whole block through a FilterBank, giving exactly the samples that
    FilterBank::process gives one at a time (same double arithmetic, same
    rounding to float between sections, no fused multiply-adds) and leaving
    the same filter state.

    The sections are skewed across samples: while section k works on sample
    n, section k + 1 works on sample n - 1, so the fourteen recursions run
    side by side instead of each waiting for the one before. Every section
    still sees its input sequence in order, so the result is unchanged.

    `coefficients` must have been prepared from `bank`'s present design; the
    path it was prepared for is the one that runs. `input` and `output` may be
    the same arrays. numChannels is 1 or 2; with 1 the state of channel 1 is
    left alone. */
void processCascadeBlock (const CascadeCoefficients& coefficients, FilterBank& bank, const float* const* input,
                          float* const* output, int numChannels, int numSamples) noexcept;

/** The same, laying the coefficients out for this one block. */
void processCascadeBlock (CascadePath path, FilterBank& bank, const float* const* input, float* const* output,
                          int numChannels, int numSamples) noexcept;

/** Both banks over the same input in one pass, as a crossfade needs: the two
    cascades are independent, so one fills the gaps the other's latencies
    leave. The same samples and state as two calls of processCascadeBlock;
    both coefficient sets must be for the same path, and the outputs must
    not be the input. */
void processCascadeBlocks (const CascadeCoefficients& firstCoefficients, FilterBank& first,
                           const CascadeCoefficients& secondCoefficients, FilterBank& second, const float* const* input,
                           float* const* firstOutput, float* const* secondOutput, int numChannels,
                           int numSamples) noexcept;

} // namespace ostrelo::kv
