// The picker's results list: the editor is the list box's model.
#include "PluginEditor.h"

#include "EditorPalette.h"

namespace
{
const juce::Colour selectedRowColour{0xFF27483Au};
const juce::Colour rowTextColour{0xFFE2EAF3u};

// A consumer-check row gives its right-hand 151 pixels to the orange mark; a
// click there also explains what the mark means.
constexpr int consumerCheckZoneWidth = 151;
} // namespace

// The row count is the current result count, which finishChoosing empties.
int KavorinAudioProcessorEditor::getNumRows()
{
    return (int) searchResults.size();
}

void KavorinAudioProcessorEditor::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height,
                                                    bool rowIsSelected)
{
    if (rowNumber < 0 || rowNumber >= (int) searchResults.size())
        return;

    if (rowIsSelected)
    {
        g.setColour (selectedRowColour);
        g.fillRect (0, 0, width, height);
    }

    const int index = searchResults[(std::size_t) rowNumber];
    const bool consumerCheck = isConsumerCheckResult (index);

    g.setColour (rowIsSelected ? juce::Colours::white : rowTextColour);
    g.setFont (juce::Font (12.8f, juce::Font::bold));
    // The label leaves room on the right for the mark or the brand: 151 px on consumer-check rows
    // and 110 px otherwise. On its single line it squeezes down to 84 % width before it is
    // truncated.
    g.drawFittedText (labelForResult (index), 12, 1, width - (consumerCheck ? consumerCheckZoneWidth : 110), height - 2,
                      juce::Justification::centredLeft, 1, 0.84f);

    if (consumerCheck)
    {
        g.setColour (EditorPalette::orange);
        g.setFont (juce::Font (9.3f, juce::Font::bold));
        // The mark spans from width - 139 to width - 13, inside the 151 px zone that a click
        // tests.
        g.drawText ("CONSUMER CHECK", width - 139, 1, 126, height - 2, juce::Justification::centredRight, false);
    }
    else
    {
        g.setColour (rowIsSelected ? EditorPalette::green : EditorPalette::muted.withAlpha (0.72f));
        g.setFont (juce::Font (9.2f, juce::Font::bold));
        g.drawText (brandForResult (index), width - 103, 1, 88, height - 2, juce::Justification::centredRight, false);
    }

    g.setColour (EditorPalette::panelBorder.withAlpha (0.55f));
    g.drawHorizontalLine (height - 1, 8.0f, (float) (width - 8));
}

void KavorinAudioProcessorEditor::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    if (row < 0 || row >= (int) searchResults.size())
        return;

    // This is worked out before acceptSearchResult, whose call to finishChoosing clears
    // searchResults. The click x is measured against the list's width, so the zone is the
    // right-hand 151 px.
    const bool inCheckZone = isConsumerCheckResult (searchResults[(std::size_t) row]) &&
                             event.x >= resultsList.getWidth() - consumerCheckZoneWidth;

    acceptSearchResult (row);

    // The explanation opens only after the model is chosen and the picker has closed.
    if (inCheckZone)
        showConsumerCheckInfo();
}
