#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** One vertical grid line of the correction graph. */
struct GraphFrequencyMark
{
    double frequencyHz;
    const char* label;
    bool labelled;
};

/** Vertical grid lines, left to right; unlabelled marks are drawn fainter. */
inline constexpr std::array<GraphFrequencyMark, 12> kGraphFrequencyMarks{{
    {20.0, "20", true},
    {30.0, "", false},
    {50.0, "50", true},
    {100.0, "100", true},
    {200.0, "200", true},
    {500.0, "500", true},
    {1000.0, "1k", true},
    {2000.0, "2k", true},
    {5000.0, "5k", true},
    {10000.0, "10k", true},
    {15000.0, "", false},
    {20000.0, "20k", true},
}};

/** Draws the listener's headphone response, the destination response and the
    predicted correction over 20 Hz - 20 kHz. Passive: it only shows the last
    preview handed to setState. */
class CorrectionGraph : public juce::Component
{
public:
    using CorrectionPreview = KavorinAudioProcessor::CorrectionPreview;

    CorrectionGraph() = default;
    ~CorrectionGraph() override;

    /** Copies the preview and the mode and repaints, changed or not. */
    void setState (const CorrectionPreview& newPreview, bool isListeningToDestination);

    void paint (juce::Graphics&) override;

    //==============================================================================
    // Geometry shared by painting and by anything that needs to locate a point
    // on the plot (the layout is fixed, so these are pure functions).

    /** The plot inside the given bounds: 42 px margin left, 18 right, 36 top,
        25 bottom, each limited to what is left. */
    static juce::Rectangle<float> plotArea (juce::Rectangle<float> bounds) noexcept;

    /** Symmetric level range R in dB: an even number from 12 to 24 that covers
        the peak, the dip and both response curves. */
    static float decibelRange (const CorrectionPreview&) noexcept;

    /** Logarithmic x position: 20 Hz at the plot's left edge, 20 kHz at its right. */
    static float xForFrequency (juce::Rectangle<float> plot, double frequencyHz) noexcept;

    /** y position of a level, +range at the top edge and -range at the bottom;
        levels outside the range sit on the edge. */
    static float yForLevel (juce::Rectangle<float> plot, float range, float levelDb) noexcept;

private:
    CorrectionPreview preview{};
    bool listeningToDestination = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorrectionGraph)
};
