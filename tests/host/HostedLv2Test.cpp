// What an LV2 host sees when it loads the built Kavorin.lv2 bundle.
#include "HostedLv2Bundle.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>

#if defined(KAVORIN_LV2_BUNDLE)

namespace
{
class HostedLv2 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (HostedLv2Bundle::bundle().isDirectory()) << HostedLv2Bundle::bundle().getFullPathName();
        ASSERT_FALSE (host.description().fileOrIdentifier.isEmpty())
            << HostedLv2Bundle::uri() << " is not among " << host.foundUris().joinIntoString (", ");
        juce::String error;
        instance = host.createInstance (48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    HostedLv2Bundle host;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

/** Output over input RMS of the last block, after the start-up ramps have settled. */
float settledGain (juce::AudioPluginInstance& plugin)
{
    plugin.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double in = 0.0, out = 0.0;
    for (int block = 0; block < 40; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i,
                                  0.25f * std::sin (2.0f * juce::MathConstants<float>::pi * 5000.0f *
                                                    (float) (block * 512 + i) / 48000.0f));
        in = buffer.getRMSLevel (0, 0, 512);
        plugin.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                EXPECT_TRUE (std::isfinite (buffer.getSample (ch, i)));
        out = buffer.getRMSLevel (0, 0, 512);
    }
    plugin.releaseResources();
    return (float) (out / in);
}
} // namespace

TEST_F (HostedLv2, HasAnAbsoluteUriAndDescribesItselfAsKavorin)
{
    // A relative URI would change with the folder the bundle is installed in
    // and break every saved session.
    const auto& uri = host.description().fileOrIdentifier;
    EXPECT_TRUE (uri.startsWith ("https://")) << uri;
    EXPECT_TRUE (uri.endsWith ("/kavorin/lv2")) << uri;
    EXPECT_EQ (std::count (host.foundUris().begin(), host.foundUris().end(), uri), 1);

    const auto& description = host.description();
    EXPECT_EQ (description.name, "Kavorin");
    EXPECT_EQ (description.manufacturerName, "Ostrelo");
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
    EXPECT_FALSE (description.isInstrument);
    EXPECT_NE (HostedPlugin::findParameter (*instance, "Listen To Destination"), nullptr);
}

TEST_F (HostedLv2, ProcessesAudioWithTheDefaultPairsTrimAndFollowsTheModeParameter)
{
    // Default pair HD 600 -> MDR-7506, listening to my headphones: only the
    // pair's 6.0 dB safety attenuation is applied.
    EXPECT_NEAR (settledGain (*instance), std::pow (10.0f, -6.0f / 20.0f), 1.0e-3f);

    auto* mode = HostedPlugin::findParameter (*instance, "Listen To Destination");
    ASSERT_NE (mode, nullptr);
    mode->setValueNotifyingHost (1.0f);
    // This pair's correction lifts 5 kHz by several dB.
    EXPECT_GT (settledGain (*instance), std::pow (10.0f, -6.0f / 20.0f) * 1.2f);
}

namespace
{
/** Copies the built bundle into `folder` as an installed Kavorin would be:
    same URI and library, but a name of its own and a version number that
    lilv prefers over the one under test. */
void installCopyOfTheBundle (const juce::File& folder)
{
    const auto copy = folder.getChildFile ("Kavorin.lv2");
    copy.deleteRecursively();
    ASSERT_TRUE (HostedLv2Bundle::bundle().copyDirectoryTo (copy));

    const auto dsp = copy.getChildFile ("dsp.ttl");
    const auto ttl = dsp.loadFileAsString();
    ASSERT_TRUE (ttl.contains ("doap:name \"Kavorin\"") && ttl.contains ("lv2:minorVersion "));
    const auto minor =
        ttl.fromFirstOccurrenceOf ("lv2:minorVersion ", false, false).upToFirstOccurrenceOf (" ", false, false);
    ASSERT_TRUE (dsp.replaceWithText (ttl.replace ("doap:name \"Kavorin\"", "doap:name \"Kavorin (installed copy)\"")
                                          .replace ("lv2:minorVersion " + minor, "lv2:minorVersion 99")));
}
} // namespace

TEST (HostedLv2WithInstalledCopies, LoadsTheBundleUnderTestNotACopyInHomeOrOnLv2Path)
{
    // Each test program has a home of its own (TestHome), so this never
    // touches the user's ~/.lv2.
    const auto homeLv2 = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".lv2");
    const auto lv2Path = juce::File::createTempFile ("kavorin-lv2-path");
    ASSERT_TRUE (homeLv2.createDirectory());
    ASSERT_TRUE (lv2Path.createDirectory());
    const juce::ScopeGuard removeCopies{[&]
                                        {
                                            homeLv2.getChildFile ("Kavorin.lv2").deleteRecursively();
                                            lv2Path.deleteRecursively();
                                            ::unsetenv ("LV2_PATH");
                                        }};
    installCopyOfTheBundle (homeLv2);
    installCopyOfTheBundle (lv2Path);
    ::setenv ("LV2_PATH", lv2Path.getFullPathName().toRawUTF8(), 1);

    {
        // The copy is live: a host that scans ~/.lv2 as usual takes it for Kavorin.
        juce::LV2PluginFormat usualHost;
        juce::OwnedArray<juce::PluginDescription> found;
        usualHost.findAllTypesForFile (found, HostedLv2Bundle::uri());
        ASSERT_EQ (found.size(), 1);
        ASSERT_EQ (found[0]->name, "Kavorin (installed copy)");
    }

    const HostedLv2Bundle host;
    EXPECT_EQ (host.description().name, "Kavorin");
    juce::String error;
    // createInstance also checks that the library mapped is the one under test.
    const auto instance = host.createInstance (48000.0, 512, error);
    EXPECT_NE (instance, nullptr) << error;
}

#else

TEST (HostedLv2, SkippedWithoutAnLv2Build)
{
    GTEST_SKIP() << "the LV2 format is not built (KAVORIN_PLUGIN_FORMATS)";
}

#endif
