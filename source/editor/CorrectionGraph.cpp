/*
 * Paints the stored preview as level against frequency. setState copies the preview and the
 * listening mode, then asks for a repaint. paint rebuilds the grid, the labels, the legend and all
 * three curves from those two members on each call. The static helpers map frequency
 * logarithmically across the plot and level linearly down it, and paint places everything with
 * them, so any caller that locates points the same way lines up with the drawing. decibelRange
 * fixes one symmetric scale per paint, and every level is placed against it.
 */
#include "CorrectionGraph.h"

#include "EditorPalette.h"
#include "GraphScale.h"
#include "catalogue/HeadphoneCatalogue.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour backgroundColour{0xFF11151Au};
const juce::Colour borderColour{0xFF39424Eu};
const juce::Colour gridColour{0xFF2B323Bu};
const juce::Colour zeroLineColour{0xFF636F7Cu};
const juce::Colour sourceColour{0xFFFF465Bu};
const juce::Colour destinationColour{0xFFFFA64Au};
const juce::Colour correctionColour{0xFF5EDC81u};
constexpr float missingLegendAlpha = 0.3f;
constexpr const char* importedTag = "IMPORTED";

juce::PathStrokeType curveStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

template <std::size_t N>
juce::Path responsePath (juce::Rectangle<float> plot, float range, const std::array<float, N>& levels)
{
    // The levels array must match the response frequency table entry for entry, or the build
    // fails. Each level is plotted at the frequency with the same index, and points are joined in
    // index order.
    static_assert (N == ostrelo::kv::kResponseFrequenciesHz.size());
    juce::Path path;
    path.startNewSubPath (CorrectionGraph::xForFrequency (plot, ostrelo::kv::kResponseFrequenciesHz[0]),
                          CorrectionGraph::yForLevel (plot, range, levels[0]));
    for (std::size_t i = 1; i < N; ++i)
        path.lineTo (CorrectionGraph::xForFrequency (plot, ostrelo::kv::kResponseFrequenciesHz[i]),
                     CorrectionGraph::yForLevel (plot, range, levels[i]));
    return path;
}
} // namespace

CorrectionGraph::~CorrectionGraph() = default;

void CorrectionGraph::setState (const CorrectionPreview& newPreview, bool isListeningToDestination)
{
    preview = newPreview;
    listeningToDestination = isListeningToDestination;
    repaint();
}

juce::Rectangle<float> CorrectionGraph::plotArea (juce::Rectangle<float> bounds) noexcept
{
    // The left margin holds the level labels, the top one the legend and the bottom one the
    // frequency labels, all of which paint draws outside the plot.
    bounds.removeFromLeft (42.0f);
    bounds.removeFromRight (18.0f);
    bounds.removeFromTop (36.0f);
    bounds.removeFromBottom (25.0f);
    return bounds;
}

float CorrectionGraph::decibelRange (const CorrectionPreview& p) noexcept
{
    // Delegating lets this graph share one scale with the other drawers of the preview. The result
    // is never below 12, which keeps yForLevel's division away from zero.
    return graphDecibelRange (p);
}

float CorrectionGraph::xForFrequency (juce::Rectangle<float> plot, double frequencyHz) noexcept
{
    // Three decades span 20 Hz to 20 kHz, so the ratio runs from 0 to 1 over that band. For
    // example, 200 Hz gives (2.301 - 1.301) / 3 = 1/3, which is 100 px in on a 300 px plot.
    // Frequencies outside the band give ratios below 0 or above 1, and nothing here pulls them
    // back inside.
    const double ratio = (std::log10 (frequencyHz) - std::log10 (20.0)) / 3.0;
    return plot.getX() + (float) ((double) plot.getWidth() * ratio);
}

float CorrectionGraph::yForLevel (juce::Rectangle<float> plot, float range, float levelDb) noexcept
{
    const float clamped = juce::jlimit (-range, range, levelDb);
    // The mapping is linear. With range 12 on a 240 px plot, +12 dB sits at the top, 0 dB at 120
    // px and +6 dB at (6 - 12) * 240 / -24 = 60 px below the top.
    return plot.getY() + (clamped - range) * plot.getHeight() / (-2.0f * range);
}

