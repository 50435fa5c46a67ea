// Feeds arbitrary bytes to setStateInformation as a host restoring a damaged or
// hostile project would, then saves and reopens the result: the choices and
// any imported models must come back the same.
#define KV_FUZZER_NAME "state"
#include "FuzzCheck.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace kv = ostrelo::kv;

namespace
{
struct Choice
{
    int source, destination;
    bool mode;
};

Choice checkedChoice (KavorinAudioProcessor& p)
{
    for (const char* id : {"source", "destination", "mode"})
    {
        auto* parameter = p.getValueTreeState().getParameter (id);
        KV_FUZZ_CHECK (parameter != nullptr);
        const float value = parameter->getValue();
        KV_FUZZ_CHECK (std::isfinite (value) && value >= 0.0f && value <= 1.0f);
        KV_FUZZ_CHECK (std::isfinite (p.getValueTreeState().getRawParameterValue (id)->load()));
    }

    const Choice c{p.getSourceIndex(), p.getDestinationIndex(), p.isListeningToDestination()};
    KV_FUZZ_CHECK (c.source >= 0 && c.source < kv::kNumSourceProfiles);
    KV_FUZZ_CHECK (c.destination >= 0 && c.destination <= kv::kNumTargetProfiles);
    return c;
}

/** An import a state brought back is a usable record: a short printable
    name, a known form, a finite curve within the catalogue's range. */
void checkImport (const KavorinAudioProcessor::ImportedProfilePtr& imported)
{
    if (imported == nullptr)
        return;
    KV_FUZZ_CHECK (!imported->name().empty());
    KV_FUZZ_CHECK (imported->name() == kv::ImportedProfile::cleanName (imported->name()));
    KV_FUZZ_CHECK (imported->formFactor() <= 2);
    for (const double v : imported->profile().responseDb)
        KV_FUZZ_CHECK (std::isfinite (v) && v >= kv::kPreparedCurveMinDb && v <= kv::kPreparedCurveMaxDb);
    for (const double v : imported->profile().bandLevelsDb)
        KV_FUZZ_CHECK (std::isfinite (v));
}

bool sameImport (const KavorinAudioProcessor::ImportedProfilePtr& a, const KavorinAudioProcessor::ImportedProfilePtr& b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return a->name() == b->name() && a->formFactor() == b->formFactor() &&
           a->profile().responseDb == b->profile().responseDb && a->profile().bandLevelsDb == b->profile().bandLevelsDb;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // APVTS runs a timer, which needs JUCE's message machinery. It is never shut
    // down: at exit JUCE's own statics would already be gone.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;

    KavorinAudioProcessor processor;
    processor.setStateInformation (data, (int) size);
    const auto restored = checkedChoice (processor);
    checkImport (processor.getImportedSource());
    checkImport (processor.getImportedDestination());
    KV_FUZZ_CHECK (std::isfinite (processor.getCorrectionPreview().safetyAttenuationDb));

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    KV_FUZZ_CHECK (xml != nullptr && xml->getTagName() == "STATE");
    KV_FUZZ_CHECK (xml->getStringAttribute ("sourceModelId") ==
                   juce::String::fromUTF8 (kv::kSourceProfiles[(size_t) restored.source].id));
    KV_FUZZ_CHECK (xml->getStringAttribute ("destinationModelId") ==
                   (restored.destination == 0
                        ? juce::String ("FLAT")
                        : juce::String::fromUTF8 (kv::kTargetProfiles[(size_t) restored.destination - 1].id)));

    // Whatever came in, what we save must bring back the same choice.
    KavorinAudioProcessor reopened;
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto again = checkedChoice (reopened);
    KV_FUZZ_CHECK (again.source == restored.source);
    KV_FUZZ_CHECK (again.destination == restored.destination);
    KV_FUZZ_CHECK (again.mode == restored.mode);
    KV_FUZZ_CHECK (sameImport (reopened.getImportedSource(), processor.getImportedSource()));
    KV_FUZZ_CHECK (sameImport (reopened.getImportedDestination(), processor.getImportedDestination()));
    return 0;
}
