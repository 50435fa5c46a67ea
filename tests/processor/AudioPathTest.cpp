// The realtime path: bank crossfade, mode and trim ramps, layouts, scratch
// growth, and equality with the plain sample-by-sample formulation.
#include "AudioTestSupport.h"
#include "LiteralAudioPath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <numeric>

using namespace audio_test;
using Probe = KavorinAudioProcessorTestProbe;

namespace
{
// Every processor and reference model here runs at this rate. The fade and ramp lengths are in
// samples at 48 kHz: 1440 is 0.03 s, the same 0.03 × rate that the bad-rate check expects of
// crossfadeLength, and 960 is 0.02 s. trimAfterPrepare is the exact float the processor's current
// trim holds straight after prepareToPlay, and the first trim ramp starts from it.
constexpr double rate = 48000.0;
constexpr int fadeLength = 1440;
constexpr int rampLength = 960;
const float trimAfterPrepare = (float) std::pow (10.0, -0.025);

// The source/destination pair that makeProcessor and most expectations use unless a case picks
// another.
constexpr int sourceIndex = 0;
constexpr int defaultDestination = 25;

// The 14 band gains in dB for source 0 at 48 kHz. ReferenceCascade and FilterBank::configure build
// the expected filter from them.
std::array<float, 14> gainsFor (int destination)
{
    return KavorinAudioProcessor::calculateCorrection (sourceIndex, destination, rate).bandGainsDb;
}

// Turns the correction's safetyAttenuationDb into the linear trim through trimFor, the same helper
// the processor's trimTarget is compared against.
float trimForDestination (int destination)
{
    return trimFor (KavorinAudioProcessor::calculateCorrection (sourceIndex, destination, rate).safetyAttenuationDb);
}

/** Destinations whose correction has the same trim as the default one, so
    tests that change the design can keep the trim out of the picture. */
std::vector<int> destinationsWithDefaultTrim (size_t count)
{
    // The default pair's correction is the yardstick. The list starts with the default destination
    // itself, so element 0 is always 25 and the others are what a change moves to.
    const auto wanted = KavorinAudioProcessor::calculateCorrection (sourceIndex, defaultDestination, rate);
    std::vector<int> found{defaultDestination};
    // Scans destinations 1 to 408 and stops once `count` are found. It can return fewer, so
    // callers ASSERT_EQ the size before indexing.
    for (int d = 1; d <= 408 && found.size() < count; ++d)
    {
        const auto c = KavorinAudioProcessor::calculateCorrection (sourceIndex, d, rate);
        // Exact equality on the trim but not on the gains: the design really changes while the
        // trim target stays put.
        if (d != defaultDestination && c.safetyAttenuationDb == wanted.safetyAttenuationDb &&
            c.bandGainsDb != wanted.bandGainsDb)
            found.push_back (d);
    }
    return found;
}

// Indices and mode are set before prepareToPlay, so the prepared processor already holds this
// design as its pending bank and arms its first fade from pass-through.
std::unique_ptr<KavorinAudioProcessor> makeProcessor (bool modeOn, int destination = defaultDestination)
{
    auto p = std::make_unique<KavorinAudioProcessor>();
    p->setSourceIndex (sourceIndex);
    p->setDestinationIndex (destination);
    p->setListeningToDestination (modeOn);
    p->prepareToPlay (rate, 512);
    return p;
}

// Splits `total` into full blocks plus one shorter remainder. For example, (512, 6000) gives
// eleven 512s and then 368, (500, 4000) gives eight 500s, and a total of 0 gives no blocks.
std::vector<int> blocksOf (int size, int total)
{
    std::vector<int> blocks (size_t (total / size), size);
    if (total % size != 0)
        blocks.push_back (total % size);
    return blocks;
}

// Walks only as many samples as `expected` has, so `actual` must be at least as long. The test is
// written as !(… <= tolerance) so that a NaN in the output counts as a miss. At most five misses
// are reported per channel.
void expectClose (const Signal& actual, const Signal& expected, double tolerance, const char* what)
{
    for (size_t ch = 0; ch < expected.size(); ++ch)
    {
        int bad = 0;
        for (size_t i = 0; i < expected[ch].size() && bad < 5; ++i)
            if (!(std::abs ((double) actual[ch][i] - (double) expected[ch][i]) <= tolerance))
            {
                ADD_FAILURE() << what << ": channel " << ch << " sample " << i << " is " << actual[ch][i]
                              << ", expected " << expected[ch][i];
                ++bad;
            }
    }
}

// The ramps step in float, so over their 960 steps they drift from exact
// linear values by up to a few hundred float roundings. One ramp step of the
// trim is still ten times this.
constexpr double tolerance = 4e-5;

//==============================================================================
struct Schedule
{
    // `name` becomes the test name after non-alphanumerics are replaced; `blocks` lists the
    // processBlock sizes in order.
    const char* name;
    std::vector<int> blocks;
};

class FirstFadeAfterPrepare : public ::testing::TestWithParam<Schedule>
{
};

// Right after prepare, a full fade from pass-through to the default design is armed while the trim
// ramps from trimAfterPrepare to the design's trim.
TEST_P (FirstFadeAfterPrepare, FadesFromPassThroughToTheDesignWhileTheTrimRamps)
{
    const auto& blocks = GetParam().blocks;
    const int total = std::accumulate (blocks.begin(), blocks.end(), 0);

    auto p = makeProcessor (true);
    EXPECT_EQ (Probe::crossfadeLength (*p), fadeLength);
    EXPECT_EQ (Probe::crossfadeRemaining (*p), fadeLength);
    EXPECT_EQ (Probe::trimCurrent (*p), trimAfterPrepare);
    const float g1 = trimForDestination (defaultDestination);
    EXPECT_EQ (Probe::trimTarget (*p), g1);

    const auto input = noise (2, total, 7);
    int processed = 0;
    const auto output =
        runBlocks (*p, input, blocks,
                   [&] (int b)
                   {
                       // The callback runs before each block, so `processed` is the sum of the
                       // blocks already done. With {1000, 1000, 1000}, the fade has 440 left
                       // before block 1 and 0 before block 2, and bank A stays current only while
                       // samples of the fade remain.
                       if (b > 0)
                       {
                           processed += blocks[(size_t) b - 1];
                           EXPECT_EQ (Probe::crossfadeRemaining (*p), std::max (0, fadeLength - processed))
                               << "before block " << b;
                           EXPECT_EQ (Probe::currentIsBankA (*p), processed < fadeLength) << "before block " << b;
                       }
                   });

    // Each channel gets its own fresh ReferenceCascade, so no filter state is shared between
    // channels.
    Signal expected = input;
    for (size_t ch = 0; ch < 2; ++ch)
    {
        ReferenceCascade design (rate, gainsFor (defaultDestination));
        for (int i = 0; i < total; ++i)
        {
            const double x = input[ch][(size_t) i];
            const double b = design.process (x);
            // The blend weight t is 0 at sample 0, so the first output is the trimmed dry sample.
            // The trim uses (i + 1)/960 and reaches g1 at i = 959. At i = 720, t is 0.5 and the
            // trim has covered 721/960 of the way.
            const double t = i < fadeLength ? (double) i / fadeLength : 1.0;
            const double g = i < rampLength ? trimAfterPrepare + (g1 - trimAfterPrepare) * (i + 1) / rampLength : g1;
            expected[ch][(size_t) i] = (float) (((b - x) * t + x) * g);
        }
    }
    expectClose (output, expected, tolerance, GetParam().name);
}

// The schedules cover block borders that fall inside the fade, exactly at its end, blocks of zero
// samples, and one block far longer than the prepared 512.
INSTANTIATE_TEST_SUITE_P (Schedules, FirstFadeAfterPrepare,
                          ::testing::Values (Schedule{"blocks of 512", blocksOf (512, 4096)},
                                             Schedule{"fade ends inside a block", {1000, 1000, 1000}},
                                             Schedule{"fade ends with a block", {1440, 600}},
                                             Schedule{"tiny and empty blocks", {0, 1, 13, 14, 0, 1411, 1, 600}},
                                             Schedule{"one block longer than prepared", {8192}}),
                          [] (const auto& instance)
                          {
                              // Test names may only hold letters, digits and underscores, so every
                              // other character becomes '_'.
                              std::string name = instance.param.name;
                              for (auto& c : name)
                                  if (!std::isalnum ((unsigned char) c))
                                      c = '_';
                              return name;
                          });

//==============================================================================
TEST (AudioPath, AChangeDuringAFadeWaitsForItToEndAndThenGetsAFullFadeOfItsOwn)
{
    // All three designs share the default trim, so g is constant and only the banks move.
    // designs[0] is the default destination.
    const auto designs = destinationsWithDefaultTrim (3);
    ASSERT_EQ (designs.size(), 3u);
    const float g = trimForDestination (designs[0]);

    auto p = makeProcessor (true, designs[0]);
    // The first 4096 samples (eight 512-blocks) let the initial fade from pass-through finish.
    // firstChange is 8, the index of the 480-sample gap block.
    const int settle = 4096, gap = 480, after = 4000;
    const auto input = noise (2, settle + gap + after, 11);

    std::vector<int> blocks = blocksOf (512, settle);
    blocks.push_back (gap);
    for (int b : blocksOf (500, after))
        blocks.push_back (b);
    const size_t firstChange = blocksOf (512, settle).size();

    // The fade to the second design runs from `settle` to fadeEnd, inside the
    // block that starts at blockAfter - 500; the third design is installed by
    // the block that starts after it.
    const int fadeEnd = settle + fadeLength;
    // fadeEnd is 4096 + 1440 = 5536. The 960 samples left after the gap need ceil(960/500) = 2
    // blocks of 500, so blockAfter = 4096 + 480 + 1000 = 5576. The fade ends inside the block that
    // starts at 5076, and the third design goes in with the block at 5576.
    const int blockAfter = settle + gap + 500 * ((fadeEnd - settle - gap + 499) / 500);

    int start = 0;
    const auto output = runBlocks (*p, input, blocks,
                                   [&] (int b)
                                   {
                                       if (b > 0)
                                           start += blocks[(size_t) b - 1];
                                       // The second design is requested before the gap block.
                                       // After those 480 samples, 960 of the fade remain, and the
                                       // third design is requested while that fade still runs.
                                       if ((size_t) b == firstChange)
                                           p->setDestinationIndex (designs[1]);
                                       if ((size_t) b == firstChange + 1)
                                       {
                                           EXPECT_EQ (Probe::crossfadeRemaining (*p), fadeLength - gap);
                                           p->setDestinationIndex (designs[2]);
                                       }
                                       // Only the block starting at 5076 falls in this window. The
                                       // change is still pending there, and the fade has max(0,
                                       // 5536 − 5076) = 460 samples left.
                                       if (start > settle + gap && start < blockAfter)
                                       {
                                           EXPECT_TRUE (Probe::isProfileDirty (*p)) << "waits at " << start;
                                           EXPECT_EQ (Probe::crossfadeRemaining (*p), std::max (0, fadeEnd - start));
                                       }
                                       // By 6076 the block at 5576 has taken the pending design
                                       // and started a full fade of its own, with 500 samples of
                                       // it gone.
                                       if (start == blockAfter + 500)
                                       {
                                           EXPECT_FALSE (Probe::isProfileDirty (*p));
                                           EXPECT_EQ (Probe::crossfadeRemaining (*p), fadeLength - 500);
                                       }
                                   });

    // The model starts the second and third cascades with fresh state at the sample their fades
    // begin. Each fade blends linearly from whatever was heard before: first to second, then
    // second to third.
    Signal expected = input;
    for (size_t ch = 0; ch < 2; ++ch)
    {
        ReferenceCascade first (rate, gainsFor (designs[0]));
        ReferenceCascade second (rate, gainsFor (designs[1]));
        ReferenceCascade third (rate, gainsFor (designs[2]));
        for (int i = 0; i < (int) input[ch].size(); ++i)
        {
            const double x = input[ch][(size_t) i];
            const double a = first.process (x);
            const double b = i >= settle ? second.process (x) : 0.0;
            const double c = i >= blockAfter ? third.process (x) : 0.0;
            double y = a;
            if (i >= settle && i < fadeEnd)
                y = (b - a) * (double) (i - settle) / fadeLength + a;
            else if (i >= fadeEnd && i < blockAfter)
                y = b;
            else if (i >= blockAfter)
                y = i < blockAfter + fadeLength ? (c - b) * (double) (i - blockAfter) / fadeLength + b : c;
            expected[ch][(size_t) i] = (float) (y * g);
        }
    }

    // The first design was faded in from pass-through; compare once it's alone.
    for (auto* s : {&expected, const_cast<Signal*> (&output)})
        for (auto& channel : *s)
            channel.erase (channel.begin(), channel.begin() + 2048);
    // The first 2048 samples are removed from both signals, because the model starts the first
    // design unfaded.
    expectClose (output, expected, tolerance, "deferred change");
}

TEST (AudioPath, AnEmptyBlockConsumesTheChangeAndArmsTheFadeButAdvancesNothing)
{
    // 4096 samples finish the initial fade, so any fade seen afterwards was armed by the change
    // made here.
    auto p = makeProcessor (true);
    runBlocks (*p, noise (2, 4096, 3), blocksOf (512, 4096));
    ASSERT_EQ (Probe::crossfadeRemaining (*p), 0);

    p->setDestinationIndex (100);
    p->setListeningToDestination (false);
    ASSERT_TRUE (Probe::isProfileDirty (*p));
    const bool wasA = Probe::currentIsBankA (*p);
    const float mixBefore = Probe::modeMixCurrent (*p);
    const float trimBefore = Probe::trimCurrent (*p);

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    // A zero-length block must still take the pending change. It clears the dirty flag, arms a
    // full fade and retargets the trim, but it leaves the bank choice, the mode mix and the
    // current trim where they were.
    p->processBlock (empty, midi);

    EXPECT_FALSE (Probe::isProfileDirty (*p));
    EXPECT_EQ (Probe::crossfadeRemaining (*p), fadeLength);
    EXPECT_EQ (Probe::currentIsBankA (*p), wasA);
    EXPECT_EQ (Probe::modeMixCurrent (*p), mixBefore);
    EXPECT_EQ (Probe::trimCurrent (*p), trimBefore);
    EXPECT_EQ (Probe::trimTarget (*p), trimForDestination (100));

    // The pending bank must hold exactly the coefficients a fresh FilterBank gets for destination
    // 100, section by section.
    ostrelo::kv::FilterBank designed;
    designed.configure (rate, gainsFor (100));
    for (size_t k = 0; k < 14; ++k)
    {
        EXPECT_EQ (Probe::pendingBank (*p).sections[k].b0, designed.sections[k].b0);
        EXPECT_EQ (Probe::pendingBank (*p).sections[k].a2, designed.sections[k].a2);
    }

    // The first real block then advances the armed fade by its full length.
    runBlocks (*p, noise (2, 100, 4), {100});
    EXPECT_EQ (Probe::crossfadeRemaining (*p), fadeLength - 100);
}

TEST (AudioPath, WithModeOffTheOutputIsTheInputTimesTheTrimExactly)
{
    // designs[1] has the default trim, so the design change at block 4 (sample 2048) leaves the
    // trim at g. The fade it starts must not show in the output while the mode is off.
    const auto designs = destinationsWithDefaultTrim (2);
    ASSERT_EQ (designs.size(), 2u);
    auto p = makeProcessor (false);
    const float g = trimForDestination (defaultDestination);

    // A design change at 2048 keeps a fade running over the checked samples.
    const auto input = noise (2, 6000, 5);
    const auto blocks = blocksOf (512, 6000);
    const auto output = runBlocks (*p, input, blocks,
                                   [&] (int b)
                                   {
                                       if (b == 4)
                                           p->setDestinationIndex (designs[1]);
                                   });

    // Checking starts at rampLength, when the trim ramp from trimAfterPrepare has ended. From
    // there the output must equal the float product input × g bit for bit.
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = rampLength; i < input[ch].size(); ++i)
            ASSERT_EQ (output[ch][i], input[ch][i] * g) << "channel " << ch << " sample " << i;
}

