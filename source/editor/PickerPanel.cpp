/*
 * Paints the model picker's backdrop as a dark card with rounded corners of radius 10, outlined
 * 1.2 pixels wide and inset half a pixel.
 */
#include "PickerPanel.h"

PickerPanel::~PickerPanel() = default;

void PickerPanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xFF161B22u));
    g.fillRoundedRectangle (bounds, 10.0f);
    g.setColour (juce::Colour (0xFF434D59u));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 10.0f, 1.2f);
}
