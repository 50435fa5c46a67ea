#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** A wrapping row of recently chosen models under a "RECENT" caption. Items
    that do not fit the strip's height are neither drawn nor clickable. */
class RecentModelsStrip : public juce::Component
{
public:
    struct Item
    {
        juce::String label;
        int modelIndex = 0;
    };

    RecentModelsStrip() = default;
    ~RecentModelsStrip() override;

    /** Replaces the items, clears the hover and lays them out again. */
    void setItems (std::vector<Item> newItems);

    /** Lays the items out in 13 px rows; the first row starts after the caption. */
    void rebuildBounds();

    /** Index of the laid-out item containing the point, or -1. */
    int itemAt (juce::Point<int> position) const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void (int)> onModelChosen;
    std::vector<Item> items;
    std::vector<juce::Rectangle<int>> itemBounds;
    int hoverIndex = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecentModelsStrip)
};
