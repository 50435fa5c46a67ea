/*
 * Checks BrandGrid and PickerPanel through geometry, input and pixels. Brands are set with
 * setBrands, and then cell bounds, hit tests, choices made on mouse-up and the hover state are
 * read back. Rendered images from the shared helpers are probed at cell edges and centres against
 * the expected colours, and PNG snapshots are saved for inspection.
 */
#include "ComponentImage.h"

#include "editor/BrandGrid.h"
#include "editor/PickerPanel.h"

#include <gtest/gtest.h>

namespace
{
using namespace componentimage;

// Colours the components are expected to draw with; probes compare against them within small
// RGB-distance tolerances.
const juce::Colour panelLight{0xFF191E25u};
const juce::Colour panelBorder{0xFF39424Eu};
const juce::Colour green{0xFF42D36Bu};
const juce::Colour muted{0xFFAAB9C8u};
const juce::Colour hoverFill{0xFF26302Eu};
const juce::Colour viewportBackground{0xFF161B22u};

// Placeholder names, so the layout tests depend only on the count.
std::vector<juce::String> brandNames (int count)
{
    std::vector<juce::String> names;
    for (int i = 0; i < count; ++i)
        names.push_back ("Brand " + juce::String (i));
    return names;
}

TEST (BrandGrid, SizeFollowsTheBrandCount)
{
    struct Case
    {
        int brands, height;
    };
    // The width is fixed at 494, and each row of four adds 34 px, rounded up. At least one row is
    // kept even with no brands: 5 brands need 2 rows (68) and 97 need 25 (850).
    for (const auto& c : {Case{0, 34}, Case{1, 34}, Case{4, 34}, Case{5, 68}, Case{92, 782}, Case{97, 850}})
    {
        BrandGrid grid;
        grid.setBrands (brandNames (c.brands));
        EXPECT_EQ (grid.getWidth(), 494) << c.brands;
        EXPECT_EQ (grid.getHeight(), c.height) << c.brands;
    }
}

TEST (BrandGrid, CellsAreLaidOutFourPerRow)
{
    BrandGrid grid;
    grid.setBrands (brandNames (12));

    struct Case
    {
        int index;
        juce::Rectangle<int> cell;
    };
    // Cells are 117 x 28 on a pitch of 123 across and 34 down, after a 3 px margin. Index 9 is row
    // 2, column 1, so x = 3 + 123 = 126 and y = 3 + 2 * 34 = 71.
    const Case cases[] = {
        {0, {3, 3, 117, 28}},   {1, {126, 3, 117, 28}}, {2, {249, 3, 117, 28}},
        {3, {372, 3, 117, 28}}, {4, {3, 37, 117, 28}},  {9, {126, 71, 117, 28}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (grid.cellBounds (c.index), c.cell) << c.index;
}

TEST (BrandGrid, PointsMapToCellsAndGapsToNone)
{
    BrandGrid grid;
    grid.setBrands (brandNames (6));

    struct Case
    {
        juce::Point<int> point;
        int index;
    };
    // Cell 0 covers x 3..119 and y 3..30 inclusive, so (119, 30) still hits it. (130, 40) is row
    // 1, column 1, index 5. The last column ends at 488, so (493, 10) hits nothing.
    const Case cases[] = {
        {{120, 10}, -1},                                                                 // gap between cells 0 and 1
        {{10, 10}, 0},   {{3, 3}, 0},     {{119, 30}, 0}, {{2, 10}, -1}, {{10, 31}, -1}, // row gap
        {{130, 40}, 5},  {{250, 40}, -1},                                                // cell 6 has no brand
        {{493, 10}, -1}, {{400, 20}, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ (grid.brandAt (c.point), c.index) << c.point.toString();

    // With no brands, every point maps to -1, even those over cells the full grid would have.
    BrandGrid empty;
    empty.setBrands ({});
    for (const auto& c : cases)
        EXPECT_EQ (empty.brandAt (c.point), -1) << c.point.toString();
}

TEST (BrandGrid, ReleaseOverACellChoosesItsBrand)
{
    BrandGrid grid;
    grid.setBrands ({"Sennheiser", "Sony", "AKG", "Beyerdynamic", "Focal", "HiFiMAN"});

    std::vector<juce::String> chosen;
    grid.onBrandChosen = [&] (const juce::String& brand) { chosen.push_back (brand); };

    // Only the release position decides. In the fourth call the press on cell 0 is ignored and
    // cell 2 is chosen.
    grid.mouseUp (mouseAt (grid, {130, 40}));
    grid.mouseUp (mouseAt (grid, {120, 10}));           // gap: nothing
    grid.mouseUp (mouseAt (grid, {250, 40}));           // empty cell: nothing
    grid.mouseUp (mouseAt (grid, {260, 10}, {10, 10})); // pressed on cell 0, released on 2
    ASSERT_EQ (chosen.size(), 2u);
    EXPECT_EQ (chosen[0], "HiFiMAN");
    EXPECT_EQ (chosen[1], "AKG");

    // Once the callback is cleared, a release over a cell must choose nothing.
    grid.onBrandChosen = nullptr;
    grid.mouseUp (mouseAt (grid, {130, 40}));
    EXPECT_EQ (chosen.size(), 2u);
}

TEST (BrandGrid, HoveredCellIsHighlighted)
{
    BrandGrid grid;
    grid.setBrands ({"Sennheiser", "Sony", "AKG", "Beyerdynamic", "Focal", "HiFiMAN", "Koss"});
    grid.mouseMove (mouseAt (grid, {260, 20}));
    ASSERT_EQ (grid.hoverIndex, 2);

    const auto image = render (grid, viewportBackground);
    savePng (image, "brand-grid-hover-akg.png");

    for (int i = 0; i < 7; ++i)
    {
        const auto cell = grid.cellBounds (i);
        const bool hover = i == 2;
        const auto fill = hover ? hoverFill : panelLight;
        EXPECT_LT (distance (image.getPixelAt (cell.getX() + 4, cell.getCentreY()), fill), 3.0) << i;

        // The hovered outline is the green at 0.9 alpha over the hover fill; the other cells keep
        // the plain border.
        const auto outline = hover ? over (fill, green, 0.9f) : panelBorder;
        EXPECT_LT (distance (image.getPixelAt (cell.getCentreX(), cell.getY()), outline), 4.0) << i;

        // Hover text is white; the rest is muted and never brighter.
        const auto textArea = cell.reduced (6, 4);
        if (hover)
        {
            EXPECT_LT (closestDistanceIn (image, textArea, juce::Colours::white), 30.0);
        }
        else
        {
            EXPECT_LT (closestDistanceIn (image, textArea, muted), 30.0) << i;
            EXPECT_GT (closestDistanceIn (image, textArea, juce::Colours::white), 60.0) << i;
        }
    }

    // Leaving the grid clears the hover, and so does replacing the brand list while a cell is
    // hovered.
    grid.mouseExit (mouseAt (grid, {600, 20}));
    EXPECT_EQ (grid.hoverIndex, -1);
    grid.mouseMove (mouseAt (grid, {260, 20}));
    grid.setBrands ({"Sony"});
    EXPECT_EQ (grid.hoverIndex, -1);
}

TEST (PickerPanel, DrawsARoundedOutlinedCard)
{
    PickerPanel panel;
    panel.setSize (544, 547);
    const auto image = render (panel, juce::Colour (0xFF14181Eu));
    savePng (image, "picker-panel.png");

    // The card's centre shows the viewport background, and its top edge row shows the outline
    // colour.
    EXPECT_LT (distance (image.getPixelAt (272, 270), viewportBackground), 2.0);
    EXPECT_LT (distance (image.getPixelAt (272, 0), juce::Colour (0xFF434D59u)), 4.0);
    // Rounded corner: the window shows through at the very corner.
    EXPECT_LT (distance (image.getPixelAt (0, 0), juce::Colour (0xFF14181Eu)), 2.0);
}
} // namespace
