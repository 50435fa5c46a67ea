#pragma once

#include <juce_core/juce_core.h>

// Shared by the processor's translation units only.
namespace kavorin_processor
{
inline constexpr const char* sourceId = "source";
inline constexpr const char* destinationId = "destination";
inline constexpr const char* modeId = "mode";

inline constexpr double crossfadeSeconds = 0.03;
inline constexpr double rampSeconds = 0.02;
inline constexpr float modeThreshold = 0.5f;
inline constexpr float silenceLimitDb = 100.0f;

// Blocks longer than announced are worked through in slices of the prepared
// size. A host that announces a tiny size and then sends long blocks would
// make those slices wastefully short, so they are never shorter than this.
inline constexpr int minimumSliceLength = 256;

inline juce::String fromUtf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace kavorin_processor
