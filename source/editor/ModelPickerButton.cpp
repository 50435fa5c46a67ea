#include "ModelPickerButton.h"

#include "EditorPalette.h"

ModelPickerButton::~ModelPickerButton() = default;

void ModelPickerButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto bounds = getLocalBounds().toFloat();

    auto fill = EditorPalette::panelLight;
    if (shouldDrawButtonAsHighlighted)
        fill = fill.brighter (0.08f);
    if (shouldDrawButtonAsDown)
        fill = fill.darker (0.08f);

    g.setColour (fill);
    g.fillRoundedRectangle (bounds, 4.0f);

    g.setColour (shouldDrawButtonAsHighlighted ? EditorPalette::green.withAlpha (0.85f) : EditorPalette::panelBorder);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, shouldDrawButtonAsHighlighted ? 1.4f : 1.0f);

    // The name stops 72 px short of the right edge so that a long model name
    // never runs under the FIND mark.
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (13.0f));
    g.drawFittedText (getButtonText(), getLocalBounds().reduced (12, 4).withTrimmedRight (60),
                      juce::Justification::centredLeft, 1, 0.82f);

    g.setColour (EditorPalette::green);
    g.setFont (juce::Font (9.5f, juce::Font::bold));
    g.drawText ("FIND  >", getWidth() - 68, 0, 55, getHeight(), juce::Justification::centredRight, false);
}
