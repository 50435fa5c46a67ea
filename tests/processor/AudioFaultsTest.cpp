// What a professional plug-in meets in real sessions: NaN and infinite
// samples from a broken source upstream, and a model parameter under dense
// automation.
#include "AudioTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace audio_test;
using Probe = KavorinAudioProcessorTestProbe;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

std::unique_ptr<KavorinAudioProcessor> makeProcessor (bool modeOn, int prepared = blockSize)
{
    auto p = std::make_unique<KavorinAudioProcessor>();
    p->setSourceIndex (0);
    p->setDestinationIndex (25);
    p->setListeningToDestination (modeOn);
    p->prepareToPlay (rate, prepared);
    return p;
}

//==============================================================================
struct Burst
{
    const char* name;
    float value;
    int start, length; ///< within the bad block
    bool bothChannels;
    bool modeOn;
    bool duringFade; ///< a design change arms a fade one block before
};

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

class NonFiniteInput : public ::testing::TestWithParam<Burst>
{
};

/** Two instances hear the same signal, one of them with a burst of bad
    samples in one block: from the next block on its output is finite, and
    once the filters have settled it is the other's again. */
TEST_P (NonFiniteInput, NeverOutlivesItsBlock)
{
    const auto& burst = GetParam();
    auto hit = makeProcessor (burst.modeOn);
    auto clean = makeProcessor (burst.modeOn);

    const int badBlock = 100, blocks = 100 + 1 + 2 * 94; // two seconds after the bad block
    const int total = blocks * blockSize;
    const auto input = noise (2, total, 61, 0.3f);
    Signal damaged = input;
    for (int ch = 0; ch < (burst.bothChannels ? 2 : 1); ++ch)
        for (int i = 0; i < burst.length; ++i)
            damaged[(size_t) ch][(size_t) (badBlock * blockSize + burst.start + i)] = burst.value;

    const std::vector<int> schedule ((size_t) blocks, blockSize);
    auto changes = [&] (KavorinAudioProcessor& p, int b)
    {
        if (burst.duringFade && b == badBlock - 1)
            p.setDestinationIndex (300);
    };
    const auto a = runBlocks (*hit, damaged, schedule, [&] (int b) { changes (*hit, b); });
    const auto b = runBlocks (*clean, input, schedule, [&] (int n) { changes (*clean, n); });

    const int firstFinite = (badBlock + 1) * blockSize;
    const int settled = firstFinite + (int) rate;
    double largestSettledDifference = 0.0;
    for (size_t ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
        {
            const float y = a[ch][(size_t) i];
            const bool same = std::memcmp (&y, &b[ch][(size_t) i], sizeof y) == 0;
            ASSERT_TRUE (same || i >= badBlock * blockSize) << "before the burst, sample " << i;
            ASSERT_TRUE (same || ch == 0 || burst.bothChannels)
                << "the untouched channel goes on undisturbed, sample " << i;
            ASSERT_TRUE (std::isfinite (y) || i < firstFinite) << "channel " << ch << " sample " << i;
            if (i >= settled)
                largestSettledDifference =
                    std::max (largestSettledDifference, std::abs ((double) y - (double) b[ch][(size_t) i]));
        }
    EXPECT_LE (largestSettledDifference, 1.0e-5);
    RecordProperty ("largest_difference_after_1s", juce::String (largestSettledDifference, 9).toStdString());

    // With the mode fully off the output is the input times the trim whatever
    // the banks hold: the same as the clean instance's, but for the bad
    // samples themselves.
    if (!burst.modeOn)
        for (size_t ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
            {
                const float x = damaged[ch][(size_t) i], y = a[ch][(size_t) i];
                const bool same = std::memcmp (&y, &b[ch][(size_t) i], sizeof y) == 0;
                ASSERT_TRUE (std::isfinite (x) ? same : !std::isfinite (y)) << "channel " << ch << " sample " << i;
            }
}

INSTANTIATE_TEST_SUITE_P (Bursts, NonFiniteInput,
                          ::testing::Values (Burst{"OneNaN", nan, 200, 1, true, true, false},
                                             Burst{"TenNaNs", nan, 100, 10, true, true, false},
                                             Burst{"PlusInfinity", inf, 0, 1, true, true, false},
                                             Burst{"MinusInfinity", -inf, 511, 1, true, true, false},
                                             Burst{"AWholeBlockOfNaN", nan, 0, blockSize, true, true, false},
                                             Burst{"NaNOnTheLeftOnly", nan, 300, 3, false, true, false},
                                             Burst{"InfinityDuringAFade", inf, 50, 2, true, true, true},
                                             Burst{"NaNWithTheModeOff", nan, 100, 10, true, false, false},
                                             Burst{"InfinityWithTheModeOffDuringAFade", -inf, 7, 1, true, false, true}),
                          [] (const auto& instance) { return std::string (instance.param.name); });

//==============================================================================
/** Largest difference between neighbouring output samples, both channels. */
double largestStep (const Signal& s, size_t from)
{
    double largest = 0.0;
    for (const auto& channel : s)
        for (size_t i = std::max<size_t> (from, 1); i < channel.size(); ++i)
            largest = std::max (largest, std::abs ((double) channel[i] - (double) channel[i - 1]));
    return largest;
}

Signal sine (double frequency, int samples)
{
    Signal s (2, std::vector<float> ((size_t) samples));
    for (int i = 0; i < samples; ++i)
        s[0][(size_t) i] = s[1][(size_t) i] =
            0.5f * (float) std::sin (2.0 * 3.14159265358979323846 * frequency * i / rate);
    return s;
}

struct Automation
{
    double frequency;
    double everyMs;
};

class DestinationAutomation : public ::testing::TestWithParam<Automation>
{
};

/** "destination" automated every few milliseconds while a sine plays. Each
    new design is crossfaded in, so the output may move no faster than the
    sine does through the steadiest of those designs, give or take what the
    blend of two of them adds. */
TEST_P (DestinationAutomation, MakesNoStepBeyondWhatASteadyCorrectionMakes)
{
    const auto [frequency, everyMs] = GetParam();
    // Designs far apart, FLAT among them, all at the trim of the default pair
    // or not: the trim ramps with every change as well.
    const int designs[] = {0, 25, 408, 120, 3, 250, 77, 333};
    constexpr int block = 16;

    // What each design does to the sine once it has settled.
    double steady = 0.0;
    for (const int d : designs)
    {
        auto p = makeProcessor (true, block);
        p->setDestinationIndex (d);
        const auto out = runBlocks (*p, sine (frequency, 36000), std::vector<int> (36000 / block, block));
        steady = std::max (steady, largestStep (out, 24000));
    }

    auto p = makeProcessor (true, block);
    const auto input = sine (frequency, (int) (3.0 * rate));
    const std::vector<int> schedule (input[0].size() / block, block);
    const int settle = (int) (0.5 * rate);
    const double interval = everyMs * rate / 1000.0;
    int changes = 0, last = 25;
    const auto out = runBlocks (*p, input, schedule,
                                [&] (int b)
                                {
                                    const int at = b * block - settle;
                                    if (at >= 0 && at < (int) (2.0 * rate) && at >= (int) (changes * interval))
                                    {
                                        last = designs[(size_t) (changes % 8)];
                                        p->setDestinationIndex (last);
                                        ++changes;
                                    }
                                });

    const double automated = largestStep (out, (size_t) settle);
    EXPECT_LE (automated, 1.5 * steady) << "steady " << steady << ", automated " << automated;
    RecordProperty ("largest_step_ratio", juce::String (automated / steady, 3).toStdString());

    // Half a second after the last change the final design is the one heard,
    // and no fade is left running.
    ostrelo::kv::FilterBank final;
    final.configure (rate, KavorinAudioProcessor::calculateCorrection (0, last, rate).bandGainsDb);
    EXPECT_EQ (Probe::crossfadeRemaining (*p), 0);
    EXPECT_FALSE (Probe::isProfileDirty (*p));
    for (size_t k = 0; k < 14; ++k)
        EXPECT_TRUE (Probe::currentBank (*p).sections[k].b0 == final.sections[k].b0 &&
                     Probe::currentBank (*p).sections[k].a2 == final.sections[k].a2)
            << "section " << k;
}

INSTANTIATE_TEST_SUITE_P (Rates, DestinationAutomation,
                          ::testing::Values (Automation{1000.0, 2.0}, Automation{1000.0, 5.0}, Automation{1000.0, 17.0},
                                             Automation{80.0, 2.0}, Automation{80.0, 5.0}, Automation{80.0, 17.0}),
                          [] (const auto& instance)
                          {
                              return std::to_string ((int) instance.param.frequency) + "HzEvery" +
                                     std::to_string ((int) instance.param.everyMs) + "ms";
                          });
} // namespace
