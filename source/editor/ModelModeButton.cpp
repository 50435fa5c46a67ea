/*
 * Paints the listening-mode button as a rounded box whose fill, border and text colour follow the
 * toggle state. Hover brightens and press darkens the fill by 0.08; when both flags are set, both
 * apply.
 */
#include "ModelModeButton.h"

#include "EditorPalette.h"

ModelModeButton::~ModelModeButton() = default;

void ModelModeButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const bool on = getToggleState();
    const auto bounds = getLocalBounds().toFloat();

    auto fill = on ? juce::Colour (0xFF1F3B32u) : EditorPalette::panelLight;
    if (shouldDrawButtonAsHighlighted)
        fill = fill.brighter (0.08f);
    if (shouldDrawButtonAsDown)
        fill = fill.darker (0.08f);

    g.setColour (fill);
    g.fillRoundedRectangle (bounds, 7.0f);

    g.setColour (on ? EditorPalette::green.withAlpha (0.85f) : EditorPalette::panelBorder);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 7.0f, on ? 1.5f : 1.0f);

    g.setColour (on ? juce::Colours::white : EditorPalette::muted);
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    // Long mode names wrap to at most two lines inside a 9 by 4 inset, and squeeze horizontally to
    // no less than 76 percent before being cut.
    g.drawFittedText (getButtonText(), getLocalBounds().reduced (9, 4), juce::Justification::centred, 2, 0.76f);
}
