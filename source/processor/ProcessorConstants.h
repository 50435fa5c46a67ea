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

inline juce::String fromUtf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace kavorin_processor
