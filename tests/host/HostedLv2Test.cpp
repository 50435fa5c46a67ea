// What an LV2 host sees when it loads the built Kavorin.lv2 bundle.
#include "HostedLv2Bundle.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include "catalogue/HeadphoneCatalogue.h"
#include "catalogue/ModelSearch.h"
#include "dsp/CorrectionCalculator.h"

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

TEST (HostedLv2Metadata, EachScalePointOfAModelListCarriesTheIndexOfTheModelItNames)
{
    namespace kv = ostrelo::kv;
    struct Case
    {
        const char* id;
        kv::ModelSide side;
        int defaultIndex;
    };
    const Case cases[] = {{"source", kv::ModelSide::source, 0}, {"destination", kv::ModelSide::destination, 25}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto metadata = readLv2ParameterMetadata (c.id);
        const int first = 0; // source 0 is the first model, destination 0 is FLAT
        const int last = kv::lastModelIndex (c.side);
        ASSERT_TRUE (metadata.hasRange);
        EXPECT_EQ (metadata.minimum, first);
        EXPECT_EQ (metadata.maximum, last);
        EXPECT_EQ (metadata.defaultValue, c.defaultIndex);

        ASSERT_EQ (metadata.numScalePoints, last - first + 1);
        ASSERT_EQ ((int) metadata.labelsByValue.size(), last - first + 1) << "scale points share values";
        for (int index = first; index <= last; ++index)
        {
            const auto it = metadata.labelsByValue.find ((double) index);
            ASSERT_NE (it, metadata.labelsByValue.end()) << "no scale point with the value " << index;
            EXPECT_EQ (it->second, juce::String::fromUTF8 (kv::labelForResult (c.side, index))) << index;
        }
    }

    EXPECT_EQ (readLv2ParameterMetadata ("destination").labelsByValue.at (25.0), "Sony MDR-7506");
    EXPECT_EQ (readLv2ParameterMetadata ("mode").labelsByValue,
               (std::map<double, juce::String>{{0.0, "Off"}, {1.0, "On"}}));
}

TEST (HostedLv2Metadata, NamesTheVendorWithItsSiteAndAContactAddress)
{
    const auto maintainer = readLv2Maintainer();
    EXPECT_EQ (maintainer.name, "Ostrelo");
    EXPECT_EQ (maintainer.homepage, KAVORIN_NOTICE_BASE_URL);
    EXPECT_EQ (maintainer.email, juce::String ("mailto:") + KAVORIN_CONTACT_EMAIL);
}

namespace
{
/** Gain in dB of the hosted plug-in for a sine at `frequency`, measured once the
    filters have settled: the output's component at that frequency over the input's. */
double measuredGainDb (juce::AudioPluginInstance& plugin, double frequency)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512, settleBlocks = 94, measureBlocks = 94; // about 1 s each
    const double omega = 2.0 * juce::MathConstants<double>::pi * frequency / rate;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double inPhase = 0.0, quadrature = 0.0;
    long long n = 0;
    for (int block = 0; block < settleBlocks + measureBlocks; ++block)
    {
        for (int i = 0; i < blockSize; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, (float) (0.25 * std::sin (omega * (double) (n + i))));
        plugin.processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i, ++n)
            if (block >= settleBlocks)
            {
                inPhase += buffer.getSample (0, i) * std::sin (omega * (double) n);
                quadrature += buffer.getSample (0, i) * std::cos (omega * (double) n);
            }
    }
    const double amplitude = 2.0 * std::hypot (inPhase, quadrature) / (measureBlocks * blockSize);
    return 20.0 * std::log10 (amplitude / 0.25);
}
} // namespace

TEST_F (HostedLv2, ChoosingAModelByItsScalePointLabelGivesThatModelsCorrection)
{
    namespace kv = ostrelo::kv;
    const auto metadata = readLv2ParameterMetadata ("destination");
    const auto& labels = metadata.labelsByValue;
    const auto chosen =
        std::find_if (labels.begin(), labels.end(), [] (const auto& point) { return point.second == "Sony MDR-7506"; });
    ASSERT_NE (chosen, labels.end());

    auto* destination = HostedPlugin::findParameter (*instance, "destination");
    auto* mode = HostedPlugin::findParameter (*instance, "mode");
    ASSERT_NE (destination, nullptr);
    ASSERT_NE (mode, nullptr);

    instance->prepareToPlay (48000.0, 512);
    mode->setValueNotifyingHost (1.0f);
    // Start from FLAT, as a host would hold some other choice, then pick the
    // label's value the way a host's list does: the plain value, normalised
    // over the parameter's range.
    destination->setValueNotifyingHost (0.0f);
    measuredGainDb (*instance, 1000.0);
    destination->setValueNotifyingHost (
        (float) ((chosen->first - metadata.minimum) / (metadata.maximum - metadata.minimum)));

    const auto expected = kv::computeCorrection (kv::kSourceProfiles[0], &kv::kTargetProfiles[24], 48000.0);
    const auto flat = kv::computeCorrection (kv::kSourceProfiles[0], nullptr, 48000.0);
    double largestDifferenceFromFlat = 0.0;
    for (const int point : {40, 80, 120, 160, 200, 220})
    {
        const double frequency = kv::previewFrequencyHz (point);
        const double want = expected.correctionDb[(std::size_t) point] - expected.safetyAttenuationDb;
        EXPECT_NEAR (measuredGainDb (*instance, frequency), want, 0.05) << frequency << " Hz";
        largestDifferenceFromFlat =
            std::max (largestDifferenceFromFlat,
                      std::abs (want - (flat.correctionDb[(std::size_t) point] - flat.safetyAttenuationDb)));
    }
    // The check tells the chosen model from the one before it.
    EXPECT_GT (largestDifferenceFromFlat, 2.0);
    instance->releaseResources();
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