struct ModeSwitch
{
    const char* name;
    // `backAfter` is the number of samples after switching on at which the mode is switched off
    // again.
    int backAfter; ///< samples after switching on at which it is switched off again
};

class ModeRamp : public ::testing::TestWithParam<ModeSwitch>
{
};

TEST_P (ModeRamp, MovesLinearlyBetweenTrimmedDryAndTrimmedCorrected)
{
    auto p = makeProcessor (false);
    const float g = trimForDestination (defaultDestination);
    // The mode goes on at sample 4096, after the initial fade. The 2000-sample tail is longer than
    // one 960-sample ramp, so the ramp down completes.
    const int settle = 4096, backAfter = GetParam().backAfter, tail = 2000;
    const int total = settle + backAfter + tail;

    std::vector<int> blocks = blocksOf (512, settle);
    for (int b : blocksOf (480, backAfter))
        blocks.push_back (b);
    // switchOn indexes the first 480-block and switchOff the first tail block, so the mode stays
    // on for exactly `backAfter` samples.
    const size_t switchOn = blocksOf (512, settle).size();
    const size_t switchOff = blocks.size();
    for (int b : blocksOf (512, tail))
        blocks.push_back (b);

    const auto input = noise (2, total, 13);
    const auto output = runBlocks (*p, input, blocks,
                                   [&] (int b)
                                   {
                                       if ((size_t) b == switchOn)
                                           p->setListeningToDestination (true);
                                       if ((size_t) b == switchOff)
                                           p->setListeningToDestination (false);
                                   });

    // Up from 0 for `backAfter` samples, then down from wherever it got to.
    auto mixAt = [&] (int i) -> double
    {
        if (i < settle)
            return 0.0;
        const int up = i - settle;
        // Going up, the mix is (up + 1)/960, capped at 1. Turned back at 480, it has reached 0.5.
        // Going down, it falls from that height in steps of from/960, so a ramp down always lasts
        // 960 samples however far the ramp up got.
        if (up < backAfter)
            return std::min (1.0, (up + 1) / (double) rampLength);
        const double from = std::min (1.0, backAfter / (double) rampLength);
        const int down = up - backAfter;
        return std::max (0.0, from - from * (down + 1) / rampLength);
    };

    Signal expected = input;
    for (size_t ch = 0; ch < 2; ++ch)
    {
        ReferenceCascade design (rate, gainsFor (defaultDestination));
        for (int i = 0; i < total; ++i)
        {
            const double x = input[ch][(size_t) i];
            const double c = design.process (x);
            expected[ch][(size_t) i] = (float) (((c - x) * mixAt (i) + x) * g);
        }
        // Both signals drop the first 4096 samples, which hold only the initial fade with the mode
        // off.
        expected[ch].erase (expected[ch].begin(), expected[ch].begin() + settle);
    }
    Signal actual = output;
    for (auto& channel : actual)
        channel.erase (channel.begin(), channel.begin() + settle);
    expectClose (actual, expected, tolerance, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P (Switches, ModeRamp,
                          ::testing::Values (ModeSwitch{"full ramp up then down", 1920},
                                             ModeSwitch{"turned back half way", 480}),
                          [] (const auto& instance)
                          { return std::string (instance.param.backAfter == 480 ? "HalfWay" : "Full"); });

TEST (AudioPath, AMonoLayoutFiltersItsOneChannel)
{
    KavorinAudioProcessor p;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // The mono layout is set before prepareToPlay, so the scratch and banks are prepared for one
    // channel.
    ASSERT_TRUE (p.setBusesLayout (mono));
    p.setSourceIndex (sourceIndex);
    p.setDestinationIndex (defaultDestination);
    p.setListeningToDestination (true);
    p.prepareToPlay (rate, 256);

    const auto input = noise (1, 4000, 17);
    const auto output = runBlocks (p, input, blocksOf (256, 4000));

    const float g1 = trimForDestination (defaultDestination);
    Signal expected = input;
    ReferenceCascade design (rate, gainsFor (defaultDestination));
    for (int i = 0; i < 4000; ++i)
    {
        const double x = input[0][(size_t) i];
        const double b = design.process (x);
        const double t = i < fadeLength ? (double) i / fadeLength : 1.0;
        const double g = i < rampLength ? trimAfterPrepare + (g1 - trimAfterPrepare) * (i + 1) / rampLength : g1;
        expected[0][(size_t) i] = (float) (((b - x) * t + x) * g);
    }
    expectClose (output, expected, tolerance, "mono");

    // The second state slot of every section must stay at zero: a mono run touches only one
    // channel's state.
    for (const auto& s : Probe::currentBank (p).sections)
    {
        EXPECT_EQ (s.z1[1], 0.0);
        EXPECT_EQ (s.z2[1], 0.0);
    }
}

TEST (AudioPath, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto surround = juce::AudioChannelSet::create5point1();
    const auto disabled = juce::AudioChannelSet::disabled();
    struct Case
    {
        juce::AudioChannelSet in, out;
        bool accepted;
    };
    // Accepted only when input and output are the same set and that set is mono or stereo.
    // Mismatched, surround and disabled layouts are refused.
    const Case cases[] = {{mono, mono, true},       {stereo, stereo, true},      {stereo, mono, false},
                          {mono, stereo, false},    {surround, surround, false}, {disabled, disabled, false},
                          {stereo, disabled, false}};

    KavorinAudioProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

// One processor is prepared for 512 and one for 8192, the largest block here. Outputs that agree
// bit for bit show that slicing an oversized block changes nothing.
TEST (AudioPath, BlocksLongerThanPreparedAreProcessedInSlicesWithTheSameSamples)
{
    // Block sizes against the prepared 512: shorter, equal, longer by one,
    // several times longer and not a multiple, with changes of design and mode
    // landing while a fade and the ramps run across the slice borders.
    const std::vector<int> blocks{100, 512, 513, 8192, 1, 3000, 1024, 0, 5000};
    const int total = std::accumulate (blocks.begin(), blocks.end(), 0);
    const auto input = noise (2, total, 19);

    auto sliced = makeProcessor (true);
    auto whole = std::make_unique<KavorinAudioProcessor>();
    whole->setSourceIndex (sourceIndex);
    whole->setDestinationIndex (defaultDestination);
    whole->setListeningToDestination (true);
    whole->prepareToPlay (rate, 8192);

    // Block 3 is the 8192-sample block, so the design change lands just before it. The mode flips
    // at blocks 4 and 6, so fades and mode ramps cross the 512-sample slice borders.
    auto changes = [] (KavorinAudioProcessor& p, int b)
    {
        if (b == 3)
            p.setDestinationIndex (200);
        if (b == 4)
            p.setListeningToDestination (false);
        if (b == 6)
        {
            p.setDestinationIndex (7);
            p.setListeningToDestination (true);
        }
    };
    const auto a = runBlocks (*sliced, input, blocks, [&] (int b) { changes (*sliced, b); });
    const auto b = runBlocks (*whole, input, blocks, [&] (int n) { changes (*whole, n); });

    // Oversized blocks never grow either scratch buffer past the prepared size.
    EXPECT_EQ (Probe::scratchSamples (*sliced), 512) << "the scratch buffers keep the prepared size";
    EXPECT_EQ (Probe::pendingScratchSamples (*sliced), 512);
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < (size_t) total; ++i)
            ASSERT_EQ (std::memcmp (&a[ch][i], &b[ch][i], sizeof (float)), 0)
                << "channel " << ch << " sample " << i << ": " << a[ch][i] << " instead of " << b[ch][i];
}

TEST (AudioPath, ScratchFollowsThePreparedSizeWithAFloorForTinyAnnouncements)
{
    auto p = makeProcessor (true);
    EXPECT_EQ (Probe::scratchSamples (*p), 512);
    // Preparing again resizes both scratch buffers to the new block size. A prepared size of 1 is
    // raised to the 256-sample floor.
    p->prepareToPlay (rate, 8192);
    EXPECT_EQ (Probe::scratchSamples (*p), 8192);
    EXPECT_EQ (Probe::pendingScratchSamples (*p), 8192);
    p->prepareToPlay (rate, 1);
    EXPECT_EQ (Probe::scratchSamples (*p), 256) << "slices never get shorter than this";

    // Never prepared at all: blocks still run, in slices of that floor.
    KavorinAudioProcessor unprepared;
    unprepared.setListeningToDestination (true);
    const auto out = runBlocks (unprepared, noise (2, 3000, 21), {3000});
    EXPECT_EQ (Probe::scratchSamples (unprepared), 256);
    for (const auto& channel : out)
        for (float y : channel)
            ASSERT_TRUE (std::isfinite (y));
}

TEST (AudioPath, AnUnusableSampleRateKeepsThePreviousOneAndTheOutputFinite)
{
    const double badRates[] = {0.0, -44100.0, std::nan (""), std::numeric_limits<double>::infinity()};
    for (const double bad : badRates)
    {
        for (const double previous : {0.0, 44100.0}) // 0: a new instance, never prepared
        {
            KavorinAudioProcessor p;
            p.setListeningToDestination (true);
            if (previous > 0.0)
                p.prepareToPlay (previous, 512);
            // A rate of zero, below zero, NaN or infinite is ignored. The previous rate stays, or
            // 48000 for a new instance, and the crossfade length is still 0.03 × that rate, for
            // example 1323 at 44100.
            p.prepareToPlay (bad, 512);

            const double kept = previous > 0.0 ? previous : 48000.0;
            EXPECT_EQ (Probe::sampleRate (p), kept) << bad;
            EXPECT_EQ (Probe::crossfadeLength (p), (int) (0.03 * kept)) << bad;

            const auto output = runBlocks (p, noise (2, 4096, 23), blocksOf (512, 4096));
            for (const auto& channel : output)
                for (float y : channel)
                    ASSERT_TRUE (std::isfinite (y)) << "rate " << bad << " after " << previous;
            // A nonzero sample late in the run shows that the rejected rate did not simply silence
            // the output.
            EXPECT_GT (std::abs (output[0][4000]), 0.0f);
        }
    }
}

TEST (AudioPath, InstallsTheGainsAndTrimOfCalculateCorrection)
{
    struct Case
    {
        int source, destination;
        double rate;
    };
    // The cases cover rates from 16 kHz to 192 kHz and the highest source and destination indices,
    // 329 and 408.
    const Case cases[] = {{0, 0, 48000.0},    {0, 1, 44100.0},   {0, 25, 96000.0},    {329, 408, 48000.0},
                          {17, 300, 22050.0}, {100, 5, 16000.0}, {250, 200, 192000.0}};
    for (const auto& c : cases)
    {
        KavorinAudioProcessor p;
        p.setSourceIndex (c.source);
        p.setDestinationIndex (c.destination);
        p.prepareToPlay (c.rate, 512);

        const auto correction = KavorinAudioProcessor::calculateCorrection (c.source, c.destination, c.rate);
        ostrelo::kv::FilterBank designed;
        designed.configure (c.rate, correction.bandGainsDb);
        // After prepare, the pending bank must match a FilterBank configured from
        // calculateCorrection exactly, in all five coefficients of each section, and the trim
        // target must match too.
        for (size_t k = 0; k < 14; ++k)
        {
            const auto& got = Probe::pendingBank (p).sections[k];
            const auto& want = designed.sections[k];
            EXPECT_TRUE (got.b0 == want.b0 && got.b1 == want.b1 && got.b2 == want.b2 && got.a1 == want.a1 &&
                         got.a2 == want.a2)
                << "section " << k << " of " << c.source << "/" << c.destination << " at " << c.rate;
        }
        EXPECT_EQ (Probe::trimTarget (p), trimFor (correction.safetyAttenuationDb));
    }
}

//==============================================================================
/** A long run with random blocks, parameter changes and offline stretches
    must give the plain per-sample path's output bit for bit. */
class MatchesThePlainPath : public ::testing::TestWithParam<int>
{
};

TEST_P (MatchesThePlainPath, BitForBitOverALongRandomRun)
{
    const int channels = GetParam();
    // The seed depends only on the channel count, so each layout replays the same random run every
    // time.
    std::mt19937 rng (1234u + (unsigned) channels);
    auto uniform = [&] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };

    KavorinAudioProcessor p;
    if (channels == 1)
    {
        juce::AudioProcessor::BusesLayout mono;
        mono.inputBuses.add (juce::AudioChannelSet::mono());
        mono.outputBuses.add (juce::AudioChannelSet::mono());
        ASSERT_TRUE (p.setBusesLayout (mono));
    }
    int source = 3, destination = 40;
    bool modeOn = true;
    p.setSourceIndex (source);
    p.setDestinationIndex (destination);
    p.setListeningToDestination (modeOn);
    p.prepareToPlay (rate, 512);

    LiteralAudioPath plain;
    auto correction = [&] { return KavorinAudioProcessor::calculateCorrection (source, destination, rate); };
    // LiteralAudioPath starts from the same mode, gains and trim as the processor. From then on it
    // learns of changes only through setModeOn and install.
    plain.prepare (rate, 512, modeOn, correction().bandGainsDb, correction().safetyAttenuationDb);

    juce::AudioBuffer<float> mine (channels, 8192), theirs (channels, 8192);
    juce::MidiBuffer midi;
    std::normal_distribution<float> gauss (0.0f, 0.3f);
    bool designChanged = false;
    long long samples = 0;

    for (int block = 0; samples < 20 * (long long) rate; ++block)
    {
        // Out of each 100 rolls, 0–7 pick a destination, 8–10 a source and 11–19 flip the mode. A
        // roll of 99 also makes the block 8192 samples long, past the prepared 512.
        const int roll = uniform (0, 99);
        if (roll < 8)
        {
            // Choosing the model already chosen is no change and recomputes nothing.
            const int chosen = uniform (0, 408);
            designChanged = designChanged || chosen != destination;
            destination = chosen;
            p.setDestinationIndex (destination);
        }
        else if (roll < 11)
        {
            const int chosen = uniform (0, 329);
            designChanged = designChanged || chosen != source;
            source = chosen;
            p.setSourceIndex (source);
        }
        else if (roll < 20)
        {
            modeOn = !modeOn;
            p.setListeningToDestination (modeOn);
            plain.setModeOn (modeOn);
        }

        // Besides that roll, one block in ten is 0 to 16 samples long and the rest are 17 to 1100.
        // One block in twenty is silent.
        const int n = roll == 99 ? 8192 : uniform (0, 9) == 0 ? uniform (0, 16) : uniform (17, 1100);
        const bool silent = uniform (0, 19) == 0;
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                mine.setSample (ch, i, silent ? 0.0f : gauss (rng));

        // These views cover the first n samples of the two 8192-sample buffers, which are reused
        // each block, so nothing is allocated per block.
        juce::AudioBuffer<float> a (mine.getArrayOfWritePointers(), channels, n);
        juce::AudioBuffer<float> b (theirs.getArrayOfWritePointers(), channels, n);
        for (int ch = 0; ch < channels; ++ch)
            b.copyFrom (ch, 0, a, ch, 0, n);

        // An offline stretch leaves both untouched and postpones the design.
        const bool offline = uniform (0, 49) == 0;
        p.setNonRealtime (offline);
        p.processBlock (a, midi);
        if (!offline)
        {
            if (designChanged)
                plain.install (correction().bandGainsDb, correction().safetyAttenuationDb);
            designChanged = false;
            plain.process (b);
        }

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                if (std::memcmp (a.getReadPointer (ch) + i, b.getReadPointer (ch) + i, sizeof (float)) != 0)
                    FAIL() << "block " << block << " (" << n << " samples" << (offline ? ", offline" : "")
                           << ") channel " << ch << " sample " << i << ": " << a.getSample (ch, i) << " instead of "
                           << b.getSample (ch, i) << "; roll " << roll << ", silent " << silent;
        samples += n;
    }
}

INSTANTIATE_TEST_SUITE_P (Layouts, MatchesThePlainPath, ::testing::Values (1, 2),
                          [] (const auto& instance) { return std::string (instance.param == 1 ? "Mono" : "Stereo"); });

} // namespace

