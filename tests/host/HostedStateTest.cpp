// A DAW saving a project with Kavorin in it and reopening it in a new instance.
#include "HostedPlugin.h"
#include "catalogue/ImportedProfile.h"
#include "support/MeasurementFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
struct Setting
{
    const char* id;
    int index;
    int numChoices;

    float normalised() const { return (float) index / (float) (numChoices - 1); }
};

std::unique_ptr<juce::AudioPluginInstance> loadPrepared (juce::AudioPluginFormat& format)
{
    juce::String error;
    auto instance = HostedPlugin::load (format, HostedPlugin::vst3Bundle(), 48000.0, 512, error);
    EXPECT_NE (instance, nullptr) << error;
    if (instance != nullptr)
        instance->prepareToPlay (48000.0, 512);
    return instance;
}

// A block lets the host hand queued parameter changes to the plug-in's audio side.
void runOneBlock (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}
} // namespace

TEST (HostedState, ParametersEditedByTheHostComeBackInASecondInstance)
{
    ASSERT_TRUE (HostedPlugin::vst3Bundle().exists()) << HostedPlugin::vst3Bundle().getFullPathName();
    juce::VST3PluginFormat format;

    const Setting settings[] = {{"source", 42, 330}, {"destination", 300, 409}, {"mode", 1, 2}};

    auto first = loadPrepared (format);
    ASSERT_NE (first, nullptr);
    for (const auto& s : settings)
    {
        auto* parameter = HostedPlugin::findParameter (*first, s.id);
        ASSERT_NE (parameter, nullptr) << s.id;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (s.normalised());
        parameter->endChangeGesture();
        EXPECT_NEAR (parameter->getValue(), s.normalised(), 1.0e-6f) << s.id;
    }
    runOneBlock (*first);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = loadPrepared (format);
    ASSERT_NE (second, nullptr);
    // A fresh instance starts elsewhere, so matching values below come from the state.
    for (const auto& s : settings)
    {
        auto* parameter = HostedPlugin::findParameter (*second, s.id);
        ASSERT_NE (parameter, nullptr) << s.id;
        EXPECT_GT (std::abs (parameter->getValue() - s.normalised()), 1.0e-3f) << s.id;
    }

    second->setStateInformation (state.getData(), (int) state.getSize());
    runOneBlock (*second);

    for (const auto& s : settings)
    {
        auto* restored = HostedPlugin::findParameter (*second, s.id);
        auto* original = HostedPlugin::findParameter (*first, s.id);
        EXPECT_NEAR (restored->getValue(), s.normalised(), 1.0e-6f) << s.id;
        EXPECT_EQ (restored->getCurrentValueAsText(), original->getCurrentValueAsText()) << s.id;
    }

    first->releaseResources();
    second->releaseResources();
}

/** Opening a project restores the plug-in's state. That is no edit of the
    user's: a host in touch, latch or write automation mode records a gesture
    as automation and as an undo step, and takes the project for modified. */
TEST (HostedState, RestoringAStateSetsTheValuesWithoutAnyGesture)
{
    ASSERT_TRUE (HostedPlugin::vst3Bundle().exists()) << HostedPlugin::vst3Bundle().getFullPathName();
    juce::VST3PluginFormat format;

    auto first = loadPrepared (format);
    ASSERT_NE (first, nullptr);
    const Setting settings[] = {{"source", 17, 330}, {"destination", 0, 409}, {"mode", 1, 2}};
    for (const auto& s : settings)
    {
        auto* parameter = HostedPlugin::findParameter (*first, s.id);
        ASSERT_NE (parameter, nullptr) << s.id;
        parameter->setValueNotifyingHost (s.normalised());
    }
    runOneBlock (*first);
    juce::MemoryBlock state;
    first->getStateInformation (state);

    struct Counter : juce::AudioProcessorParameter::Listener
    {
        int gestures = 0, values = 0;
        void parameterValueChanged (int, float) override { ++values; }
        void parameterGestureChanged (int, bool) override { ++gestures; }
    } counter;

    auto second = loadPrepared (format);
    ASSERT_NE (second, nullptr);
    for (auto* parameter : second->getParameters())
        parameter->addListener (&counter);

    second->setStateInformation (state.getData(), (int) state.getSize());
    runOneBlock (*second);

    for (const auto& s : settings)
        EXPECT_NEAR (HostedPlugin::findParameter (*second, s.id)->getValue(), s.normalised(), 1.0e-6f) << s.id;
    EXPECT_EQ (counter.gestures, 0);

    for (auto* parameter : second->getParameters())
        parameter->removeListener (&counter);
    first->releaseResources();
    second->releaseResources();
}

