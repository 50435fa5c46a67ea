#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** Loads the built Kavorin bundle through JUCE's VST3 hosting, as a DAW does. */
struct HostedPlugin
{
    static juce::File vst3Bundle();

    /** Scans the bundle and returns its one description; fails the test when absent. */
    static juce::PluginDescription describe (juce::AudioPluginFormat& format, const juce::File& bundle);

    /** A fresh instance of the bundle, or nullptr with the loader's error in `error`. */
    static std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::File& bundle,
                                                            double sampleRate, int blockSize, juce::String& error);

    /** Parameter of the hosted instance whose parameter ID (or name) matches. */
    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name);
};
