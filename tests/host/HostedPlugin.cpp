/*
 * Scans a VST3 bundle through a JUCE plug-in format, either to describe it or to create an
 * instance. It also finds a hosted instance's parameters by the IDs the tests use. Because VST3
 * hosting exposes only numeric IDs, each known ID is translated into the name the plug-in shows.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

juce::File HostedPlugin::vst3Bundle()
{
    // The path comes from a preprocessor macro, not from a search, so the tests use whatever
    // bundle that macro names.
    return juce::File (KAVORIN_VST3_BUNDLE);
}

juce::PluginDescription HostedPlugin::describe (juce::AudioPluginFormat& format, const juce::File& bundle)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    // EXPECT rather than ASSERT, so a wrong count fails the test but lets it go on. With several
    // types the first is used, and with none a default description comes back.
    EXPECT_EQ (found.size(), 1) << "no plug-in found in " << bundle.getFullPathName();
    return found.isEmpty() ? juce::PluginDescription() : *found[0];
}

std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::load (juce::AudioPluginFormat& format,
                                                               const juce::File& bundle, double sampleRate,
                                                               int blockSize, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
    {
        error = "no plug-in in " + bundle.getFullPathName();
        return nullptr;
    }

    // On failure the format returns nullptr and writes its own message into error.
    return format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
}

juce::AudioProcessorParameter* HostedPlugin::findParameter (juce::AudioPluginInstance& instance,
                                                            const juce::String& name)
{
    // VST3 hosts see numeric parameter IDs, so Kavorin's IDs are matched
    // through the names the plug-in gives its parameters.
    static const std::pair<const char*, const char*> namesById[] = {
        {"source", "My Headphones"},
        {"destination", "Flat Or Headphones To Experience"},
        {"mode", "Listen To Destination"},
    };

    juce::String wanted = name;
    // Names that match no known ID pass through unchanged, so callers may also pass a displayed
    // name.
    for (const auto& [id, shownName] : namesById)
        if (name == id)
            wanted = shownName;

    for (auto* parameter : instance.getParameters())
        if (parameter->getName (256) == wanted)
            return parameter;
    return nullptr;
}