//==============================================================================
// A project that plays the user's own measurements: the host keeps them only
// in the plug-in's state, and a new instance (another machine, no file)
// plays them from it.
namespace
{
/** The plug-in's own XML inside what JUCE's VST3 host keeps for it. */
std::unique_ptr<juce::XmlElement> pluginStateIn (const juce::MemoryBlock& hostState)
{
    const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock bytes;
    if (component == nullptr || !bytes.fromBase64Encoding (component->getAllSubText()))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
}

/** The host's state with the plug-in's part replaced. */
juce::MemoryBlock withPluginState (const juce::MemoryBlock& hostState, const juce::XmlElement& plugin)
{
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock result;
    auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return result;
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (plugin, bytes);
    component->deleteAllTextElements();
    component->addTextElement (bytes.toBase64Encoding());
    juce::AudioProcessor::copyXmlToBinary (*head, result);
    return result;
}

/** An import as a project saves it, over the model the state names for its side. */
juce::XmlElement* addImport (juce::XmlElement& state, const char* side, const ostrelo::kv::ImportedProfile& imported)
{
    juce::StringArray levels;
    for (const double v : imported.profile().responseDb)
        levels.add (juce::String (v, 2));
    auto* element = state.createNewChildElement ("IMPORTED");
    element->setAttribute ("side", side);
    element->setAttribute ("name", juce::String::fromUTF8 (imported.name().c_str()));
    element->setAttribute ("form", ostrelo::kv::formWord (imported.formFactor()));
    element->setAttribute ("replacesModelId", state.getStringAttribute (juce::String (side) + "ModelId"));
    element->setAttribute ("responseDb", levels.joinIntoString (" "));
    return element;
}

/** What the instance makes of the same noise, block by block from a restore on. */
std::vector<float> playNoise (juce::AudioPluginInstance& instance)
{
    juce::Random random (15);
    std::vector<float> out;
    for (int block = 0; block < 12; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + 512);
    }
    return out;
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = a.size() == b.size() ? 0.0f : 1.0e9f;
    for (std::size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}

std::unique_ptr<juce::AudioPluginInstance> restored (juce::AudioPluginFormat& format, const juce::MemoryBlock& state)
{
    auto instance = loadPrepared (format);
    if (instance != nullptr)
        instance->setStateInformation (state.getData(), (int) state.getSize());
    return instance;
}
} // namespace

TEST (HostedState, ImportedModelsComeBackFromTheProjectAlone)
{
    ASSERT_TRUE (HostedPlugin::vst3Bundle().exists()) << HostedPlugin::vst3Bundle().getFullPathName();
    juce::VST3PluginFormat format;
    namespace kv = ostrelo::kv;

    // A project on source 42 and destination 300, listening to the destination.
    auto first = loadPrepared (format);
    ASSERT_NE (first, nullptr);
    const Setting settings[] = {{"source", 42, 330}, {"destination", 300, 409}, {"mode", 1, 2}};
    for (const auto& s : settings)
        HostedPlugin::findParameter (*first, s.id)->setValueNotifyingHost (s.normalised());
    runOneBlock (*first);
    juce::MemoryBlock catalogueState;
    first->getStateInformation (catalogueState);
    auto plugin = pluginStateIn (catalogueState);
    ASSERT_NE (plugin, nullptr);

    // The user imported a file as each of them, over those choices.
    const auto mine = kv::importMeasurement (measurementfixture::text(), 0, "My Rig HD 650").profile;
    const auto theirs = kv::importMeasurement (measurementfixture::text (200, -4.0), 1, "Studio Buds").profile;
    ASSERT_NE (mine, nullptr);
    ASSERT_NE (theirs, nullptr);
    addImport (*plugin, "source", *mine);
    addImport (*plugin, "destination", *theirs);
    const auto importedState = withPluginState (catalogueState, *plugin);
    ASSERT_GT (importedState.getSize(), 0u);

    // Reopened: the parameters keep their values and the imports play.
    auto reopened = restored (format, importedState);
    ASSERT_NE (reopened, nullptr);
    for (const auto& s : settings)
        EXPECT_NEAR (HostedPlugin::findParameter (*reopened, s.id)->getValue(), s.normalised(), 1.0e-6f) << s.id;
    const auto heard = playNoise (*reopened);
    auto catalogueOnly = restored (format, catalogueState);
    ASSERT_NE (catalogueOnly, nullptr);
    EXPECT_GT (largestDifference (heard, playNoise (*catalogueOnly)), 1.0e-3f) << "the imports must be heard";

    // Saved again, the project still carries both, unchanged, and a third
    // instance restored from that plays exactly the same.
    juce::MemoryBlock savedAgain;
    reopened->getStateInformation (savedAgain);
    const auto again = pluginStateIn (savedAgain);
    ASSERT_NE (again, nullptr);
    int imports = 0;
    for (auto* element : again->getChildWithTagNameIterator ("IMPORTED"))
    {
        ++imports;
        const auto* expected = element->getStringAttribute ("side") == "source"
                                   ? plugin->getChildByAttribute ("side", "source")
                                   : plugin->getChildByAttribute ("side", "destination");
        ASSERT_NE (expected, nullptr);
        EXPECT_TRUE (element->isEquivalentTo (expected, false)) << element->toString();
    }
    EXPECT_EQ (imports, 2);
    auto third = restored (format, savedAgain);
    ASSERT_NE (third, nullptr);
    EXPECT_EQ (largestDifference (playNoise (*third), heard), 0.0f);

    // Automation of the source returns that side to the catalogue; the
    // destination's import stays.
    auto* source = HostedPlugin::findParameter (*third, "source");
    source->setValueNotifyingHost (Setting{"source", 7, 330}.normalised());
    runOneBlock (*third);
    juce::MemoryBlock afterAutomation;
    third->getStateInformation (afterAutomation);
    const auto automated = pluginStateIn (afterAutomation);
    ASSERT_NE (automated, nullptr);
    EXPECT_EQ (automated->getChildByAttribute ("side", "source"), nullptr);
    EXPECT_NE (automated->getChildByAttribute ("side", "destination"), nullptr);

    for (auto* instance : {first.get(), reopened.get(), catalogueOnly.get(), third.get()})
        instance->releaseResources();
}
