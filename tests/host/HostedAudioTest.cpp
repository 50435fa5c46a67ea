// The audio path of the built Kavorin.vst3 as a DAW drives it: untouched
// audio while the host renders offline, corrected audio in realtime.
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace
{
// Shared by every load, prepareToPlay call and noise block, so all instances run at the same rate
// and block length.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Stereo uniform noise in [-0.5, 0.5) from a fixed seed: the same seed always gives the same
// block, so two instances can be fed identical input and each block index gets its own.
juce::AudioBuffer<float> noiseBlock (unsigned seed)
{
    juce::AudioBuffer<float> b (2, blockSize);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            b.setSample (ch, i, dist (rng));
    return b;
}

// Compares raw bytes rather than float values, so -0.0 and +0.0 differ and a NaN matches an
// identical NaN; both buffers need two channels of blockSize samples.
bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < 2; ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * blockSize) != 0)
            return false;
    return true;
}

class HostedAudio : public ::testing::Test
{
protected:
    // Returns a fresh instance with mode at its top normalised value, or nullptr after a non-fatal
    // failure; EXPECT is used because ASSERT cannot sit in a function returning a value, so
    // callers check the result themselves.
    std::unique_ptr<juce::AudioPluginInstance> loadListening()
    {
        juce::String error;
        auto instance = HostedPlugin::load (format, HostedPlugin::vst3Bundle(), rate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        if (instance == nullptr)
            return nullptr;
        // Source 0 with the default destination is a real correction; hear it.
        auto* mode = HostedPlugin::findParameter (*instance, "mode");
        EXPECT_NE (mode, nullptr);
        if (mode != nullptr)
            mode->setValueNotifyingHost (1.0f);
        return instance;
    }

    juce::VST3PluginFormat format;
    juce::MidiBuffer midi;
};

TEST_F (HostedAudio, OfflineRenderingPassesTheAudioThroughAndRealtimeIsCorrected)
{
    ASSERT_TRUE (HostedPlugin::vst3Bundle().exists()) << HostedPlugin::vst3Bundle().getFullPathName();
    auto rendered = loadListening();
    auto reference = loadListening();
    ASSERT_NE (rendered, nullptr);
    ASSERT_NE (reference, nullptr);

    // JUCE's hosting passes this on as the VST3 offline process mode.
    rendered->setNonRealtime (true);
    rendered->prepareToPlay (rate, blockSize);
    reference->prepareToPlay (rate, blockSize);

    // Seeds 0 to 7: each offline block must come back bit-identical, not merely close.
    for (unsigned block = 0; block < 8; ++block)
    {
        const auto input = noiseBlock (block);
        auto buffer = input;
        rendered->processBlock (buffer, midi);
        ASSERT_TRUE (sameBits (buffer, input)) << "offline block " << block;
    }

    // Back to playback: both instances have heard the same realtime history,
    // so the same settings must give the same samples.
    rendered->setNonRealtime (false);
    // largestChange is any difference from the input; largestTrimmedChange is what remains after
    // removing the best single gain, so only the latter rules out a plain volume change. Seeds
    // from 100 on keep the realtime input apart from the offline blocks.
    double largestChange = 0.0, largestTrimmedChange = 0.0;
    for (unsigned block = 0; block < 40; ++block)
    {
        const auto input = noiseBlock (100 + block);
        auto a = input, b = input;
        rendered->processBlock (a, midi);
        reference->processBlock (b, midi);
        // The reference never ran offline, so matching it bit for bit shows the offline blocks
        // left no trace on the realtime state.
        ASSERT_TRUE (sameBits (a, b)) << "realtime block " << block;

        if (block < 10) // past the bank crossfade and the ramps
            continue;
        // Corrected, not merely scaled: no single gain maps input to output.
        for (int ch = 0; ch < 2; ++ch)
        {
            // The least-squares gain xy / xx minimises the squared error between output and gain
            // times input; an output of exactly 0.5 times the input would give 0.5 and a trimmed
            // change of 0, failing the second expectation.
            double xy = 0.0, xx = 0.0;
            for (int i = 0; i < blockSize; ++i)
            {
                xy += (double) input.getSample (ch, i) * a.getSample (ch, i);
                xx += (double) input.getSample (ch, i) * input.getSample (ch, i);
            }
            const double gain = xy / xx;
            for (int i = 0; i < blockSize; ++i)
            {
                largestChange =
                    std::max (largestChange, (double) std::abs (a.getSample (ch, i) - input.getSample (ch, i)));
                largestTrimmedChange =
                    std::max (largestTrimmedChange, std::abs (a.getSample (ch, i) - gain * input.getSample (ch, i)));
            }
        }
    }
    EXPECT_GT (largestChange, 0.01);
    EXPECT_GT (largestTrimmedChange, 0.01);

    rendered->releaseResources();
    reference->releaseResources();
}
} // namespace

