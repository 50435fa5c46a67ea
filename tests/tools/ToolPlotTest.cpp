// kavorin plot: the window's graph, drawn headless into a PNG.
#include "ToolProcess.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

namespace
{
/** Pixels close to a curve colour. The curves are drawn slightly translucent
    over the dark plot, so an exact match is not expected. */
int pixelsNear (const juce::Image& image, juce::Colour colour, int fromY)
{
    int count = 0;
    // Scans every pixel from row fromY to the bottom; a pixel counts when each of red, green and
    // blue lies within 24 of the colour's, and alpha is never compared.
    for (int y = fromY; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - colour.getRed()) <= 24 && std::abs (p.getGreen() - colour.getGreen()) <= 24 &&
                std::abs (p.getBlue() - colour.getBlue()) <= 24)
                ++count;
        }
    return count;
}

// The three curve colours, matched loosely in the plot area and exactly on the legend patches.
const juce::Colour sourceColour{0xFFFF465Bu}, destinationColour{0xFFFFA64Au}, correctionColour{0xFF5EDC81u};
} // namespace

TEST (ToolPlot, WritesAPngOfTheRequestedSizeShowingTheThreeCurves)
{
    struct Case
    {
        std::vector<std::string> options;
        int width, height;
        const char* destination;
    };
    // With no size options the image must come out 532 by 210; the third case also passes a sample
    // rate.
    const Case cases[] = {
        {{}, 532, 210, "mdr-7506"},
        {{"--width", "900", "--height", "360"}, 900, 360, "mdr-7506"},
        {{"--width=640", "--height=240", "--rate", "44100"}, 640, 240, "flat"},
    };

    ScratchFolder scratch;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.width) + " x " + std::to_string (c.height));
        // Every case writes the same file name, so each run has to replace the previous image.
        const auto png = scratch.file ("graph.png");
        std::vector<std::string> args{"plot", "hd 600", c.destination, png.getFullPathName().toStdString()};
        args.insert (args.end(), c.options.begin(), c.options.end());

        const auto run = runTool (args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (run.err.empty()) << run.err;

        const auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);

        // Below the legend row (its colour patches end at y = 17): the curves themselves.
        const int minimum = c.width / 8;
        // Each curve must cover at least an eighth of the width in matching pixels, e.g. 532 / 8 =
        // 66 with integer division; starting at row 30 keeps the legend out of the count.
        EXPECT_GE (pixelsNear (image, sourceColour, 30), minimum);
        EXPECT_GE (pixelsNear (image, destinationColour, 30), minimum);
        EXPECT_GE (pixelsNear (image, correctionColour, 30), minimum);
        // The legend's patches carry the exact colours.
        EXPECT_EQ (image.getPixelAt (58, 15), sourceColour);
        // The legend patches sit at the same coordinates for every image size tried.
        EXPECT_EQ (image.getPixelAt (199, 15), destinationColour);
        EXPECT_EQ (image.getPixelAt (325, 15), correctionColour);
    }
}

TEST (ToolPlot, AFailedPlotLeavesAnExistingFileAlone)
{
    ScratchFolder scratch;
    const auto png = scratch.file ("graph.png");
    ASSERT_TRUE (png.replaceWithText ("precious"));

    const auto run = runTool ({"plot", "no such phones", "flat", png.getFullPathName().toStdString()});
    // An unknown source model fails with exit code 1 before anything is written.
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (png.loadFileAsString(), "precious");
    // Exactly one entry left in the folder shows no temporary or partial image was left beside the
    // file.
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}
