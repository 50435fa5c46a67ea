#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KavorinAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit KavorinAudioProcessorEditor (KavorinAudioProcessor&);

    void paint (juce::Graphics&) override;

private:
    KavorinAudioProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavorinAudioProcessorEditor)
};
