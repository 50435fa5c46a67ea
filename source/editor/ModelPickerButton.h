#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows the chosen model of one side with a "FIND" mark; the owner opens the
    picker from onClick. */
class ModelPickerButton : public juce::Button
{
public:
    explicit ModelPickerButton (const juce::String& name) : juce::Button (name) {}
    ~ModelPickerButton() override;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModelPickerButton)
};
