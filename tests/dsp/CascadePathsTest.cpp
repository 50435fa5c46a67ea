// Every compiled form of the block cascade gives FilterBank::process's samples
// and filter state bit for bit. Which form runs depends on the CPU, so all the
// ones this machine can run are checked against the plain per-sample bank and
// thereby against each other.
#include "dsp/StereoCascade.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace ostrelo::kv
{
namespace
{
std::vector<CascadePath> runnablePaths()
{
    // Collects, in the order scalar, SSE2, AVX, AVX-512, the paths cascadePathRuns accepts on this
    // CPU.
    std::vector<CascadePath> paths;
    for (const auto path : {CascadePath::scalar, CascadePath::sse2, CascadePath::avx, CascadePath::avx512})
        if (cascadePathRuns (path))
            paths.push_back (path);
    return paths;
}

bool sameBits (float a, float b)
{
    // Comparing the bytes separates −0.0 from +0.0 and NaN from NaN, which == cannot do. The
    // bit-for-bit checks depend on that.
    return std::memcmp (&a, &b, sizeof a) == 0;
}

bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

::testing::AssertionResult sameState (const FilterBank& actual, const FilterBank& expected, int channels)
{
    // Compares both delay values of all 14 sections, per channel, and stops at the first
    // difference.
    for (size_t k = 0; k < 14; ++k)
        for (size_t ch = 0; ch < (size_t) channels; ++ch)
            if (!sameBits (actual.sections[k].z1[ch], expected.sections[k].z1[ch]) ||
                !sameBits (actual.sections[k].z2[ch], expected.sections[k].z2[ch]))
                return ::testing::AssertionFailure()
                       << "section " << k << " channel " << ch << ": z1 " << actual.sections[k].z1[ch] << " vs "
                       << expected.sections[k].z1[ch];
    return ::testing::AssertionSuccess();
}

/** A random design: a rate hosts use (the low ones pull the top bands down)
    and gains well beyond what a correction uses. */
FilterBank randomDesign (std::mt19937& rng)
{
    // All seven rates are reachable, since the index runs from 0 to 6 inclusive.
    const double rates[] = {16000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0};
    std::uniform_real_distribution<float> gain (-15.0f, 15.0f);
    std::array<float, 14> gains{};
    for (auto& g : gains)
        g = gain (rng);
    FilterBank bank;
    // Each of the 14 sections gets its own gain drawn from ±15 dB.
    bank.configure (rates[std::uniform_int_distribution<size_t> (0, 6) (rng)], gains);
    return bank;
}

/** Noise at a random level, now and then silence, a full-scale step or a tiny signal. */
std::vector<float> randomSignal (std::mt19937& rng, int n)
{
    const float levels[] = {1.0f, 0.3f, 1.0e-3f, 1.0e-6f, 0.0f, 4.0f};
    // One level per signal. The 0 level gives silence and 4.0 goes beyond full scale.
    std::normal_distribution<float> gauss (0.0f, levels[std::uniform_int_distribution<size_t> (0, 5) (rng)]);
    std::vector<float> s ((size_t) n);
    for (auto& x : s)
        x = gauss (rng);
    // One signal in four jumps to 1.0 from a random sample to its end. The n > 0 test keeps the
    // modulo off zero.
    if (n > 0 && rng() % 4 == 0)
        std::fill (s.begin() + (long) (rng() % (unsigned) n), s.end(), 1.0f);
    return s;
}

/** Block sizes around the fourteen-sample skew, and longer ones. */
int randomBlockSize (std::mt19937& rng)
{
    // Sizes around one and two multiples of 14, plus 0 and long blocks, exercise every way a block
    // can split.
    const int sizes[] = {0, 1, 2, 7, 12, 13, 14, 15, 16, 27, 28, 29, 64, 100, 511, 512, 1500};
    return sizes[std::uniform_int_distribution<size_t> (0, std::size (sizes) - 1) (rng)];
}

TEST (CascadePaths, TheScalarAndSse2PathsAreAvailableAndTheFastestIsOneThatRuns)
{
    EXPECT_TRUE (cascadePathRuns (CascadePath::scalar));
#if defined(__x86_64__) || defined(_M_X64)
    EXPECT_TRUE (cascadePathRuns (CascadePath::sse2));
#endif
    EXPECT_TRUE (cascadePathRuns (fastestCascadePath()));
    // Records the chosen path among the test's reported properties.
    RecordProperty ("fastest_path", cascadePathName (fastestCascadePath()));
}

/** Random designs, random signals, random block sizes: each path, alone and
    with two banks in one pass, against the per-sample bank. */
class EveryPath : public ::testing::TestWithParam<int>
{
};

TEST_P (EveryPath, GivesThePerSampleBanksSamplesAndStateBitForBit)
{
    const int channels = GetParam();
    const auto paths = runnablePaths();
    for (const auto path : {CascadePath::avx, CascadePath::avx512})
        if (!cascadePathRuns (path))
            std::cout << "This CPU cannot run the " << cascadePathName (path) << " path: it is not checked here.\n";

    for (const auto path : paths)
    {
        SCOPED_TRACE (cascadePathName (path));
        // The same seed for every path gives each path identical designs, signals and block sizes.
        // Matching the per-sample bank therefore also makes the paths match one another.
        std::mt19937 rng (20240u + (unsigned) channels);
        for (int design = 0; design < 40; ++design)
        {
            FilterBank first = randomDesign (rng), second = randomDesign (rng);
            // Copies taken before any processing. The plain banks run the per-sample reference
            // from the same starting state.
            FilterBank plainFirst = first, plainSecond = second;
            // Coefficient layouts prepared once per design and reused across blocks, while the
            // filter state carries over from block to block.
            const CascadeCoefficients firstCoefficients (path, first), secondCoefficients (path, second);

            for (int block = 0; block < 12; ++block)
            {
                const int n = randomBlockSize (rng);
                std::vector<std::vector<float>> in, outFirst, outSecond;
                for (int ch = 0; ch < channels; ++ch)
                {
                    in.push_back (randomSignal (rng, n));
                    outFirst.emplace_back ((size_t) n);
                    outSecond.emplace_back ((size_t) n);
                }
                // With one channel, both entries point at channel 0's buffers.
                const float* inputs[2] = {in[0].data(), in.back().data()};
                float* firstOutputs[2] = {outFirst[0].data(), outFirst.back().data()};
                float* secondOutputs[2] = {outSecond[0].data(), outSecond.back().data()};

                // One bank at a time, laying out the coefficients for the block
                // or using the prepared ones, or both banks in one pass.
                if (block % 3 == 0)
                {
                    processCascadeBlock (path, first, inputs, firstOutputs, channels, n);
                    processCascadeBlock (path, second, inputs, secondOutputs, channels, n);
                }
                else if (block % 3 == 1)
                {
                    processCascadeBlock (firstCoefficients, first, inputs, firstOutputs, channels, n);
                    processCascadeBlock (secondCoefficients, second, inputs, secondOutputs, channels, n);
                }
                else
                {
                    processCascadeBlocks (firstCoefficients, first, secondCoefficients, second, inputs, firstOutputs,
                                          secondOutputs, channels, n);
                }

                // The reference runs sample by sample after the block, advancing the plain banks
                // in the same order the block path did.
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        const float x = in[(size_t) ch][(size_t) i];
                        const float a = plainFirst.process (x, ch), b = plainSecond.process (x, ch);
                        ASSERT_TRUE (sameBits (outFirst[(size_t) ch][(size_t) i], a) &&
                                     sameBits (outSecond[(size_t) ch][(size_t) i], b))
                            << "design " << design << ", block " << block << " (" << n << " samples), channel " << ch
                            << ", sample " << i << ": " << outFirst[(size_t) ch][(size_t) i] << " / "
                            << outSecond[(size_t) ch][(size_t) i] << " instead of " << a << " / " << b;
                    }
                // State is compared after every block, so block boundaries, including empty
                // blocks, must leave the delays exactly as the per-sample bank does.
                ASSERT_TRUE (sameState (first, plainFirst, channels)) << "design " << design << ", block " << block;
                ASSERT_TRUE (sameState (second, plainSecond, channels)) << "design " << design << ", block " << block;
            }

            // A mono run leaves channel 1 alone.
            for (size_t k = 0; k < 14 && channels == 1; ++k)
                ASSERT_TRUE (first.sections[k].z1[1] == 0.0 && first.sections[k].z2[1] == 0.0);
        }
    }
}

// The same pointers serve as input and output. `in` keeps an untouched copy to feed the reference
// bank.
TEST_P (EveryPath, MayWriteItsOutputOverItsInput)
{
    const int channels = GetParam();
    for (const auto path : runnablePaths())
    {
        SCOPED_TRACE (cascadePathName (path));
        std::mt19937 rng (7u);
        FilterBank bank = randomDesign (rng), plain = bank;
        for (const int n : {1, 13, 14, 40, 700})
        {
            std::vector<std::vector<float>> io;
            for (int ch = 0; ch < channels; ++ch)
                io.push_back (randomSignal (rng, n));
            const auto in = io;
            float* pointers[2] = {io[0].data(), io.back().data()};
            processCascadeBlock (path, bank, pointers, pointers, channels, n);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (
                        sameBits (io[(size_t) ch][(size_t) i], plain.process (in[(size_t) ch][(size_t) i], ch)))
                        << n << " samples, channel " << ch << ", sample " << i;
        }
    }
}

// Runs each parameterised test with one and with two channels, named Mono and Stereo.
INSTANTIATE_TEST_SUITE_P (Layouts, EveryPath, ::testing::Values (1, 2),
                          [] (const auto& instance) { return std::string (instance.param == 1 ? "Mono" : "Stereo"); });
} // namespace
} // namespace ostrelo::kv