void CorrectionGraph::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (backgroundColour);
    g.fillRoundedRectangle (bounds, 8.0f);
    g.setColour (borderColour);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 8.0f, 1.0f);

    const auto plot = plotArea (bounds);
    const float range = decibelRange (preview);
    g.setFont (9.2f);

    // Grid lines fall at both edges, at halfway and at zero. Because the range is always even, the
    // halves are whole numbers; range 14 gives the labels +14, +7, 0, -7 and -14.
    for (const float level : {range, range / 2.0f, 0.0f, -range / 2.0f, -range})
    {
        const float y = yForLevel (plot, range, level);
        const bool isZero = level == 0.0f;
        g.setColour (isZero ? zeroLineColour : gridColour);
        g.drawHorizontalLine (juce::roundToInt (y), plot.getX(), plot.getRight());

        const int n = juce::roundToInt (level);
        const juce::String text = n > 0 ? "+" + juce::String (n) : juce::String (n);
        g.setColour (EditorPalette::muted.withAlpha (isZero ? 0.92f : 0.72f));
        // The 32 px label box at x 4 fits inside the 42 px left margin, right-aligned and
        // vertically centred on its line.
        g.drawText (text, 4, (int) y - 7, 32, 14, juce::Justification::centredRight, false);
    }

    for (const auto& mark : kGraphFrequencyMarks)
    {
        const float x = xForFrequency (plot, mark.frequencyHz);
        g.setColour (gridColour.withAlpha (mark.labelled ? 0.95f : 0.55f));
        g.drawVerticalLine (juce::roundToInt (x), plot.getY(), plot.getBottom());

        if (mark.labelled)
        {
            g.setColour (EditorPalette::muted.withAlpha (0.78f));
            g.drawText (mark.label, (int) x - 18, (int) plot.getBottom() + 4, 36, 13, juce::Justification::centred,
                        false);
        }
    }

    struct LegendEntry
    {
        int left;
        const char* text;
        juce::Colour colour;
        bool drawn;
        bool imported;
    };
    // A model without a measurement has no curve to show; its legend entry
    // fades so the missing line reads as missing data, not as a flat response.
    const LegendEntry legend[] = {
        {49, "MY HEADPHONES", sourceColour, preview.isSourceMeasured, preview.isSourceImported},
        {190, preview.isFlat ? "FLAT" : "TARGET", destinationColour, preview.isDestinationMeasured,
         preview.isDestinationImported},
        {316, "CORRECTION", correctionColour, true, false},
    };
    const juce::Font legendFont (8.8f, juce::Font::bold);
    // A curve from the user's own file carries an IMPORTED tag after its name;
    // the entries after it move right only as far as the tag needs.
    int nextFree = 0;
    for (const auto& entry : legend)
    {
        // An entry keeps its preset position unless the previous entry's tag reaches past it. If a
        // tag ends at x 230, nextFree becomes 246, so an entry preset at 190 moves to 246.
        const int left = std::max (entry.left, nextFree);
        g.setColour (entry.colour.withAlpha (entry.drawn ? 1.0f : missingLegendAlpha));
        g.fillRoundedRectangle ((float) left, 14.0f, 18.0f, 3.0f, 1.5f);
        g.setFont (legendFont);
        g.drawText (entry.text, left + 24, 7, 120, 18, juce::Justification::centredLeft, false);
        nextFree = left;

        if (entry.imported)
        {
            // The tag starts 6 px after the name's measured width in the legend font. It is as
            // wide as the tag text plus 8 px of padding.
            const int textWidth = (int) std::ceil (legendFont.getStringWidthFloat (entry.text));
            const juce::Font tagFont (7.6f, juce::Font::bold);
            const int tagWidth = (int) std::ceil (tagFont.getStringWidthFloat (importedTag)) + 8;
            const juce::Rectangle<int> tagArea (left + 24 + textWidth + 6, 9, tagWidth, 13);
            g.setColour (EditorPalette::orange.withAlpha (0.16f));
            g.fillRoundedRectangle (tagArea.toFloat(), 2.5f);
            g.setColour (EditorPalette::orange);
            g.drawRoundedRectangle (tagArea.toFloat().reduced (0.5f), 2.5f, 1.0f);
            g.setFont (tagFont);
            g.drawText (importedTag, tagArea, juce::Justification::centred, false);
            nextFree = tagArea.getRight() + 16;
        }
    }

    juce::Path correctionPath;
    // The correction is sampled at the preview points, not at the response table. Its first point
    // is placed on the plot's left edge and later ones at previewFrequencyHz (i).
    correctionPath.startNewSubPath (plot.getX(), yForLevel (plot, range, preview.correctionDb[0]));
    for (int i = 1; i < ostrelo::kv::kNumPreviewPoints; ++i)
        correctionPath.lineTo (xForFrequency (plot, ostrelo::kv::previewFrequencyHz (i)),
                               yForLevel (plot, range, preview.correctionDb[(std::size_t) i]));

    // A response curve is stroked only when measured, which matches its faded legend entry. The
    // correction is stroked last so it lies on top of both.
    if (preview.isSourceMeasured)
    {
        g.setColour (sourceColour.withAlpha (0.92f));
        g.strokePath (responsePath (plot, range, preview.sourceResponseDb), curveStroke (1.7f));
    }
    if (preview.isDestinationMeasured)
    {
        g.setColour (destinationColour.withAlpha (0.92f));
        g.strokePath (responsePath (plot, range, preview.targetResponseDb), curveStroke (1.7f));
    }
    // While listening to the destination, the correction is drawn opaque and thicker.
    g.setColour (correctionColour.withAlpha (listeningToDestination ? 1.0f : 0.72f));
    g.strokePath (correctionPath, curveStroke (listeningToDestination ? 2.5f : 2.0f));
}
