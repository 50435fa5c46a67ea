#pragma once

#include "processor/PluginProcessor.h"

#include <juce_graphics/juce_graphics.h>

namespace kavorin_tool
{

/** The window's correction graph for a preview, drawn into an image of the
    given size over the window's background colour. Needs JUCE's GUI
    singletons (a ScopedJuceInitialiser_GUI) but no display. */
juce::Image drawCorrectionGraph (const KavorinAudioProcessor::CorrectionPreview& preview, bool listeningToDestination,
                                 int width, int height);

} // namespace kavorin_tool
