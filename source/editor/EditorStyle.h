#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Text settings shared by the window and the picker, so both read alike. */
namespace EditorStyle
{
inline juce::Font fontOf (float height, bool bold)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

inline void styleLabel (juce::Label& label, const juce::String& text, juce::Colour colour, float height, bool bold,
                        juce::Justification justification = juce::Justification::centredLeft)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, colour);
    label.setFont (fontOf (height, bold));
    label.setJustificationType (justification);
}
} // namespace EditorStyle
