#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows the listening mode; the toggle state (set by the owner) selects the
    green "listening to the destination" look. */
class ModelModeButton : public juce::Button
{
public:
    explicit ModelModeButton (const juce::String& name) : juce::Button (name) {}
    ~ModelModeButton() override;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModelModeButton)
};
