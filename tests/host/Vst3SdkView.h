#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** What a host that speaks the VST3 SDK's interfaces directly (Ardour, REAPER,
    Bitwig) reads from the built Kavorin.vst3: the factory's vendor record and
    each parameter's ParameterInfo from the edit controller, with the text the
    controller gives for every step of a stepped parameter. JUCE's own hosting
    hides the flags, so this opens the module with nothing but the SDK. */
struct Vst3SdkView
{
    struct Parameter
    {
        juce::String title;
        juce::uint32 id = 0;
        int stepCount = 0;
        double defaultNormalizedValue = 0.0;
        int flags = 0;
        juce::StringArray stepTexts; ///< text at value i / stepCount, i = 0..stepCount
    };

    juce::String vendor, url, email;
    std::vector<Parameter> parameters;

    /** Reads the bundle; on failure returns an empty view and says why in `error`. */
    static Vst3SdkView read (const juce::File& bundle, juce::String& error);

    const Parameter* find (const juce::String& title) const;
};
