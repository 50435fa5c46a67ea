#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Manufacturer cells, four per row. The grid sizes itself to its brands so a
    viewport can scroll it; a click reports the brand through onBrandChosen. */
class BrandGrid : public juce::Component
{
public:
    BrandGrid() = default;
    ~BrandGrid() override;

    /** Replaces the brands and resizes to 494 wide, 34 px per row of four. */
    void setBrands (std::vector<juce::String> newBrands);

    /** Cell i: 28 px high on a 34 px row pitch with 3 px margins all round. */
    juce::Rectangle<int> cellBounds (int index) const;

    /** Index of the cell containing the point, or -1 (gaps between cells count as none). */
    int brandAt (juce::Point<int> position) const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void (const juce::String&)> onBrandChosen;
    std::vector<juce::String> brands;
    int hoverIndex = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrandGrid)
};