//==============================================================================
// A model without a measurement on either side switches the correction off:
// the corrected path is then the dry signal, trimmed like any neutral pair.
TEST (AudioPath, AnUnmeasuredPairPassesTheAudioThroughTimesItsTrim)
{
    // The first unmeasured source and destination are searched for. Destination indices run one
    // ahead of kTargetProfiles positions, hence the + 1.
    int unmeasuredSource = -1, unmeasuredDestination = -1;
    for (int i = 0; i < ostrelo::kv::kNumSourceProfiles && unmeasuredSource < 0; ++i)
        if (!ostrelo::kv::kSourceProfiles[(size_t) i].measured)
            unmeasuredSource = i;
    for (int i = 0; i < ostrelo::kv::kNumTargetProfiles && unmeasuredDestination < 0; ++i)
        if (!ostrelo::kv::kTargetProfiles[(size_t) i].measured)
            unmeasuredDestination = i + 1;
    if (unmeasuredSource < 0 || unmeasuredDestination < 0)
        GTEST_SKIP() << "every model has a measurement";

    struct Pair
    {
        int source, destination;
    };
    // The pairs cover an unmeasured source with the default destination, an unmeasured source with
    // destination 0, and the default source with an unmeasured destination. Each must give a
    // correction that isCorrectionOff reports as off.
    for (const auto& pair : {Pair{unmeasuredSource, defaultDestination}, Pair{unmeasuredSource, 0},
                             Pair{sourceIndex, unmeasuredDestination}})
    {
        SCOPED_TRACE (std::to_string (pair.source) + " -> " + std::to_string (pair.destination));
        const auto correction = KavorinAudioProcessor::calculateCorrection (pair.source, pair.destination, rate);
        ASSERT_TRUE (ostrelo::kv::isCorrectionOff (correction));

        KavorinAudioProcessor p;
        p.setSourceIndex (pair.source);
        p.setDestinationIndex (pair.destination);
        p.setListeningToDestination (true);
        p.prepareToPlay (rate, 512);
        EXPECT_EQ (Probe::trimTarget (p), trimFor (correction.safetyAttenuationDb));

        const auto input = noise (2, 6000, 11);
        const auto output = runBlocks (p, input, blocksOf (512, 6000));
        const float g = trimFor (correction.safetyAttenuationDb);
        // Checking starts at fadeLength, when the fade from pass-through and the 960-sample trim
        // ramp are both over. What is left must be the dry input times the pair's trim, to within
        // 1e-6.
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = fadeLength; i < input[ch].size(); ++i)
                ASSERT_NEAR (output[ch][i], input[ch][i] * g, 1e-6f) << "channel " << ch << " sample " << i;
    }
}

