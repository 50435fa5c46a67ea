/*
 * Paints a picker button as a rounded box with a green border on hover. The model name sits on the
 * left, an optional orange tag takes its room from the name's right end, and a fixed FIND mark
 * sits at the right edge. setTag repaints only when the text changes.
 */
#include "ModelPickerButton.h"

#include "EditorPalette.h"

#include <cmath>

namespace
{
const juce::Font tagFont (8.6f, juce::Font::bold);
constexpr int tagPadding = 6;
constexpr int tagGap = 8;
} // namespace

ModelPickerButton::~ModelPickerButton() = default;

void ModelPickerButton::setTag (const juce::String& newTag)
{
    // An unchanged tag skips the repaint.
    if (tag == newTag)
        return;
    tag = newTag;
    repaint();
}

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
    // never runs under the FIND mark; a tag takes its room from the name.
    auto nameArea = getLocalBounds().reduced (12, 4).withTrimmedRight (60);
    if (tag.isNotEmpty())
    {
        // Example: a tag 30.2 px wide rounds up to 31, plus 12 padding, gives 43; the name loses
        // 51 px, the 8 px gap is trimmed off, and a 43 by 16 box is centred in the rest.
        const int tagWidth = (int) std::ceil (tagFont.getStringWidthFloat (tag)) + 2 * tagPadding;
        const auto tagArea =
            nameArea.removeFromRight (tagWidth + tagGap).withTrimmedLeft (tagGap).withSizeKeepingCentre (tagWidth, 16);
        g.setColour (EditorPalette::orange.withAlpha (0.16f));
        g.fillRoundedRectangle (tagArea.toFloat(), 3.0f);
        g.setColour (EditorPalette::orange);
        g.drawRoundedRectangle (tagArea.toFloat().reduced (0.5f), 3.0f, 1.0f);
        g.setFont (tagFont);
        g.drawText (tag, tagArea, juce::Justification::centred, false);
    }

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (13.0f));
    g.drawFittedText (getButtonText(), nameArea, juce::Justification::centredLeft, 1, 0.82f);

    g.setColour (EditorPalette::green);
    g.setFont (juce::Font (9.5f, juce::Font::bold));
    // The mark spans from width - 68 to width - 13, inside the 72 px the name leaves free.
    g.drawText ("FIND  >", getWidth() - 68, 0, 55, getHeight(), juce::Justification::centredRight, false);
}
