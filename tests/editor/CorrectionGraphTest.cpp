/*
 * Checks CorrectionGraph by rendering it at the editor's 532 x 210 size and probing pixels.
 * expectedX and expectedY predict where a frequency and a level should land, and closestRow finds
 * where a curve actually is in a column. Reference images of text drawn alone let the axis labels
 * and the legend be compared pixel for pixel. Hand-built previews pin down the range rule, curve
 * levels, clamping, the listening stroke and missing-data cases. Real previews from
 * KavorinAudioProcessor::calculateCorrection are rendered as snapshots.
 */
#include "ComponentImage.h"

#include "catalogue/HeadphoneCatalogue.h"
#include "editor/CorrectionGraph.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <functional>

namespace
{
using Preview = KavorinAudioProcessor::CorrectionPreview;
using namespace componentimage;

// Colours the graph draws with. Curves are probed as these colours blended over the background at
// the alpha each curve uses.
const juce::Colour background{0xFF11151Au};
const juce::Colour sourceColour{0xFFFF465Bu};
const juce::Colour destinationColour{0xFFFFA64Au};
const juce::Colour correctionColour{0xFF5EDC81u};
const juce::Colour mutedColour{0xFFAAB9C8u};

// The editor places the graph at 532 x 210; the plot then spans x 42..514 and
// y 36..185, whatever the range, so the decibel rows sit at fixed heights.
constexpr int graphWidth = 532;
constexpr int graphHeight = 210;
constexpr double plotLeft = 42.0, plotWidth = 472.0, plotTop = 36.0, plotHeight = 149.0;

// The frequency axis spans three decades, from 20 Hz to 20 kHz, across the plot. 2 kHz lands at 42
// + 472 * 2 / 3, about 356.7.
double expectedX (double hz)
{
    return plotLeft + plotWidth * std::log10 (hz / 20.0) / 3.0;
}

// +range maps to the plot top and -range to the bottom, after clamping. 6 dB at range 12 gives 36
// + 6 / 24 * 149 = 73.25.
double expectedY (double db, double range)
{
    const double c = std::max (-range, std::min (range, db));
    return plotTop + (range - c) / (2.0 * range) * plotHeight;
}

juce::Image renderGraph (const Preview& preview, bool listening, int width = graphWidth, int height = graphHeight)
{
    CorrectionGraph graph;
    graph.setSize (width, height);
    graph.setState (preview, listening);
    return render (graph, juce::Colours::black);
}

/** The text as the graph should show it, drawn alone on the graph's background. */
juce::Image referenceText (const juce::String& text, juce::Rectangle<int> box, const juce::Font& font,
                           juce::Colour colour, juce::Justification justification)
{
    // The reference image is the graph's size, so its pixels line up with a rendered graph when an
    // area is compared.
    juce::Image image (juce::Image::ARGB, graphWidth, graphHeight, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, box, justification, false);
    return image;
}

// Label boxes of the five decibel rows (+R, +R/2, 0, -R/2, -R): 14 px high,
// starting 7 px above the truncated row position. Only the columns left of
// the plot are compared, where nothing else is drawn.
constexpr int labelTops[5] = {29, 66, 103, 140, 178};

// The 0 label is drawn at a higher alpha than the others, so each label needs its own reference.
juce::Image referenceLabel (const juce::String& text, int row)
{
    const bool isZero = text == "0";
    return referenceText (text, {4, labelTops[row], 32, 14}, juce::Font (9.2f),
                          mutedColour.withAlpha (isZero ? 0.92f : 0.72f), juce::Justification::centredRight);
}

juce::Rectangle<int> labelArea (int row)
{
    // The compared area reaches two columns further right than the reference text box.
    return {4, labelTops[row], 34, 14};
}

struct RangeCase
{
    const char* name;
    std::function<void (Preview&)> shape;
    int expectedRange;
};

class CorrectionGraphRange : public ::testing::TestWithParam<RangeCase>
{
};

TEST_P (CorrectionGraphRange, AxisLabelsShowTheRangeOfTheLargestLevel)
{
    Preview preview{};
    GetParam().shape (preview);
    const auto image = renderGraph (preview, false);

    const int r = GetParam().expectedRange;
    const juce::String expected[5] = {"+" + juce::String (r), "+" + juce::String (r / 2), "0", juce::String (-r / 2),
                                      juce::String (-r)};
    for (int row = 0; row < 5; ++row)
    {
        const auto area = labelArea (row);
        EXPECT_LE (maxDifferenceIn (image, referenceLabel (expected[row], row), area), 2)
            << "row " << row << " should read " << expected[row];

        // The comparison must be able to tell a neighbouring range apart.
        if (row != 2)
        {
            // Builds a neighbouring range the label must not match: two more, or two less at the
            // 24 dB cap, with the row's sign. For r = 12, row 0 must not read +14 and row 3 must
            // not read -7. Row 2 is skipped because 0 reads the same at every range.
            const int other = row < 2 ? (r == 24 ? r - 2 : r + 2) : -(r == 24 ? r - 2 : r + 2);
            const int otherValue = (row == 1 || row == 3) ? other / 2 : other;
            const auto wrong = otherValue > 0 ? "+" + juce::String (otherValue) : juce::String (otherValue);
            EXPECT_GT (maxDifferenceIn (image, referenceLabel (wrong, row), area), 40) << wrong;
        }
    }
}

// Lets googletest print the case by its name in failure messages.
void PrintTo (const RangeCase& testCase, std::ostream* os)
{
    *os << testCase.name;
}

// Uses each case's name as the suffix of its instantiated test.
std::string caseName (const ::testing::TestParamInfo<RangeCase>& testCase)
{
    return testCase.param.name;
}

// The expected range is the largest level rounded up to an even number, at least 12 and at most
// 24. 12.01 gives 14, 15 gives 16 and 22.5 gives 24, while -100 is capped at 24.
INSTANTIATE_TEST_SUITE_P (
    Ranges, CorrectionGraphRange,
    ::testing::Values (RangeCase{"DefaultRecord", [] (Preview&) {}, 12},
                       RangeCase{"JustBelowTwelve", [] (Preview& p) { p.sourceResponseDb[50] = -11.99f; }, 12},
                       RangeCase{"PeakJustAboveTwelve", [] (Preview& p) { p.peakDb = 12.01f; }, 14},
                       RangeCase{"DipOfFifteen", [] (Preview& p) { p.dipDb = -15.0f; }, 16},
                       RangeCase{"TargetPointOfSeventeen", [] (Preview& p) { p.targetResponseDb[120] = 17.0f; }, 18},
                       RangeCase{"SourceAboveTwentyTwo", [] (Preview& p) { p.sourceResponseDb[3] = 22.5f; }, 24},
                       RangeCase{"FarBeyondTheScale", [] (Preview& p) { p.targetResponseDb[0] = -100.0f; }, 24},
                       // The correction curve itself does not widen the scale; only peak and dip do.
                       RangeCase{"CorrectionCurveIgnored", [] (Preview& p) { p.correctionDb.fill (20.0f); }, 12}),
    caseName);

TEST (CorrectionGraph, LegendNamesFlatOrTarget)
{
    const juce::Font legendFont (8.8f, juce::Font::bold);
    const juce::Rectangle<int> textBox{214, 7, 120, 18};
    // Stop short of the correction swatch that starts at x 316.
    const juce::Rectangle<int> compared{214, 7, 96, 18};

    // Each state must match its own word and clearly differ from the other, so one comparison
    // cannot pass for both states.
    for (const bool isFlat : {false, true})
    {
        Preview preview{};
        preview.isFlat = isFlat;
        const auto image = renderGraph (preview, false);
        const auto flat =
            referenceText ("FLAT", textBox, legendFont, destinationColour, juce::Justification::centredLeft);
        const auto target =
            referenceText ("TARGET", textBox, legendFont, destinationColour, juce::Justification::centredLeft);

        EXPECT_LE (maxDifferenceIn (image, isFlat ? flat : target, compared), 2) << "isFlat " << isFlat;
        EXPECT_GT (maxDifferenceIn (image, isFlat ? target : flat, compared), 40) << "isFlat " << isFlat;
    }
}

TEST (CorrectionGraph, CurvesAreDrawnAtTheirLevels)
{
    // Source at +6, destination at -3 and a correction rising from -10 dB at
    // 20 Hz to +10 dB at 20 kHz; the scale stays at 12 dB.
    Preview preview{};
    preview.sourceResponseDb.fill (6.0f);
    preview.targetResponseDb.fill (-3.0f);
    // Preview points are spaced like the log axis, so a ramp in index is a straight line in x. The
    // level at any column then follows from its position.
    for (int i = 0; i < ostrelo::kv::kNumPreviewPoints; ++i)
        preview.correctionDb[(size_t) i] = -10.0f + 20.0f * (float) i / 240.0f;
    preview.peakDb = 10.0f;
    preview.dipDb = -10.0f;

    for (const bool listening : {false, true})
    {
        const auto image = renderGraph (preview, listening);
        // The correction is drawn at 0.72 alpha normally and at full strength while listening;
        // source and destination use 0.92.
        const auto correctionSeen = over (background, correctionColour, listening ? 1.0f : 0.72f);

        for (const int x : {61, 151, 279, 401, 499})
        {
            // The level at the column's pixel centre. At x 279 it is -10 + 20 * 237.5 / 472, about
            // 0.06 dB.
            const double level = -10.0 + 20.0 * (x + 0.5 - plotLeft) / plotWidth;
            const int row = closestRow (image, x, 36, 185, correctionSeen);
            // Row + 0.5 is the pixel centre, which must lie within 1.5 px of the predicted y.
            EXPECT_NEAR (row + 0.5, expectedY (level, 12.0), 1.5) << "correction at x " << x;
            EXPECT_LT (distance (image.getPixelAt (x, row), correctionSeen), 25.0) << "x " << x;

            const int sourceRow = closestRow (image, x, 36, 185, over (background, sourceColour, 0.92f));
            EXPECT_NEAR (sourceRow + 0.5, expectedY (6.0, 12.0), 1.5) << "source at x " << x;

            const int destinationRow = closestRow (image, x, 36, 185, over (background, destinationColour, 0.92f));
            EXPECT_NEAR (destinationRow + 0.5, expectedY (-3.0, 12.0), 1.5) << "destination at x " << x;
        }
    }
}

TEST (CorrectionGraph, AModelWithoutDataDrawsNoCurveAndDoesNotScaleTheAxis)
{
    struct Case
    {
        bool sourceMeasured, destinationMeasured;
    };
    for (const auto& c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}})
    {
        Preview preview{};
        preview.sourceResponseDb.fill (6.0f);
        preview.targetResponseDb.fill (-3.0f);
        preview.isSourceMeasured = c.sourceMeasured;
        preview.isDestinationMeasured = c.destinationMeasured;
        const auto image = renderGraph (preview, true);
        const juce::Rectangle<int> plot{42, 36, 472, 149};

        // The closest match anywhere in the plot: under 10 means the curve is drawn, and over 60
        // means it is absent.
        const double source = closestDistanceIn (image, plot, over (background, sourceColour, 0.92f));
        const double destination = closestDistanceIn (image, plot, over (background, destinationColour, 0.92f));
        if (c.sourceMeasured)
            EXPECT_LT (source, 10.0);
        else
            EXPECT_GT (source, 60.0);
        if (c.destinationMeasured)
            EXPECT_LT (destination, 10.0);
        else
            EXPECT_GT (destination, 60.0);

        // The legend swatch of a missing curve is faded, not gone.
        const double swatch = distance (image.getPixelAt (58, 15), sourceColour);
        EXPECT_EQ (swatch < 10.0, c.sourceMeasured) << swatch;
    }

    // Placeholder levels of a model without data never widen the scale.
    Preview loud{};
    loud.sourceResponseDb.fill (20.0f);
    loud.isSourceMeasured = false;
    // An unmeasured source's 20 dB placeholder leaves the scale at 12. Once measured, 20 is used
    // as is, being even and under the 24 cap.
    EXPECT_EQ (CorrectionGraph::decibelRange (loud), 12.0f);
    loud.isSourceMeasured = true;
    EXPECT_EQ (CorrectionGraph::decibelRange (loud), 20.0f);
}

