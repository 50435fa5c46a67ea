/*
 * Provides a text editor that offers each key press to an optional callback before its normal
 * handling, and a function that gives any text editor the search field's single-line look.
 */
#include "SearchTextEditor.h"

#include "EditorPalette.h"

SearchTextEditor::~SearchTextEditor() = default;

bool SearchTextEditor::keyPressed (const juce::KeyPress& key)
{
    // When no callback is set, or the callback returns false, the key goes to the text editor, so
    // typing and caret keys still work.
    if (onKeyPress && onKeyPress (key))
        return true;
    return juce::TextEditor::keyPressed (key);
}

void styleSearchEditor (juce::TextEditor& editor)
{
    editor.setMultiLine (false, false);
    editor.setJustification (juce::Justification::centredLeft);
    // Applied to any text already present too, so restyling never leaves
    // a mix of looks in the field.
    editor.applyFontToAllText (juce::Font (12.5f));

    editor.setColour (juce::TextEditor::backgroundColourId, EditorPalette::panelLight);
    editor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    // The colour id affects only new text; this recolours what is already typed.
    editor.applyColourToAllText (juce::Colours::white);
    editor.setColour (juce::TextEditor::outlineColourId, EditorPalette::panelBorder);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, EditorPalette::green.withAlpha (0.8f));
    editor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xFF27483Au));

    editor.setIndents (11, 7);
}
