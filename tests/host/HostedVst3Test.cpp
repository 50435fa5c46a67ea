// What a DAW sees when it loads the built Kavorin.vst3 bundle.
#include "HostedPlugin.h"
#include "Vst3SdkView.h"
#include "catalogue/ModelSearch.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <functional>

namespace
{
// Fixture that loads a fresh, unprepared instance for each TEST_F. A failed ASSERT in SetUp keeps
// the test body from running.
class HostedVst3 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (HostedPlugin::vst3Bundle().exists()) << HostedPlugin::vst3Bundle().getFullPathName();
        juce::String error;
        // The rate and block size only go to instance creation, so a test that processes audio
        // still calls prepareToPlay itself.
        instance = HostedPlugin::load (format, HostedPlugin::vst3Bundle(), 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace

TEST_F (HostedVst3, DescribesItselfAsAKavorinMasteringEffect)
{
    // describe scans the bundle a second time, so these fields come from the scan, while the
    // checks after them ask the loaded instance.
    const auto description = HostedPlugin::describe (format, HostedPlugin::vst3Bundle());
    EXPECT_EQ (description.name, "Kavorin");
    EXPECT_EQ (description.manufacturerName, "Ostrelo");
    EXPECT_EQ (description.version, "0.5.0");
    EXPECT_TRUE (description.category.contains ("Mastering")) << description.category;
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    EXPECT_EQ (instance->getName(), "Kavorin");
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_TRUE (instance->hasEditor());
}

TEST_F (HostedVst3, OffersMonoAndStereoButNotMismatchedLayouts)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    struct Case
    {
        juce::AudioChannelSet in, out;
        bool accepted;
    };
    // Each case is one input bus and one output bus. Only matching mono or stereo pairs are
    // accepted, and even a matching 5.1 pair is refused.
    const Case cases[] = {{mono, mono, true},
                          {stereo, stereo, true},
                          {stereo, mono, false},
                          {mono, stereo, false},
                          {juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false}};

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        // The layout is only queried, not applied, so the cases do not affect one another.
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (HostedVst3, ExposesTheThreeParametersWithTheirChoicesAndDefaults)
{
    struct Expected
    {
        const char* id;
        const char* name;
        int numSteps;
        int defaultIndex;
    };
    // Defaults are choice indices, so the destination's index 25 of 409 choices becomes 25/408,
    // about 0.0613, once normalised.
    const Expected expected[] = {{"source", "My Headphones", 330, 0},
                                 {"destination", "Flat Or Headphones To Experience", 409, 25},
                                 {"mode", "Listen To Destination", 2, 0}};

    for (const auto& e : expected)
    {
        auto* parameter = HostedPlugin::findParameter (*instance, e.id);
        ASSERT_NE (parameter, nullptr) << e.id;
        EXPECT_EQ (parameter->getName (256), e.name);
        EXPECT_EQ (parameter->getNumSteps(), e.numSteps) << e.id;
        const float expectedDefault = (float) e.defaultIndex / (float) (e.numSteps - 1);
        EXPECT_NEAR (parameter->getDefaultValue(), expectedDefault, 1.0e-6f) << e.id;
        // A fresh instance must also sit at its default, not merely report one.
        EXPECT_NEAR (parameter->getValue(), expectedDefault, 1.0e-6f) << e.id;
    }

    auto* destination = HostedPlugin::findParameter (*instance, "destination");
    ASSERT_NE (destination, nullptr);
    // This ties the destination default at index 25 to a particular catalogue entry's text.
    EXPECT_EQ (destination->getCurrentValueAsText(), "Sony MDR-7506");
}

TEST_F (HostedVst3, ProcessesStereoBlocksToFiniteAudio)
{
    instance->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // A fixed seed gives the same input on every run. Samples lie in [-0.25, 0.25), since
    // nextFloat is in [0, 1).
    juce::Random random (7);

    for (int block = 0; block < 20; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
        instance->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
    // Only the last block is checked for being non-silent, so an instance that outputs zeros fails
    // here.
    EXPECT_GT (buffer.getMagnitude (0, 512), 0.0f);
    instance->releaseResources();
}

TEST (HostedVst3SdkView, NamesTheVendorWithItsSiteAndAContactAddress)
{
    juce::String error;
    // The module is read through the VST3 SDK directly, so these values are the factory's own
    // rather than JUCE's translation of them.
    const auto view = Vst3SdkView::read (HostedPlugin::vst3Bundle(), error);
    ASSERT_TRUE (error.isEmpty()) << error;
    EXPECT_EQ (view.vendor, "Ostrelo");
    EXPECT_EQ (view.url, KAVORIN_NOTICE_BASE_URL);
    EXPECT_EQ (view.email, KAVORIN_CONTACT_EMAIL);
}

TEST (HostedVst3SdkView, ModelChoicesAreSteppedParametersWithAStepPerModel)
{
    namespace kv = ostrelo::kv;
    using Steinberg::Vst::ParameterInfo;

    juce::String error;
    const auto view = Vst3SdkView::read (HostedPlugin::vst3Bundle(), error);
    ASSERT_TRUE (error.isEmpty()) << error;

    struct Expected
    {
        const char* title;
        int stepCount;
        int defaultStep;
        std::function<juce::String (int)> textOfStep;
    };
    // Gives each side a function from step number to the label the catalogue gives that model.
    const auto modelName = [] (kv::ModelSide side)
    { return [side] (int step) { return juce::String::fromUTF8 (kv::labelForResult (side, step)); }; };
    // An SDK stepCount of n means n + 1 choices, so the mode's stepCount of 1 stands for Off and
    // On.
    const Expected expected[] = {
        {"My Headphones", kv::lastModelIndex (kv::ModelSide::source), 0, modelName (kv::ModelSide::source)},
        {"Flat Or Headphones To Experience", kv::lastModelIndex (kv::ModelSide::destination), 25,
         modelName (kv::ModelSide::destination)},
        {"Listen To Destination", 1, 0, [] (int step) { return juce::String (step == 0 ? "Off" : "On"); }},
    };

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.title);
        const auto* parameter = view.find (e.title);
        ASSERT_NE (parameter, nullptr);
        // A step count makes hosts offer and automate whole steps only.
        EXPECT_EQ (parameter->stepCount, e.stepCount);
        // The SDK normalises by stepCount, so the destination default is 25 divided by that side's
        // last model index.
        EXPECT_NEAR (parameter->defaultNormalizedValue, (double) e.defaultStep / e.stepCount, 1.0e-6);
        EXPECT_NE (parameter->flags & ParameterInfo::kCanAutomate, 0);
        // Both flags must be clear, or hosts would hide the parameter or refuse to change it.
        EXPECT_EQ (parameter->flags & (ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden), 0);

        // This ASSERT keeps the loop below from indexing past the texts read for each step.
        ASSERT_EQ (parameter->stepTexts.size(), e.stepCount + 1);
        for (int step = 0; step <= e.stepCount; ++step)
            EXPECT_EQ (parameter->stepTexts[step], e.textOfStep (step)) << step;
    }
}
