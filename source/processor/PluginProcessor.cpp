/*
 * Builds the three host parameters (a source choice, a destination choice with the flat entry
 * ahead of every catalogue target, and a listen-to-destination toggle), reads and writes them, and
 * routes imported models toward the audio path. parameterChanged and setImported both raise
 * profileDirty, which the audio side consumes to design a new pending bank. A source or
 * destination change also lowers that side's active flag, so the catalogue choice plays again.
 * Imports are kept under importLock for message-thread readers, while the audio thread gets a
 * string-free copy through a mailbox plus the atomic flag. Labels, flags and the preview prefer an
 * active import over the parameter's choice.
 */
#include "PluginProcessor.h"

#include "ProcessorConstants.h"
#include "editor/PluginEditor.h"

#include <cmath>
#include <cstdlib>

namespace kv = ostrelo::kv;

using namespace kavorin_processor;

//==============================================================================
KavorinAudioProcessor::KavorinAudioProcessor() :
    AudioProcessor (BusesProperties()
                        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
    parameters (*this, nullptr, "STATE", createParameterLayout()),
    aliveFlag (std::make_shared<std::atomic<bool>> (true))
{
    // Listening here catches every change of these three values, whether it comes from the window,
    // automation or a restored state.
    parameters.addParameterListener (sourceId, this);
    parameters.addParameterListener (destinationId, this);
    parameters.addParameterListener (modeId, this);

    // A host that processes before preparing still finds room for its slices.
    ensureScratchCapacity (minimumSliceLength);
}

KavorinAudioProcessor::~KavorinAudioProcessor()
{
    // First, so an offline alert still queued on the message thread shows nothing.
    aliveFlag->store (false);

    // Removed after the flag is lowered, so no later parameter change reaches parameterChanged on
    // an object being torn down.
    parameters.removeParameterListener (sourceId, this);
    parameters.removeParameterListener (destinationId, this);
    parameters.removeParameterListener (modeId, this);

    // Drops only this object's share; a lambda still queued by showOfflineWarningOnce holds its
    // own copy and reads false.
    aliveFlag.reset();
}

juce::AudioProcessorValueTreeState::ParameterLayout KavorinAudioProcessor::createParameterLayout()
{
    juce::StringArray sourceNames;
    for (const auto& profile : kv::kSourceProfiles)
        sourceNames.add (fromUtf8 (profile.name));

    // The flat entry takes index 0, so the destination list has one more entry than
    // kTargetProfiles.
    juce::StringArray destinationNames{flatChoiceName};
    for (const auto& profile : kv::kTargetProfiles)
        destinationNames.add (fromUtf8 (profile.name));

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (
        std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{sourceId, 1}, "My Headphones", sourceNames, 0));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{destinationId, 1},
                                                              "Flat Or Headphones To Experience", destinationNames,
                                                              kv::defaultDestinationIndex()));
    layout.add (
        std::make_unique<juce::AudioParameterBool> (juce::ParameterID{modeId, 1}, "Listen To Destination", false));
    return layout;
}

//==============================================================================
int KavorinAudioProcessor::readChoiceIndex (const char* parameterID) const
{
    // A missing parameter, or one that is not a choice, reads as index 0.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (parameterID)))
        return choice->getIndex();
    return 0;
}

int KavorinAudioProcessor::getSourceIndex() const
{
    return readChoiceIndex (sourceId);
}
int KavorinAudioProcessor::getDestinationIndex() const
{
    return readChoiceIndex (destinationId);
}

juce::String KavorinAudioProcessor::getSourceLabel() const
{
    if (const auto imported = getImportedSource())
        return fromUtf8 (imported->name().c_str());
    return fromUtf8 (kv::sourceProfile (getSourceIndex()).name);
}

juce::String KavorinAudioProcessor::getDestinationLabel() const
{
    if (const auto imported = getImportedDestination())
        return fromUtf8 (imported->name().c_str());
    if (const auto* target = kv::targetProfile (getDestinationIndex()))
        return fromUtf8 (target->name);
    // Reached when there is no import and targetProfile finds no catalogue target for the index.
    return "FLAT";
}

bool KavorinAudioProcessor::isListeningToDestination() const
{
    const auto* raw = parameters.getRawParameterValue (modeId);
    // A missing parameter reads as off; any raw value at or above modeThreshold reads as on.
    return raw != nullptr && raw->load() >= modeThreshold;
}

bool KavorinAudioProcessor::isDestinationListeningReference() const
{
    const auto imported = getImportedDestination();
    // An active import's profile wins over the catalogue; a null target answers false.
    const auto* target = imported != nullptr ? &imported->profile() : kv::targetProfile (getDestinationIndex());
    return target != nullptr && kv::isListeningReference (*target);
}

bool KavorinAudioProcessor::isDestinationConsumerCheck() const
{
    const auto imported = getImportedDestination();
    const auto* target = imported != nullptr ? &imported->profile() : kv::targetProfile (getDestinationIndex());
    return target != nullptr && target->consumerCheck;
}

void KavorinAudioProcessor::setChoiceParameter (juce::AudioProcessorValueTreeState& state, const char* parameterID,
                                                int index)
{
    if (auto* parameter = state.getParameter (parameterID))
    {
        parameter->beginChangeGesture();
        // convertTo0to1 turns the index into the normalized value the host stores, and the gesture
        // brackets it as a single edit.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
        parameter->endChangeGesture();
    }
}

void KavorinAudioProcessor::setSourceIndex (int index)
{
    // Choosing the model the parameter already names changes no value and so
    // notifies nobody; the import is dropped here for that case.
    setImportedSource (nullptr);
    // The index is clamped into the catalogue, e.g. -3 becomes 0 and 999 becomes
    // kNumSourceProfiles - 1.
    if (dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (sourceId)) != nullptr)
        setChoiceParameter (parameters, sourceId, juce::jlimit (0, kv::kNumSourceProfiles - 1, index));
}

