#include "ComponentImage.h"

#include "editor/RecentModelsStrip.h"

#include <gtest/gtest.h>

namespace
{
using namespace componentimage;
using Item = RecentModelsStrip::Item;

const juce::Colour panel{0xFF161B22u};
const juce::Colour muted{0xFFAAB9C8u};
const juce::Colour green{0xFF42D36Bu};

std::vector<Item> shortItems (int count)
{
    std::vector<Item> items;
    for (int i = 0; i < count; ++i)
        items.push_back ({juce::String (i), 100 + i});
    return items;
}

struct Strip
{
    explicit Strip (std::vector<Item> items, int width = 512, int height = 39)
    {
        strip.setSize (width, height);
        strip.setItems (std::move (items));
    }
    RecentModelsStrip strip;
};

TEST (RecentModelsStrip, ShortLabelsFillThreeRowsAndNoMore)
{
    // Labels of one or two digits measure far below 30 px, so every item is 42
    // wide on a 45 px pitch: ten fit after the caption, eleven on each later row.
    for (const auto& item : shortItems (40))
        ASSERT_LT (juce::Font (9.1f).getStringWidthFloat (item.label), 30.0f);

    Strip s (shortItems (40));
    const auto& bounds = s.strip.itemBounds;
    ASSERT_EQ (bounds.size(), 40u);

    for (int i = 0; i < 40; ++i)
    {
        juce::Rectangle<int> expected;
        if (i < 10)
            expected = {47 + 45 * i, 0, 42, 13};
        else if (i < 21)
            expected = {45 * (i - 10), 13, 42, 13};
        else if (i < 32)
            expected = {45 * (i - 21), 26, 42, 13};
        EXPECT_EQ (bounds[(size_t) i], expected) << "item " << i;
    }
}

TEST (RecentModelsStrip, LongLabelsAreMeasuredAndClippedToTheStrip)
{
    const juce::String model = "Sennheiser HD 600";
    const juce::String huge = juce::String::repeatedString ("Beyerdynamic DT 1990 PRO ", 8);
    const int modelWidth = (int) std::ceil (juce::Font (9.1f).getStringWidthFloat (model)) + 12;
    ASSERT_GT (modelWidth, 42);

    {
        Strip s ({{model, 1}, {model, 2}});
        EXPECT_EQ (s.strip.itemBounds[0], juce::Rectangle<int> (47, 0, modelWidth, 13));
        EXPECT_EQ (s.strip.itemBounds[1], juce::Rectangle<int> (47 + modelWidth + 3, 0, modelWidth, 13));
    }
    {
        // Wider than the whole strip: it cannot start after the caption, so it
        // wraps and takes exactly the strip's width.
        Strip s ({{huge, 1}, {"1", 2}});
        EXPECT_EQ (s.strip.itemBounds[0], juce::Rectangle<int> (0, 13, 512, 13));
        EXPECT_EQ (s.strip.itemBounds[1], juce::Rectangle<int> (0, 26, 42, 13));
    }
    {
        // In a strip narrower than the caption plus one item, every item starts
        // a row of its own and none is wider than the strip.
        Strip s ({{"1", 1}, {model, 2}}, 60, 39);
        EXPECT_EQ (s.strip.itemBounds[0], juce::Rectangle<int> (0, 13, 42, 13));
        EXPECT_EQ (s.strip.itemBounds[1], juce::Rectangle<int> (0, 26, juce::jmin (60, modelWidth), 13));
    }
}

TEST (RecentModelsStrip, NothingIsLaidOutWithoutWidthOrItems)
{
    Strip zeroWidth (shortItems (3), 0, 39);
    ASSERT_EQ (zeroWidth.strip.itemBounds.size(), 3u);
    for (const auto& r : zeroWidth.strip.itemBounds)
        EXPECT_TRUE (r.isEmpty());
    EXPECT_EQ (zeroWidth.strip.itemAt ({0, 0}), -1);

    Strip none ({});
    EXPECT_TRUE (none.strip.itemBounds.empty());

    // Growing the strip lays the items out again.
    zeroWidth.strip.setSize (512, 39);
    EXPECT_EQ (zeroWidth.strip.itemBounds[0], juce::Rectangle<int> (47, 0, 42, 13));
}

TEST (RecentModelsStrip, ReleaseOverAnItemChoosesItsModel)
{
    Strip s (shortItems (40));
    std::vector<int> chosen;
    s.strip.onModelChosen = [&] (int modelIndex) { chosen.push_back (modelIndex); };

    s.strip.mouseUp (mouseAt (s.strip, {50, 5}));   // item 0
    s.strip.mouseUp (mouseAt (s.strip, {46, 18}));  // item 11 on the second row
    s.strip.mouseUp (mouseAt (s.strip, {20, 5}));   // caption: nothing
    s.strip.mouseUp (mouseAt (s.strip, {90, 5}));   // gap between items 0 and 1
    s.strip.mouseUp (mouseAt (s.strip, {500, 30})); // right of the last laid-out item
    ASSERT_EQ (chosen, (std::vector<int>{100, 111}));

    // Items past the third row were never laid out and cannot be clicked.
    EXPECT_EQ (s.strip.itemAt ({5, 40}), -1);

    s.strip.onModelChosen = nullptr;
    s.strip.mouseUp (mouseAt (s.strip, {50, 5}));
    EXPECT_EQ (chosen.size(), 2u);
}

TEST (RecentModelsStrip, HoveredItemTurnsWhite)
{
    Strip s ({{"HD 600", 1}, {"MDR-7506", 2}, {"K371", 3}});
    s.strip.mouseMove (mouseAt (s.strip, s.strip.itemBounds[1].getCentre()));
    ASSERT_EQ (s.strip.hoverIndex, 1);
    const auto image = render (s.strip, panel);
    savePng (image, "recent-strip-hover.png");

    EXPECT_LT (closestDistanceIn (image, s.strip.itemBounds[1], juce::Colours::white), 30.0);
    for (const int i : {0, 2})
        EXPECT_GT (closestDistanceIn (image, s.strip.itemBounds[(size_t) i], juce::Colours::white), 60.0) << i;
    EXPECT_LT (closestDistanceIn (image, {0, 0, 43, 13}, over (panel, green, 0.78f)), 30.0) << "caption";

    s.strip.mouseExit (mouseAt (s.strip, {0, 0}));
    EXPECT_EQ (s.strip.hoverIndex, -1);
    s.strip.mouseMove (mouseAt (s.strip, s.strip.itemBounds[0].getCentre()));
    s.strip.setItems (shortItems (2));
    EXPECT_EQ (s.strip.hoverIndex, -1);
}

TEST (RecentModelsStrip, SeparatorDotsSitBetweenItemsOnly)
{
    // Two items "1" and "2": the first ends at x 89, its dot box spans 86..94.
    // The dot is drawn while 89 + 3 stays below the strip's width. It is a
    // small, dim glyph (border grey on the dark panel), so any visible change
    // of the background counts.
    struct Case
    {
        int width;
        bool dotAfterFirst;
    };
    for (const auto& c : {Case{93, true}, Case{92, false}, Case{91, false}, Case{200, true}})
    {
        Strip s ({{"1", 1}, {"2", 2}}, c.width, 39);
        ASSERT_EQ (s.strip.itemBounds[0], juce::Rectangle<int> (47, 0, 42, 13));
        const auto image = render (s.strip, panel);
        const bool dot = anyPixelIn (image, {86, 0, 8, 13}, [] (juce::Colour p) { return distance (p, panel) > 4.0; });
        EXPECT_EQ (dot, c.dotAfterFirst) << "width " << c.width;
    }

    // No dot after the last item.
    Strip single ({{"1", 1}});
    const auto image = render (single.strip, panel);
    EXPECT_FALSE (anyPixelIn (image, {80, 0, 40, 13}, [] (juce::Colour p) { return distance (p, panel) > 4.0; }));
}
} // namespace
