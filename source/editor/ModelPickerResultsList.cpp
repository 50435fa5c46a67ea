// The picker's results list: the picker is the list box's model.
#include "ModelPicker.h"

#include "EditorPalette.h"

#include <cmath>

namespace
{
const juce::Colour selectedRowColour{0xFF27483Au};
const juce::Colour rowTextColour{0xFFE2EAF3u};

// A model without a measurement stays choosable, but reads as the weaker choice.
constexpr float missingDataAlpha = 0.55f;
constexpr float suffixGap = 8.0f;

// A consumer-check row gives its right-hand 151 pixels to the orange mark; a
// click there also explains what the mark means.
constexpr int consumerCheckZoneWidth = 151;
} // namespace

int ModelPicker::getNumRows()
{
    return (int) searchResults.size();
}

void ModelPicker::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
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
    const auto suffix = suffixForResult (index);

    const juce::Font labelFont (12.8f, juce::Font::bold);
    const juce::Font suffixFont (9.2f, juce::Font::bold);
    const int labelWidth = width - (consumerCheck ? consumerCheckZoneWidth : 110);
    // The suffix follows the name directly; a name too long for both is
    // squeezed so the suffix is never cut.
    const float suffixWidth = suffix.isEmpty() ? 0.0f : suffixFont.getStringWidthFloat (suffix) + suffixGap;
    const int nameWidth = juce::jmin (labelWidth - juce::roundToInt (suffixWidth),
                                      (int) std::ceil (labelFont.getStringWidthFloat (labelForResult (index))) + 1);

    const auto labelColour = rowIsSelected ? juce::Colours::white : rowTextColour;
    g.setColour (suffix.isEmpty() ? labelColour : labelColour.withAlpha (missingDataAlpha));
    g.setFont (labelFont);
    g.drawFittedText (labelForResult (index), 12, 1, suffix.isEmpty() ? labelWidth : nameWidth, height - 2,
                      juce::Justification::centredLeft, 1, 0.84f);

    if (suffix.isNotEmpty())
    {
        g.setColour (EditorPalette::muted.withAlpha (missingDataAlpha));
        g.setFont (suffixFont);
        g.drawText (suffix, 12 + nameWidth + (int) suffixGap, 1, (int) std::ceil (suffixWidth), height - 2,
                    juce::Justification::centredLeft, false);
    }

    if (consumerCheck)
    {
        g.setColour (EditorPalette::orange);
        g.setFont (juce::Font (9.3f, juce::Font::bold));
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

void ModelPicker::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    if (row < 0 || row >= (int) searchResults.size())
        return;

    const bool inCheckZone = isConsumerCheckResult (searchResults[(std::size_t) row]) &&
                             event.x >= resultsList.getWidth() - consumerCheckZoneWidth;

    acceptSearchResult (row);

    if (inCheckZone)
        showConsumerCheckInfo();
}