void KavorinAudioProcessor::setDestinationIndex (int index)
{
    setImportedDestination (nullptr);
    if (dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (destinationId)) != nullptr)
        setChoiceParameter (parameters, destinationId, juce::jlimit (0, kv::kNumTargetProfiles, index));
}

void KavorinAudioProcessor::setListeningToDestination (bool on)
{
    if (auto* parameter = dynamic_cast<juce::AudioParameterBool*> (parameters.getParameter (modeId)))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
        parameter->endChangeGesture();
    }
}

int KavorinAudioProcessor::findTargetIndex (const char* name)
{
    // A null name is compared as an empty view instead of being dereferenced.
    const std::string_view wanted (name != nullptr ? name : "");
    for (size_t row = 0; row < kv::kTargetProfiles.size(); ++row)
        if (wanted == kv::kTargetProfiles[row].name)
            return (int) row;
    // No row matched the name.
    return 1;
}

void KavorinAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == modeId)
    {
        // Stored as exactly 0 or 1; processBlock hands it to modeMix as the ramp target, so the
        // switch fades.
        modeTarget.exchange (newValue >= modeThreshold ? 1.0f : 0.0f);
        return;
    }

    // A model chosen by value, whoever chose it, replaces an imported one.
    // Only the flag changes here: this may be the audio thread.
    (parameterID == sourceId ? importedSourceSide : importedDestinationSide).active.store (false);
    // The next block's refreshProfileIfNeeded takes this and designs the pending bank from the
    // catalogue choice.
    profileDirty.exchange (true);
}

//==============================================================================
void KavorinAudioProcessor::setImported (ImportSide& side, ImportedProfilePtr profile)
{
    // Writers and the lock-taking readers are serialised here; the audio thread reads only the
    // mailbox and the flag.
    const std::lock_guard<std::mutex> lock (importLock);
    if (profile != nullptr)
    {
        ImportedLevels levels;
        levels.present = true;
        levels.profile = profile->profile();
        // The audio thread never reads the strings; none may point into memory
        // that is freed when the import is replaced.
        levels.profile.id = levels.profile.name = levels.profile.brand = "";
        levels.profile.measurementSource = levels.profile.measurementRig = "";
        levels.profile.measurementDataset = levels.profile.measurementRevision = "";
        side.levels.publish (levels);
    }
    // Published before it is marked active, so a reader that sees the flag finds the levels.
    const bool wasActive = side.active.load();
    side.profile = std::move (profile);
    // Clearing leaves the old levels in the mailbox; importedLevelsFor ignores them once this flag
    // is false.
    side.active.store (side.profile != nullptr);
    // Dropping an import that was not playing changes nothing that is heard:
    // a redesign would only fade between two equal banks.
    if (side.profile != nullptr || wasActive)
        profileDirty.store (true);
}

void KavorinAudioProcessor::setImportedSource (ImportedProfilePtr profile)
{
    setImported (importedSourceSide, std::move (profile));
}

void KavorinAudioProcessor::setImportedDestination (ImportedProfilePtr profile)
{
    setImported (importedDestinationSide, std::move (profile));
}

KavorinAudioProcessor::ImportedProfilePtr KavorinAudioProcessor::activeImport (const ImportSide& side) const
{
    const std::lock_guard<std::mutex> lock (importLock);
    // parameterChanged lowers the flag without the lock, so a stored profile can remain while this
    // already returns nullptr.
    return side.active.load() ? side.profile : nullptr;
}

KavorinAudioProcessor::ImportedProfilePtr KavorinAudioProcessor::getImportedSource() const
{
    return activeImport (importedSourceSide);
}

KavorinAudioProcessor::ImportedProfilePtr KavorinAudioProcessor::getImportedDestination() const
{
    return activeImport (importedDestinationSide);
}

const kv::HeadphoneProfile* KavorinAudioProcessor::importedLevelsFor (ImportSide& side) noexcept
{
    // The flag first: the levels were published before it was raised.
    if (!side.active.load())
        return nullptr;
    // present stays false until a first publish, so an empty mailbox falls back to the catalogue.
    const auto& levels = side.levels.latest();
    return levels.present ? &levels.profile : nullptr;
}

//==============================================================================
KavorinAudioProcessor::CorrectionPreview
KavorinAudioProcessor::calculateCorrection (int sourceIndex, int destinationIndex, double sampleRate) noexcept
{
    // Catalogue models only; imports are not consulted here.
    return kv::computeCorrection (kv::sourceProfile (sourceIndex), kv::targetProfile (destinationIndex), sampleRate);
}

KavorinAudioProcessor::CorrectionPreview KavorinAudioProcessor::getCorrectionPreview() const
{
    const auto importedSource = getImportedSource();
    const auto importedDestination = getImportedDestination();
    // Each side chooses import or catalogue on its own, so an imported source can pair with a
    // catalogue destination.
    const auto& source = importedSource != nullptr ? importedSource->profile() : kv::sourceProfile (getSourceIndex());
    const auto* destination =
        importedDestination != nullptr ? &importedDestination->profile() : kv::targetProfile (getDestinationIndex());
    // currentSampleRate holds the last valid rate from prepareToPlay, 48000 before any.
    return kv::computeCorrection (source, destination, currentSampleRate.load());
}

//==============================================================================
juce::AudioProcessorEditor* KavorinAudioProcessor::createEditor()
{
    // Returned raw; by the JUCE convention the host takes ownership of the editor.
    return new KavorinAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KavorinAudioProcessor();
}
