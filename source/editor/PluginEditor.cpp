#include "PluginEditor.h"

KavorinAudioProcessorEditor::KavorinAudioProcessorEditor (KavorinAudioProcessor& p) :
    AudioProcessorEditor (p), processorRef (p)
{
    setSize (580, 620);
    setResizable (false, false);
}

void KavorinAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF14181E));
}
