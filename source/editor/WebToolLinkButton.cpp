/*
 * Paints the hyperlink button as a dark rounded box with a green outline and bold centred text,
 * brighter on hover and darker when pressed.
 */
#include "WebToolLinkButton.h"

#include "EditorPalette.h"

WebToolLinkButton::~WebToolLinkButton() = default;

void WebToolLinkButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto bounds = getLocalBounds().toFloat();

    auto fill = juce::Colour (0xFF191E25u);
    if (shouldDrawButtonAsHighlighted)
        fill = fill.brighter (0.08f);
    // Pressed while hovered takes both steps in turn, brightening and then darkening the fill.
    if (shouldDrawButtonAsDown)
        fill = fill.darker (0.08f);

    g.setColour (fill);
    g.fillRoundedRectangle (bounds, 6.0f);

    g.setColour (EditorPalette::green.withAlpha (shouldDrawButtonAsHighlighted ? 1.0f : 0.86f));
    // Inset by half a pixel so the stroke is not clipped at the component's edge.
    g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f, shouldDrawButtonAsHighlighted ? 1.5f : 1.0f);

    g.setColour (shouldDrawButtonAsHighlighted ? juce::Colours::white : EditorPalette::green);
    g.setFont (juce::Font (9.8f, juce::Font::bold));
    // Allows two lines and squeezes the text to 62% of its width before truncating.
    g.drawFittedText (getButtonText(), getLocalBounds().reduced (12, 5), juce::Justification::centred, 2, 0.62f);
}