TEST (CorrectionGraph, LevelsBeyondTheScaleRunAlongThePlotEdges)
{
    Preview preview{};
    preview.sourceResponseDb.fill (30.0f);
    preview.targetResponseDb.fill (-40.0f);
    const auto image = renderGraph (preview, false);

    for (const int x : {100, 300, 480})
    {
        // Rows 28..200 reach past the plot, so an unclamped curve would be found outside it. +30
        // must sit on the top edge at 36, and -40 on the bottom edge at 185.
        EXPECT_NEAR (closestRow (image, x, 28, 200, sourceColour) + 0.5, plotTop, 1.5) << x;
        EXPECT_NEAR (closestRow (image, x, 28, 200, destinationColour) + 0.5, plotTop + plotHeight, 1.5) << x;
        // Nothing of either curve strays beyond its edge by more than the stroke.
        EXPECT_GT (closestDistanceIn (image, {x, 26, 1, 8}, sourceColour), 120.0) << x;
        EXPECT_GT (closestDistanceIn (image, {x, 188, 1, 6}, destinationColour), 120.0) << x;
    }
}

TEST (CorrectionGraph, ListeningFlagChangesOnlyTheCorrectionStroke)
{
    Preview preview{};
    preview.sourceResponseDb.fill (6.0f);
    preview.targetResponseDb.fill (3.0f);
    preview.correctionDb.fill (-9.0f);
    preview.dipDb = -9.0f;
    // -9 dB at range 12 gives 36 + 21 / 24 * 149 = 166.375, so the stroke is centred near row 166.
    const double correctionY = expectedY (-9.0, 12.0);

    const auto quiet = renderGraph (preview, false);
    const auto loud = renderGraph (preview, true);

    // Every pixel that differs between the renders must lie within 3 rows of the correction line.
    // More than half the width must differ, so the flag changes the correction stroke and nothing
    // else.
    int changed = 0;
    for (int y = 0; y < graphHeight; ++y)
        for (int x = 0; x < graphWidth; ++x)
            if (quiet.getPixelAt (x, y) != loud.getPixelAt (x, y))
            {
                ++changed;
                ASSERT_LT (std::abs (y + 0.5 - correctionY), 3.0) << "pixel (" << x << ", " << y << ") changed";
            }
    EXPECT_GT (changed, graphWidth / 2);

    // Listening draws the correction at full strength and wider.
    const int row = (int) correctionY;
    EXPECT_LT (distance (loud.getPixelAt (250, row), correctionColour), 6.0);
    EXPECT_GT (distance (quiet.getPixelAt (250, row), correctionColour), 20.0);

    // Stroke width as seen in one column: each pixel's share of the stroke
    // colour (projected between background and stroke), summed over the rows.
    auto strokeWidth = [row] (const juce::Image& image, juce::Colour stroke)
    {
        // Each pixel's offset from the background is projected onto the background-to-stroke
        // vector, giving 0 for background and 1 for full stroke colour. Summing 11 rows gives the
        // stroke's thickness in pixels.
        const double sr = stroke.getRed() - background.getRed(), sg = stroke.getGreen() - background.getGreen(),
                     sb = stroke.getBlue() - background.getBlue();
        double width = 0.0;
        for (int y = row - 5; y <= row + 5; ++y)
        {
            const auto p = image.getPixelAt (250, y);
            width += ((p.getRed() - background.getRed()) * sr + (p.getGreen() - background.getGreen()) * sg +
                      (p.getBlue() - background.getBlue()) * sb) /
                     (sr * sr + sg * sg + sb * sb);
        }
        return width;
    };
    EXPECT_NEAR (strokeWidth (loud, correctionColour), 2.5, 0.25);
    // The quiet stroke is measured against its own blended colour, so both widths count coverage
    // of their own stroke.
    EXPECT_NEAR (strokeWidth (quiet, over (background, correctionColour, 0.72f)), 2.0, 0.25);
}

