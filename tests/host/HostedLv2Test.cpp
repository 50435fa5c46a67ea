// What an LV2 host sees when it loads the built Kavorin.lv2 bundle.
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(KAVORIN_LV2_BUNDLE)

namespace
{
/** JUCE's LV2 host also loads every bundle under ~/.lv2. An installed
    Kavorin there has the same URI and would shadow the one just built, so
    the format is created with an empty home folder. */
std::unique_ptr<juce::LV2PluginFormat> makeFormatIgnoringInstalledBundles (const juce::File& emptyHome)
{
    const auto* oldHome = std::getenv ("HOME");
    const std::string saved = oldHome != nullptr ? oldHome : "";
    emptyHome.createDirectory();
    setenv ("HOME", emptyHome.getFullPathName().toRawUTF8(), 1);
    auto format = std::make_unique<juce::LV2PluginFormat>();
    if (oldHome != nullptr)
        setenv ("HOME", saved.c_str(), 1);
    else
        unsetenv ("HOME");
    return format;
}

class HostedLv2 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();
        format =
            makeFormatIgnoringInstalledBundles (juce::File (KAVORIN_TEST_OUTPUT_DIR).getChildFile ("lv2-empty-home"));
        uris = format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()),
                                              false, false);
        ASSERT_EQ (uris.size(), 1) << uris.joinIntoString (", ").toStdString();

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, uris[0]);
        ASSERT_EQ (found.size(), 1);
        description = *found[0];
        juce::String error;
        instance = format->createInstanceFromDescription (description, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    const juce::File bundle{KAVORIN_LV2_BUNDLE};
    std::unique_ptr<juce::LV2PluginFormat> format;
    juce::StringArray uris;
    juce::PluginDescription description;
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
    EXPECT_TRUE (uris[0].startsWith ("https://")) << uris[0];
    EXPECT_TRUE (uris[0].endsWith ("/kavorin/lv2")) << uris[0];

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

#else

TEST (HostedLv2, SkippedWithoutAnLv2Build)
{
    GTEST_SKIP() << "the LV2 format is not built (KAVORIN_PLUGIN_FORMATS)";
}

#endif