//==============================================================================
/** The processor on every cascade path this CPU runs gives the scalar path's
    output bit for bit: steady stretches, crossfades (a new design every few
    blocks), mode ramps, odd block sizes and blocks longer than prepared. */
class EveryCascadePath : public ::testing::TestWithParam<int>
{
};

TEST_P (EveryCascadePath, GivesTheScalarPathsOutputBitForBit)
{
    using ostrelo::kv::CascadePath;
    const int channels = GetParam();
    std::vector<CascadePath> paths;
    // Only the wider paths this CPU can run are compared. The scalar processor is the reference,
    // and the test skips when no other path runs.
    for (const auto path : {CascadePath::sse2, CascadePath::avx, CascadePath::avx512})
        if (ostrelo::kv::cascadePathRuns (path))
            paths.push_back (path);
        else
            std::cout << "This CPU cannot run the " << ostrelo::kv::cascadePathName (path)
                      << " path: it is not checked here.\n";
    if (paths.empty())
        GTEST_SKIP() << "only the scalar path runs on this CPU";

    auto make = [channels] (CascadePath path)
    {
        auto p = std::make_unique<KavorinAudioProcessor>();
        if (channels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            EXPECT_TRUE (p->setBusesLayout (mono));
        }
        // The cascade path is chosen before prepareToPlay, and every processor gets the same
        // layout, pair and mode.
        Probe::useCascadePath (*p, path);
        p->setSourceIndex (3);
        p->setDestinationIndex (40);
        p->setListeningToDestination (true);
        p->prepareToPlay (rate, 512);
        return p;
    };
    auto scalar = make (CascadePath::scalar);
    std::vector<std::unique_ptr<KavorinAudioProcessor>> wide;
    for (const auto path : paths)
        wide.push_back (make (path));

    std::mt19937 rng (77u + (unsigned) channels);
    std::normal_distribution<float> gauss (0.0f, 0.3f);
    // The block sizes cluster around 16 and around the prepared 512, and the largest, 1500, is
    // longer than prepared.
    const int sizes[] = {1, 2, 3, 7, 13, 14, 15, 16, 17, 31, 64, 127, 255, 333, 511, 512, 513, 1000, 1500};
    juce::AudioBuffer<float> input (channels, 1500), expected (channels, 1500), actual (channels, 1500);
    juce::MidiBuffer midi;
    int fades = 0;
    for (long long samples = 0; samples < 3 * (long long) rate;)
    {
        // Every processor receives the same change, drawn once: 0–14 picks a new destination out
        // of 0–408, and 15–18 sets the mode on or off.
        const auto roll = rng() % 100;
        std::vector<KavorinAudioProcessor*> all{scalar.get()};
        for (auto& p : wide)
            all.push_back (p.get());
        if (roll < 15)
        {
            const int destination = (int) (rng() % 409);
            for (auto* p : all)
                p->setDestinationIndex (destination);
        }
        else if (roll < 19)
        {
            const bool on = rng() % 2 == 0;
            for (auto* p : all)
                p->setListeningToDestination (on);
        }

        const int n = sizes[rng() % std::size (sizes)];
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                input.setSample (ch, i, gauss (rng));

        // The scalar output goes into a view over `expected`. Each wide processor then gets its
        // own copy of the same input in a view over `actual`, so all of them see identical
        // samples.
        juce::AudioBuffer<float> reference (expected.getArrayOfWritePointers(), channels, n);
        for (int ch = 0; ch < channels; ++ch)
            reference.copyFrom (ch, 0, input, ch, 0, n);
        // `fades` counts the blocks that began with a fade running on the scalar processor. More
        // than 50 such blocks means crossfades were actually compared, not just steady stretches.
        fades += Probe::crossfadeRemaining (*scalar) > 0 ? 1 : 0;
        scalar->processBlock (reference, midi);

        for (size_t w = 0; w < wide.size(); ++w)
        {
            juce::AudioBuffer<float> out (actual.getArrayOfWritePointers(), channels, n);
            for (int ch = 0; ch < channels; ++ch)
                out.copyFrom (ch, 0, input, ch, 0, n);
            // The fading flag is read before the block is processed and only adds to the failure
            // message.
            const bool fading = Probe::crossfadeRemaining (*wide[w]) > 0;
            wide[w]->processBlock (out, midi);
            for (int ch = 0; ch < channels; ++ch)
                ASSERT_EQ (
                    std::memcmp (out.getReadPointer (ch), reference.getReadPointer (ch), sizeof (float) * (size_t) n),
                    0)
                    << ostrelo::kv::cascadePathName (paths[w]) << ": block of " << n << " samples at " << samples
                    << (fading ? " during a fade" : "") << ", channel " << ch;
        }
        samples += n;
    }
    EXPECT_GT (fades, 50) << "the run must cross many fades";
}

// Mono and stereo run separately, because the wider paths may handle one channel differently from
// two.
INSTANTIATE_TEST_SUITE_P (Layouts, EveryCascadePath, ::testing::Values (1, 2),
                          [] (const auto& instance) { return std::string (instance.param == 1 ? "Mono" : "Stereo"); });
