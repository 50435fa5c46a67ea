// A DAW saving a project with Kavorin in it and reopening it in a new instance.
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>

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
