/*
 * Lays out brand names as a four-column grid of rounded cells, sizes the component to fit them,
 * and tracks which cell the pointer is over. setBrands sets the size that cellBounds divides into
 * columns, and both hit testing and painting use those cell rectangles. A released click on a cell
 * reports that cell's brand.
 */
#include "BrandGrid.h"

#include "EditorPalette.h"

namespace
{
constexpr int gridWidth = 494;
constexpr int columns = 4;
constexpr int rowPitch = 34;
} // namespace

BrandGrid::~BrandGrid() = default;

void BrandGrid::setBrands (std::vector<juce::String> newBrands)
{
    brands = std::move (newBrands);
    // Rows round up: 5 brands give (5 + 3) / 4 = 2 rows, 68 px high; an empty list still keeps one
    // 34 px row.
    const int rows = ((int) brands.size() + columns - 1) / columns;
    setSize (gridWidth, juce::jmax (rowPitch, rows * rowPitch));
    // The old hover index may point past the new list, so it is cleared.
    hoverIndex = -1;
    repaint();
}

juce::Rectangle<int> BrandGrid::cellBounds (int index) const
{
    // Integer division: at 494 px each column is 123 px, so the rightmost 2 px belong to no cell.
    const int cellWidth = getWidth() / columns;
    const int column = index % columns;
    const int row = index / columns;
    return {cellWidth * column + 3, row * rowPitch + 3, cellWidth - 6, 28};
}

int BrandGrid::brandAt (juce::Point<int> position) const
{
    for (int i = 0; i < (int) brands.size(); ++i)
        if (cellBounds (i).contains (position))
            return i;
    return -1;
}

void BrandGrid::mouseMove (const juce::MouseEvent& e)
{
    const int i = brandAt (e.getPosition());
    // Repaints only when the hovered cell changes, not on every move inside one cell.
    if (i != hoverIndex)
    {
        hoverIndex = i;
        repaint();
    }
}

void BrandGrid::mouseExit (const juce::MouseEvent&)
{
    hoverIndex = -1;
    repaint();
}

void BrandGrid::mouseUp (const juce::MouseEvent& e)
{
    // Release alone decides: a press that slid onto another cell still picks
    // the cell under the pointer, which is what the user is looking at.
    const int i = brandAt (e.getPosition());
    if (i >= 0 && i < (int) brands.size() && onBrandChosen)
        onBrandChosen (brands[(std::size_t) i]);
}

void BrandGrid::paint (juce::Graphics& g)
{
    const int cellWidth = getWidth() / columns;
    const juce::Font font (10.8f, juce::Font::bold);

    for (int i = 0; i < (int) brands.size(); ++i)
    {
        const auto r = cellBounds (i).toFloat();
        const bool hover = i == hoverIndex;

        g.setColour (hover ? juce::Colour (0xFF26302Eu) : EditorPalette::panelLight);
        g.fillRoundedRectangle (r, 5.0f);

        if (hover)
            g.setColour (EditorPalette::green.withAlpha (0.9f));
        else
            g.setColour (EditorPalette::panelBorder);
        g.drawRoundedRectangle (r.reduced (0.5f), 5.0f, hover ? 1.3f : 1.0f);

        const int column = i % columns;
        const int row = i / columns;
        g.setColour (hover ? juce::Colours::white : EditorPalette::muted);
        g.setFont (font);
        // Text sits 10 px in from the column edges, and jmax keeps its width from going negative
        // on a narrow grid. It stays on one line, squeezed to as little as 0.75 of its width.
        g.drawFittedText (brands[(std::size_t) i],
                          {cellWidth * column + 10, row * rowPitch + 5, juce::jmax (0, cellWidth - 20), 24},
                          juce::Justification::centred, 1, 0.75f);
    }
}
