#include "GraphImage.h"

#include "editor/CorrectionGraph.h"
#include "editor/EditorPalette.h"

namespace kavorin_tool
{

juce::Image drawCorrectionGraph (const KavorinAudioProcessor::CorrectionPreview& preview, bool listeningToDestination,
                                 int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    // The graph's rounded corners sit on the window's background in the editor.
    g.fillAll (EditorPalette::navy);

    CorrectionGraph graph;
    graph.setSize (width, height);
    graph.setState (preview, listeningToDestination);
    graph.paintEntireComponent (g, false);
    return image;
}

} // namespace kavorin_tool
