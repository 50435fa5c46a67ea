#pragma once

// The skewed block run shared by the wide kernels. Each kernel file includes
// this inside its own instruction-set region, so everything here is compiled
// for that file's instruction set and stays internal to it.
//
// At tick t section k works on sample t - k, taking the output that section
// k - 1 made at tick t - 1, so the fourteen recursions advance side by side
// and a block of n samples takes n + 13 ticks. A layout puts sections
// `registers` apart into one register (section k in register k % registers),
// so register j's input is register j - 1's output of the previous tick, and
// only register 0 takes the new sample and the top register's outputs.
//
// A section that has no sample at a tick (section k before tick k or after
// tick n - 1 + k) may compute anyway: nobody reads what it makes. What
// matters is its state, so section k's state comes from the bank just before
// tick k and goes back to the bank just after tick n - 1 + k, its last step.
//
// A layout provides: `registers`, `outputRegister` (the register of section
// 13), the types Sample, Rounded and Vector, loadCoefficients(packed) (the
// layout its static pack(bank, packed) made), loadState<k>(bank),
// storeState<k>(bank), first(sample) (register 0's input), out[j],
// step<j>(input) (which returns the rounded outputs and keeps them as
// out[j]), and the static loadSample(input, i) and storeSample(output, i,
// rounded) for section 13's lanes.
#include "CascadeKernels.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#define KAVORIN_SKEW_INLINE __attribute__ ((always_inline)) inline

