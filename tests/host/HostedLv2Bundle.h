#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>

#if defined(KAVORIN_LV2_BUNDLE)

/** The built Kavorin.lv2 as JUCE's LV2 hosting sees it on a real machine:
    other vendors' plug-ins are installed system-wide and an older Kavorin may
    sit in ~/.lv2 or on LV2_PATH. Kavorin is found by its URI among them all,
    and the bundle under test is the one that gets loaded. */
class HostedLv2Bundle
{
public:
    HostedLv2Bundle();

    static juce::File bundle();
    static juce::String uri();

    /** The bundle's plug-in library, as the loader maps it. */
    static juce::File library();

    /** Every plug-in URI the host found, Kavorin's among them. */
    const juce::StringArray& foundUris() const noexcept { return uris; }

    /** Kavorin's description; empty (fileOrIdentifier "") when it was not found. */
    const juce::PluginDescription& description() const noexcept { return kavorin; }

    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize,
                                                               juce::String& error) const;

private:
    std::unique_ptr<juce::LV2PluginFormat> format;
    juce::StringArray uris;
    juce::PluginDescription kavorin;
};

/** Range and labelled values of one of Kavorin's parameters, as a host that
    reads the metadata with lilv sees them (lv2:minimum, lv2:maximum,
    lv2:default and each lv2:scalePoint's rdf:value and rdfs:label). Only the
    bundle under test is read. */
struct Lv2ParameterMetadata
{
    double minimum = 0.0, maximum = 0.0, defaultValue = 0.0;
    bool hasRange = false;
    std::map<double, juce::String> labelsByValue;
    int numScalePoints = 0;
};
Lv2ParameterMetadata readLv2ParameterMetadata (const juce::String& parameterId);

/** The maintainer record of the bundle under test, as lilv reads it. */
struct Lv2Maintainer
{
    juce::String name, email, homepage;
};
Lv2Maintainer readLv2Maintainer();

/** Files named like Kavorin's LV2 library that this process has mapped. */
juce::StringArray mappedKavorinLv2Libraries();

#endif