TEST (CorrectionGraph, PlotAreaShrinksToNothingInATinyComponent)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<float> plot;
    };
    const Case cases[] = {
        {532, 210, {42.0f, 36.0f, 472.0f, 149.0f}},
        {50, 50, {42.0f, 36.0f, 0.0f, 0.0f}},
        {30, 20, {30.0f, 20.0f, 0.0f, 0.0f}},
        {0, 0, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        // plotArea keeps insets of 42 left, 36 top, 18 right and 25 bottom. When these don't fit,
        // width and height drop to zero and the origin is clamped within the bounds, as the 30 x
        // 20 case at (30, 20) shows.
        EXPECT_EQ (CorrectionGraph::plotArea ({0.0f, 0.0f, (float) c.w, (float) c.h}), c.plot) << c.w << "x" << c.h;

        Preview preview{};
        preview.sourceResponseDb.fill (5.0f);
        // Painting a degenerate size must still produce an image; render makes it at least 1 px
        // wide.
        const auto image = renderGraph (preview, true, c.w, c.h);
        EXPECT_EQ (image.getWidth(), juce::jmax (1, c.w));
    }
}

TEST (CorrectionGraph, SnapshotsOfRealPairs)
{
    struct Pair
    {
        int source, destination;
        bool listening;
        const char* file;
    };
    const Pair pairs[] = {
        {0, 25, true, "graph-hd600-to-mdr7506-48k.png"},
        {0, 0, false, "graph-hd600-to-flat-48k.png"},
    };

    for (const auto& pair : pairs)
    {
        // Real previews computed at 48 kHz are saved as snapshots and then checked against their
        // own correctionDb values.
        const auto preview = KavorinAudioProcessor::calculateCorrection (pair.source, pair.destination, 48000.0);
        const auto image = renderGraph (preview, pair.listening);
        savePng (image, pair.file);

        double largest = std::max (std::abs (preview.peakDb), std::abs (preview.dipDb));
        for (auto v : preview.sourceResponseDb)
            largest = std::max (largest, (double) std::abs (v));
        for (auto v : preview.targetResponseDb)
            largest = std::max (largest, (double) std::abs (v));
        // Repeats the graph's range rule. A largest level of 13.3 dB gives 2 * ceil(6.65) = 14,
        // anything up to 12 gives 12, and the cap is 24.
        const double range = std::min (24.0, 2.0 * std::ceil (std::max (largest, 12.0) / 2.0));

        // Every probed column shows the correction colour within two rows of
        // where the predicted response says it should be.
        const auto correctionSeen = over (background, correctionColour, pair.listening ? 1.0f : 0.72f);
        // Columns are taken at preview points spread over the band. A 5-row strip centred on the
        // predicted row is searched, which allows for truncation and stroke width.
        for (const int i : {12, 60, 110, 150, 200, 230})
        {
            const int x = (int) expectedX (ostrelo::kv::previewFrequencyHz (i));
            const double y = expectedY (preview.correctionDb[(size_t) i], range);
            const double nearest = closestDistanceIn (image, {x, (int) y - 2, 1, 5}, correctionSeen);
            EXPECT_LT (nearest, 40.0) << pair.file << " point " << i;
        }
    }
}
} // namespace
