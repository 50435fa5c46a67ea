#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The picker's search field. onKeyPress sees every key first, so the owner
    can take Return and Escape without subclassing the text editor again. */
class SearchTextEditor : public juce::TextEditor
{
public:
    SearchTextEditor() = default;
    ~SearchTextEditor() override;

    /** True from onKeyPress consumes the key; otherwise the text editor handles it. */
    bool keyPressed (const juce::KeyPress& key) override;

    std::function<bool (const juce::KeyPress&)> onKeyPress;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchTextEditor)
};

/** Gives a text editor the picker search field's look: one line, dark panel,
    green focus outline. */
void styleSearchEditor (juce::TextEditor& editor);
