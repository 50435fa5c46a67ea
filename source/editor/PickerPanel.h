#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Background of the model picker overlay: a rounded, outlined card. */
class PickerPanel : public juce::Component
{
public:
    PickerPanel() = default;
    ~PickerPanel() override;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PickerPanel)
};
