#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows the chosen model of one side with a "FIND" mark; the owner opens the
    picker from onClick. A tag (e.g. "IMPORTED") may stand before the mark. */
class ModelPickerButton : public juce::Button
{
public:
    explicit ModelPickerButton (const juce::String& name) : juce::Button (name) {}
    ~ModelPickerButton() override;

    /** The tag beside the model's name; empty for none. */
    void setTag (const juce::String& newTag);
    const juce::String& getTag() const noexcept { return tag; }

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::String tag;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModelPickerButton)
};
