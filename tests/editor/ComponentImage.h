#pragma once

// Helpers for tests that judge components by what they draw: render into a
// software image, probe pixels, synthesise mouse events and save snapshots.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>

namespace componentimage
{

/** The component painted (with its children) over an opaque background. */
inline juce::Image render (juce::Component& component, juce::Colour background)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()),
                       true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, false);
    return image;
}

/** Euclidean RGB distance; alpha is ignored because every render is opaque. */
inline double distance (juce::Colour a, juce::Colour b)
{
    const double dr = (double) a.getRed() - b.getRed();
    const double dg = (double) a.getGreen() - b.getGreen();
    const double db = (double) a.getBlue() - b.getBlue();
    return std::sqrt (dr * dr + dg * dg + db * db);
}

/** What a colour at the given alpha looks like over an opaque background. */
inline juce::Colour over (juce::Colour background, juce::Colour colour, float alpha)
{
    return background.overlaidWith (colour.withAlpha (alpha));
}

/** Row in [firstRow, lastRow] of column x whose pixel is closest to the colour. */
inline int closestRow (const juce::Image& image, int x, int firstRow, int lastRow, juce::Colour colour)
{
    int best = firstRow;
    double bestDistance = 1.0e9;
    for (int y = firstRow; y <= lastRow; ++y)
    {
        const double d = distance (image.getPixelAt (x, y), colour);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = y;
        }
    }
    return best;
}

/** Pixel of the area that is closest to the colour, and its distance. */
inline double closestDistanceIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    double best = 1.0e9;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = std::min (best, distance (image.getPixelAt (x, y), colour));
    return best;
}

/** Largest per-pixel difference between two images over an area. */
inline int maxDifferenceIn (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int worst = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);
            worst = std::max ({worst, std::abs ((int) p.getRed() - (int) q.getRed()),
                               std::abs ((int) p.getGreen() - (int) q.getGreen()),
                               std::abs ((int) p.getBlue() - (int) q.getBlue())});
        }
    return worst;
}

/** True when any pixel of the area satisfies the predicate. */
inline bool anyPixelIn (const juce::Image& image, juce::Rectangle<int> area,
                        const std::function<bool (juce::Colour)>& predicate)
{
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (predicate (image.getPixelAt (x, y)))
                return true;
    return false;
}

/** A mouse event on the component at a position, as the framework would deliver it. */
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<int> position,
                                 juce::Point<int> downPosition = {-1, -1})
{
    if (downPosition == juce::Point<int> (-1, -1))
        downPosition = position;
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(),
                             juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &component,
                             &component, now, downPosition.toFloat(), now, 1, false);
}

/** Saves a snapshot for people to look at under the build's test-output folder;
    the test fails if it cannot be written. */
inline void savePng (const juce::Image& image, const juce::String& fileName,
                     const juce::String& folder = "editor-components")
{
    const auto dir = juce::File (KAVORIN_TEST_OUTPUT_DIR).getChildFile (folder);
    ASSERT_TRUE (dir.createDirectory().wasOk());
    auto file = dir.getChildFile (fileName);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

} // namespace componentimage