namespace
{
// One corruption case: value is written over samples start to start + length - 1 of the bad block,
// on both channels or only on channel 0.
struct Burst
{
    const char* name;
    float value;
    int start, length;
    bool bothChannels;
};

/** A broken source upstream sends NaN or infinite samples: the hosted plug-in's
    output is finite again from the next block on and, once its filters have
    settled, what an instance that never saw them gives. */
TEST_F (HostedAudio, NonFiniteSamplesNeverOutliveTheirBlock)
{
    ASSERT_TRUE (HostedPlugin::vst3Bundle().exists()) << HostedPlugin::vst3Bundle().getFullPathName();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Burst bursts[] = {{"one NaN", nan, 17, 1, true},
                            {"+inf", inf, 0, 1, true},
                            {"-inf", -inf, 511, 1, true},
                            {"a whole block of NaN", nan, 0, blockSize, true},
                            {"NaN on the left only", nan, 200, 5, false}};

    for (const auto& burst : bursts)
    {
        SCOPED_TRACE (burst.name);
        // A fresh pair for each burst, so no case inherits another's filter state.
        auto hit = loadListening();
        auto clean = loadListening();
        ASSERT_NE (hit, nullptr);
        ASSERT_NE (clean, nullptr);
        hit->prepareToPlay (rate, blockSize);
        clean->prepareToPlay (rate, blockSize);

        // With 48000 / 512 = 93.75 truncated to 93, settledFrom = 40 + 1 + 93 + 1 = 135, about a
        // second after the bad block, and blocks = 175 leaves 40 compared blocks.
        const int badBlock = 40, settledFrom = badBlock + 1 + (int) (rate / blockSize) + 1, blocks = settledFrom + 40;
        double largestSettledDifference = 0.0;
        for (int block = 0; block < blocks; ++block)
        {
            const auto input = noiseBlock (1000u + (unsigned) block);
            auto a = input, b = input;
            // Only the hit instance's copy is corrupted; with bothChannels false the channel loop
            // stops after channel 0.
            if (block == badBlock)
                for (int ch = 0; ch < (burst.bothChannels ? 2 : 1); ++ch)
                    for (int i = burst.start; i < burst.start + burst.length; ++i)
                        a.setSample (ch, i, burst.value);
            hit->processBlock (a, midi);
            clean->processBlock (b, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float y = a.getSample (ch, i), z = b.getSample (ch, i);
                    // Non-finite output is tolerated up to and including the bad block; from the
                    // next block on every sample must be finite.
                    ASSERT_TRUE (block <= badBlock || std::isfinite (y)) << "block " << block << " sample " << i;
                    // When only the left channel was hit, the right must match the clean instance
                    // bit for bit in every block, the bad one included.
                    ASSERT_TRUE (ch == 0 || burst.bothChannels || std::memcmp (&y, &z, sizeof y) == 0)
                        << "the untouched channel goes on undisturbed, block " << block << " sample " << i;
                    if (block >= settledFrom)
                        largestSettledDifference = std::max (largestSettledDifference, std::abs ((double) y - z));
                }
        }
        // Once settled, no sample may differ from the clean instance by more than 1e-5.
        EXPECT_LE (largestSettledDifference, 1.0e-5);

        hit->releaseResources();
        clean->releaseResources();
    }
}
} // namespace
