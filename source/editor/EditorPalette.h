#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's seven opaque colours. Every component draws with these so the
    window reads as one surface; hover and press states derive from them. */
namespace EditorPalette
{
inline const juce::Colour navy{0xFF14181Eu};
inline const juce::Colour panel{0xFF1C2128u};
inline const juce::Colour panelLight{0xFF191E25u};
inline const juce::Colour panelBorder{0xFF39424Eu};
inline const juce::Colour green{0xFF42D36Bu};
inline const juce::Colour orange{0xFFCB7B36u};
inline const juce::Colour muted{0xFFAAB9C8u};
} // namespace EditorPalette
