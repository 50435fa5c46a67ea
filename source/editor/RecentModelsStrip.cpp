/*
 * Lays out a list of labelled items as a wrapping row of clickable text under a caption, tracks
 * which item the mouse is over and reports a click with that item's model index. setItems and
 * resized both rebuild itemBounds, which itemAt, the mouse handlers and paint all read. An item
 * that fell below the strip's height keeps empty bounds, so hit-testing and drawing skip it.
 * hoverIndex holds the hovered item and is reset whenever the items change.
 */
#include "RecentModelsStrip.h"

#include "EditorPalette.h"

#include <cmath>

namespace
{
constexpr int rowHeight = 13;
constexpr int captionWidth = 47;
constexpr int itemGap = 3;
constexpr int minimumItemWidth = 42;

juce::Font itemFont()
{
    return juce::Font (9.1f);
}
} // namespace

RecentModelsStrip::~RecentModelsStrip() = default;

void RecentModelsStrip::setItems (std::vector<Item> newItems)
{
    items = std::move (newItems);
    hoverIndex = -1;
    rebuildBounds();
    repaint();
}

void RecentModelsStrip::rebuildBounds()
{
    itemBounds.clear();
    if (items.empty())
        return;

    // Every item gets a slot that stays empty unless it is laid out below, so indices into
    // itemBounds match indices into items even when the loop stops early.
    itemBounds.assign (items.size(), {});

    const int width = getWidth();
    // Before the component has a width, every slot stays empty; resized lays the items out again
    // once it has one.
    if (width <= 0)
        return;

    const auto font = itemFont();
    int x = captionWidth;
    int y = 0;

    for (std::size_t i = 0; i < items.size(); ++i)
    {
        const int textWidth = (int) std::ceil (font.getStringWidthFloat (items[i].label));
        // A label narrower than 30 px gets 42 px; a 50 px label gets 62 px, capped at the strip's
        // width.
        const int w = textWidth < 30 ? minimumItemWidth : juce::jmin (textWidth + 12, width);
        // The first row starts at x 47, after the caption, so a first item can already wrap: at
        // width 100, a 62 px item gives 47 + 62 > 100, moving it to y 13, x 0.
        const bool wrap = x + w > width && x > 0;

        if (wrap)
            y += rowHeight;

        // Once a row would reach below the height, this item and all later ones keep empty bounds.
        if (y + rowHeight > getHeight())
            break;

        if (wrap)
            x = 0;

        itemBounds[i] = {x, y, juce::jmin (width - x, w), rowHeight};
        x += w + itemGap;
    }
}

int RecentModelsStrip::itemAt (juce::Point<int> position) const
{
    for (int i = 0; i < (int) itemBounds.size(); ++i)
    {
        const auto& r = itemBounds[(std::size_t) i];
        // Empty rectangles are skipped, so items that did not fit cannot be hovered or clicked.
        if (r.getWidth() > 0 && r.getHeight() > 0 && r.contains (position))
            return i;
    }
    return -1;
}

void RecentModelsStrip::mouseMove (const juce::MouseEvent& e)
{
    const int i = itemAt (e.getPosition());
    // Repaints only when the hovered item changes, not on every mouse move.
    if (i != hoverIndex)
    {
        hoverIndex = i;
        repaint();
    }
}

void RecentModelsStrip::mouseExit (const juce::MouseEvent&)
{
    hoverIndex = -1;
    repaint();
}

void RecentModelsStrip::mouseUp (const juce::MouseEvent& e)
{
    const int i = itemAt (e.getPosition());
    // The index check and the null check on the callback make a click on empty space, or with no
    // listener set, do nothing.
    if (i >= 0 && i < (int) items.size() && onModelChosen)
        onModelChosen (items[(std::size_t) i].modelIndex);
}

void RecentModelsStrip::paint (juce::Graphics& g)
{
    g.setColour (EditorPalette::green.withAlpha (0.78f));
    g.setFont (juce::Font (8.2f, juce::Font::bold));
    // The caption takes the first 43 px of the 47 px that the layout leaves free on the first row.
    g.drawText ("RECENT", 0, 0, 43, rowHeight, juce::Justification::centredLeft, false);

    g.setFont (itemFont());
    const auto count = juce::jmin (items.size(), itemBounds.size());
    const auto separator = juce::String::charToString ((juce::juce_wchar) 0x00B7);

    for (std::size_t i = 0; i < count; ++i)
    {
        const auto& r = itemBounds[i];
        if (r.isEmpty())
            continue;

        g.setColour ((int) i == hoverIndex ? juce::Colours::white : EditorPalette::muted.withAlpha (0.86f));
        // Draws one line, squeezing the text down to 72% of its width before truncating it.
        g.drawFittedText (items[i].label, r, juce::Justification::centredLeft, 1, 0.72f);

        // The separator sits in an 8 px box that starts 3 px inside the item's right edge and
        // reaches into the gap; it is drawn only when another item follows and room is left.
        if (i + 1 < items.size() && r.getRight() + itemGap < getWidth())
        {
            g.setColour (EditorPalette::panelBorder.withAlpha (0.9f));
            g.drawText (separator, r.getRight() - 3, r.getY(), 8, r.getHeight(), juce::Justification::centred, false);
        }
    }
}

void RecentModelsStrip::resized()
{
    rebuildBounds();
}