namespace ostrelo::kv::cascade_detail
{
namespace
{
template <typename Layout>
constexpr unsigned allRegisters = (1u << Layout::registers) - 1u;

template <int J, unsigned Working, typename Layout>
KAVORIN_SKEW_INLINE void stepRegister (Layout& lanes, typename Layout::Vector first,
                                       typename Layout::Rounded& rounded) noexcept
{
    if constexpr (((Working >> J) & 1u) != 0)
    {
        typename Layout::Rounded r;
        if constexpr (J == 0)
            r = lanes.template step<0> (first);
        else
            r = lanes.template step<J> (lanes.out[J - 1]);
        if constexpr (J == Layout::outputRegister)
            rounded = r;
    }
}

/** One tick of the registers in `Working`, highest first so that each reads
    the register below before that one changes. Returns the rounded outputs
    of the register that holds section 13. */
template <unsigned Working, typename Layout, std::size_t... J>
KAVORIN_SKEW_INLINE typename Layout::Rounded tick (Layout& lanes, typename Layout::Sample sample,
                                                   std::index_sequence<J...>) noexcept
{
    constexpr int top = Layout::registers - 1;
    const auto first = lanes.first (sample);
    typename Layout::Rounded rounded{};
    (stepRegister<top - (int) J, Working> (lanes, first, rounded), ...);
    return rounded;
}

template <typename Layout, unsigned Working = allRegisters<Layout>>
KAVORIN_SKEW_INLINE typename Layout::Rounded tick (Layout& lanes, typename Layout::Sample sample) noexcept
{
    return tick<Working> (lanes, sample, std::make_index_sequence<Layout::registers>{});
}

/** Registers with a section that has a sample at tick T of a block's first
    fourteen (register j's lowest section is j). */
template <typename Layout>
constexpr unsigned workingAtStart (int t)
{
    unsigned working = 0;
    for (int j = 0; j < Layout::registers; ++j)
        if (j <= t)
            working |= 1u << j;
    return working;
}

/** Registers with a section that has a sample at tick n - 1 + E, when
    sections before E have had their last. */
template <typename Layout>
constexpr unsigned workingAtEnd (int e)
{
    unsigned working = 0;
    for (int j = 0; j < Layout::registers; ++j)
    {
        int highest = j;
        for (int k = j; k < numSections; k += Layout::registers)
            highest = k;
        if (highest >= e)
            working |= 1u << j;
    }
    return working;
}

/** Section k's state in from, or out to, the bank (k = 0..13, known at run time). */
template <typename Layout, std::size_t... K>
KAVORIN_SKEW_INLINE void loadStateOf (Layout& lanes, const typename Layout::Bank& bank, int k,
                                      std::index_sequence<K...>) noexcept
{
    ((k == (int) K ? lanes.template loadState<(int) K> (bank) : void()), ...);
}

template <typename Layout, std::size_t... K>
KAVORIN_SKEW_INLINE void storeStateOf (const Layout& lanes, typename Layout::Bank& bank, int k,
                                       std::index_sequence<K...>) noexcept
{
    ((k == (int) K ? lanes.template storeState<(int) K> (bank) : void()), ...);
}

constexpr auto allSections = std::make_index_sequence<numSections>{};

// The banks are unrolled at compile time (B), so each one's registers stay
// registers rather than an array indexed at run time.

/** A tick of the first fourteen: section t starts (and in a block of
    fewer than fourteen samples, section t - n + 1 has had its last one). */
template <std::size_t B, typename Layout, int count, typename Output>
KAVORIN_SKEW_INLINE void startTick (Layout (&lanes)[count], typename Layout::Bank* const (&banks)[count],
                                    typename Layout::Sample sample, Output (&outputs)[count], int t, int n) noexcept
{
    loadStateOf (lanes[B], *banks[B], t, allSections);
    const auto rounded = tick (lanes[B], sample);
    if (t >= lag)
        Layout::storeSample (outputs[B], t - lag, rounded);
    if (t >= n - 1)
        storeStateOf (lanes[B], *banks[B], t - n + 1, allSections);
}

template <std::size_t B, typename Layout, int count, typename Output>
KAVORIN_SKEW_INLINE void fullTick (Layout (&lanes)[count], typename Layout::Sample sample, Output (&outputs)[count],
                                   int t) noexcept
{
    Layout::storeSample (outputs[B], t - lag, tick (lanes[B], sample));
}

/** A tick of the last thirteen or so: section t - n + 1 has its last sample. */
template <std::size_t B, typename Layout, int count, typename Output>
KAVORIN_SKEW_INLINE void endTick (Layout (&lanes)[count], typename Layout::Bank* const (&banks)[count],
                                  typename Layout::Sample sample, Output (&outputs)[count], int t, int n) noexcept
{
    Layout::storeSample (outputs[B], t - lag, tick (lanes[B], sample));
    storeStateOf (lanes[B], *banks[B], t - n + 1, allSections);
}

/** The first and last fourteen ticks of a block of more than fourteen
    samples, laid out one by one: each knows which section starts or ends
    and skips the registers that have nothing to do. */
template <int T, std::size_t B, typename Layout, int count, typename Output>
KAVORIN_SKEW_INLINE void firstTickOf (Layout (&lanes)[count], typename Layout::Bank* const (&banks)[count],
                                      typename Layout::Sample sample, Output (&outputs)[count]) noexcept
{
    lanes[B].template loadState<T> (*banks[B]);
    const auto rounded = tick<Layout, workingAtStart<Layout> (T)> (lanes[B], sample);
    if constexpr (T == lag)
        Layout::storeSample (outputs[B], 0, rounded);
}

template <int T, std::size_t... B, typename Layout, int count, typename Input, typename Output>
KAVORIN_SKEW_INLINE void firstTick (Layout (&lanes)[count], typename Layout::Bank* const (&banks)[count], Input input,
                                    Output (&outputs)[count]) noexcept
{
    const auto sample = Layout::loadSample (input, T);
    (firstTickOf<T, B> (lanes, banks, sample, outputs), ...);
}

template <int E, std::size_t... B, typename Layout, int count, typename Output>
KAVORIN_SKEW_INLINE void lastTick (Layout (&lanes)[count], typename Layout::Bank* const (&banks)[count],
                                   typename Layout::Sample sample, Output (&outputs)[count], int n) noexcept
{
    (Layout::storeSample (outputs[B], n - 1 + E - lag, tick<Layout, workingAtEnd<Layout> (E)> (lanes[B], sample)), ...);
    (lanes[B].template storeState<E> (*banks[B]), ...);
}

template <std::size_t... B, std::size_t... T, typename Layout, int count, typename Input, typename Output>
KAVORIN_SKEW_INLINE void firstTicks (Layout (&lanes)[count], typename Layout::Bank* const (&banks)[count], Input input,
                                     Output (&outputs)[count], std::index_sequence<B...>,
                                     std::index_sequence<T...>) noexcept
{
    (firstTick<(int) T, B...> (lanes, banks, input, outputs), ...);
}

template <std::size_t... B, std::size_t... E, typename Layout, int count, typename Output>
KAVORIN_SKEW_INLINE void lastTicks (Layout (&lanes)[count], typename Layout::Bank* const (&banks)[count],
                                    typename Layout::Sample sample, Output (&outputs)[count], int n,
                                    std::index_sequence<B...>, std::index_sequence<E...>) noexcept
{
    (lastTick<(int) E, B...> (lanes, banks, sample, outputs, n), ...);
}

/** Runs `count` banks (1 or 2) over one block, tick by tick in one loop, so
    that with two the independent cascades fill each other's gaps. Each
    tick reads its sample before it writes an output, so the input may be
    the first output. */
template <typename Layout, int count, typename Input, typename Output, std::size_t... B>
KAVORIN_SKEW_INLINE void runBlock (const typename Layout::Packed (&packed)[count],
                                   typename Layout::Bank* const (&banks)[count], Input input, Output (&outputs)[count],
                                   int n, std::index_sequence<B...>) noexcept
{
    Layout lanes[count];
    (lanes[B].loadCoefficients (packed[B]), ...);

    // One bank over a long block: the first and last ticks laid out one by
    // one. Two banks take the loop below throughout: laid out, their code
    // grew past what paid off (27 against 36 ns per frame in 16-sample
    // blocks here).
    if (count == 1 && n > numSections)
    {
        firstTicks (lanes, banks, input, outputs, std::index_sequence<B...>{}, allSections);
        for (int t = numSections; t < n - 1; ++t)
        {
            const auto sample = Layout::loadSample (input, t);
            (fullTick<B> (lanes, sample, outputs, t), ...);
        }
        lastTicks (lanes, banks, Layout::loadSample (input, n - 1), outputs, n, std::index_sequence<B...>{},
                   allSections);
        return;
    }

    // Section t starts at tick t and section t - n + 1 has its last sample
    // then (in a block of at most fourteen samples the two overlap).
    int t = 0;
    for (; t < std::min (numSections, n + lag); ++t)
    {
        const auto sample = Layout::loadSample (input, std::min (t, n - 1));
        (startTick<B> (lanes, banks, sample, outputs, t, n), ...);
    }

    for (; t < n - 1; ++t)
    {
        const auto sample = Layout::loadSample (input, t);
        (fullTick<B> (lanes, sample, outputs, t), ...);
    }

    const auto last = Layout::loadSample (input, n - 1);
    for (; t < n + lag; ++t)
        (endTick<B> (lanes, banks, last, outputs, t, n), ...);
}

template <typename Layout, int count, typename Input, typename Output>
KAVORIN_SKEW_INLINE void runBlock (const typename Layout::Packed (&packed)[count],
                                   typename Layout::Bank* const (&banks)[count], Input input, Output (&outputs)[count],
                                   int n) noexcept
{
    runBlock<Layout> (packed, banks, input, outputs, n, std::make_index_sequence<(std::size_t) count>{});
}
} // namespace
} // namespace ostrelo::kv::cascade_detail

#undef KAVORIN_SKEW_INLINE
