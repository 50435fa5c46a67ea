#include "PluginProcessor.h"

#include "editor/PluginEditor.h"

#include <cmath>
#include <cstdlib>

namespace kv = ostrelo::kv;

namespace
{
constexpr const char* sourceId = "source";
constexpr const char* destinationId = "destination";
constexpr const char* modeId = "mode";

constexpr double crossfadeSeconds = 0.03;
constexpr double rampSeconds = 0.02;
constexpr float modeThreshold = 0.5f;
constexpr float silenceLimitDb = 100.0f;

juce::String fromUtf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

float trimGainForAttenuation (float attenuationDb)
{
    return attenuationDb < silenceLimitDb ? std::pow (10.0f, -attenuationDb / 20.0f) : 0.0f;
}

/** Alerts need a window system; a headless render host has none, and JUCE's
    alert window would take the process down trying to open one. */
bool canShowWindows()
{
#if JUCE_LINUX || JUCE_BSD
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != '\0';
#else
    return true;
#endif
}
} // namespace

//==============================================================================
KavorinAudioProcessor::KavorinAudioProcessor() :
    AudioProcessor (BusesProperties()
                        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
    parameters (*this, nullptr, "STATE", createParameterLayout()),
    aliveFlag (std::make_shared<std::atomic<bool>> (true))
{
    parameters.addParameterListener (sourceId, this);
    parameters.addParameterListener (destinationId, this);
    parameters.addParameterListener (modeId, this);
}

KavorinAudioProcessor::~KavorinAudioProcessor()
{
    // First, so an offline alert still queued on the message thread shows nothing.
    aliveFlag->store (false);

    parameters.removeParameterListener (sourceId, this);
    parameters.removeParameterListener (destinationId, this);
    parameters.removeParameterListener (modeId, this);

    aliveFlag.reset();
}

juce::AudioProcessorValueTreeState::ParameterLayout KavorinAudioProcessor::createParameterLayout()
{
    juce::StringArray sourceNames;
    for (const auto& profile : kv::kSourceProfiles)
        sourceNames.add (fromUtf8 (profile.name));

    juce::StringArray destinationNames{flatChoiceName};
    int destinationDefault = 2;
    for (size_t row = 0; row < kv::kTargetProfiles.size(); ++row)
    {
        destinationNames.add (fromUtf8 (kv::kTargetProfiles[row].name));
        if (destinationDefault == 2 && std::string_view (kv::kTargetProfiles[row].name) == "Sony MDR-7506")
            destinationDefault = (int) row + 1;
    }

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (
        std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{sourceId, 1}, "My Headphones", sourceNames, 0));
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID{destinationId, 1}, "Flat Or Headphones To Experience", destinationNames, destinationDefault));
    layout.add (
        std::make_unique<juce::AudioParameterBool> (juce::ParameterID{modeId, 1}, "Listen To Destination", false));
    return layout;
}

//==============================================================================
int KavorinAudioProcessor::readChoiceIndex (const char* parameterID) const
{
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
    return fromUtf8 (kv::sourceProfile (getSourceIndex()).name);
}

juce::String KavorinAudioProcessor::getDestinationLabel() const
{
    if (const auto* target = kv::targetProfile (getDestinationIndex()))
        return fromUtf8 (target->name);
    return "FLAT";
}

bool KavorinAudioProcessor::isListeningToDestination() const
{
    const auto* raw = parameters.getRawParameterValue (modeId);
    return raw != nullptr && raw->load() >= modeThreshold;
}

bool KavorinAudioProcessor::isDestinationListeningReference() const
{
    const auto* target = kv::targetProfile (getDestinationIndex());
    return target != nullptr && kv::isListeningReference (*target);
}

bool KavorinAudioProcessor::isDestinationConsumerCheck() const
{
    const auto* target = kv::targetProfile (getDestinationIndex());
    return target != nullptr && target->consumerCheck;
}

void KavorinAudioProcessor::setChoiceParameter (juce::AudioProcessorValueTreeState& state, const char* parameterID,
                                                int index)
{
    if (auto* parameter = state.getParameter (parameterID))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
        parameter->endChangeGesture();
    }
}

void KavorinAudioProcessor::setSourceIndex (int index)
{
    if (dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (sourceId)) != nullptr)
        setChoiceParameter (parameters, sourceId, juce::jlimit (0, kv::kNumSourceProfiles - 1, index));
}

void KavorinAudioProcessor::setDestinationIndex (int index)
{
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
    const std::string_view wanted (name != nullptr ? name : "");
    for (size_t row = 0; row < kv::kTargetProfiles.size(); ++row)
        if (wanted == kv::kTargetProfiles[row].name)
            return (int) row;
    return 1;
}

void KavorinAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == modeId)
        modeTarget.exchange (newValue >= modeThreshold ? 1.0f : 0.0f);
    else
        profileDirty.exchange (true);
}

//==============================================================================
KavorinAudioProcessor::CorrectionPreview
KavorinAudioProcessor::calculateCorrection (int sourceIndex, int destinationIndex, double sampleRate) noexcept
{
    return kv::computeCorrection (kv::sourceProfile (sourceIndex), kv::targetProfile (destinationIndex), sampleRate);
}

KavorinAudioProcessor::CorrectionPreview KavorinAudioProcessor::getCorrectionPreview() const
{
    return calculateCorrection (getSourceIndex(), getDestinationIndex(), currentSampleRate.load());
}

//==============================================================================
void KavorinAudioProcessor::ensureScratchCapacity (int numSamples)
{
    // setSize keeps its allocation when it's already big enough, so this only
    // allocates for a block longer than any before.
    currentBankBuffer.setSize (2, numSamples, false, false, true);
    pendingBankBuffer.setSize (2, numSamples, false, false, true);
}

void KavorinAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A host that reports no usable rate would give NaN coefficients; keep the last good one.
    if (std::isfinite (sampleRate) && sampleRate > 0.0)
        currentSampleRate.store (sampleRate);
    const double rate = currentSampleRate.load();

    ensureScratchCapacity (juce::jmax (1, samplesPerBlock));

    const auto fadeSamples = (int) (crossfadeSeconds * rate);
    crossfadeLength = fadeSamples < 2 ? 1 : fadeSamples;

    modeMix.reset (rate, rampSeconds);
    outputTrim.reset (rate, rampSeconds);

    const auto* rawMode = parameters.getRawParameterValue (modeId);
    const float mode = (rawMode != nullptr && rawMode->load() >= modeThreshold) ? 1.0f : 0.0f;
    modeTarget.store (mode);
    modeMix.setCurrentAndTargetValue (mode);

    outputTrim.setCurrentAndTargetValue (std::pow (10.0f, -0.025f));

    bankA.reset();
    bankB.reset();

    profileDirty.store (true);
    refreshProfileIfNeeded();
}

void KavorinAudioProcessor::releaseResources() {}

bool KavorinAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& in = layouts.getMainInputChannelSet();
    const auto& out = layouts.getMainOutputChannelSet();
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

void KavorinAudioProcessor::refreshProfileIfNeeded()
{
    if (!profileDirty.exchange (false))
        return;

    const auto gains = kv::computeCorrectionGains (kv::sourceProfile (readChoiceIndex (sourceId)),
                                                   kv::targetProfile (readChoiceIndex (destinationId)));
    outputTrim.setTargetValue (trimGainForAttenuation (gains.safetyAttenuationDb));
    configurePendingBank (gains.bandGainsDb);
}

void KavorinAudioProcessor::configurePendingBank (const std::array<float, 14>& gains)
{
    pendingBank->configure (currentSampleRate.load(), gains);
    crossfadeRemaining = crossfadeLength;
}

void KavorinAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

void KavorinAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (isNonRealtime())
    {
        showOfflineWarningOnce();
        return;
    }

    offlineWarningShown.store (false);
    refreshProfileIfNeeded();
    modeMix.setTargetValue (modeTarget.load());

    const int numChannels = juce::jmin (2, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();
    if (currentBankBuffer.getNumSamples() < numSamples)
        ensureScratchCapacity (numSamples);

    for (int ch = 0; ch < numChannels && numSamples > 0; ++ch)
    {
        const float* in = buffer.getReadPointer (ch);
        float* a = currentBankBuffer.getWritePointer (ch);
        float* b = pendingBankBuffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            a[i] = currentBank->process (in[i], ch);
            b[i] = pendingBank->process (in[i], ch);
        }
    }

    const int fadeAtStart = crossfadeRemaining;
    int remaining = fadeAtStart;
    const auto fadeLength = (float) crossfadeLength;

    for (int i = 0; i < numSamples; ++i)
    {
        const float m = modeMix.getNextValue();
        const float g = outputTrim.getNextValue();

        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* io = buffer.getWritePointer (ch);
            const float x = io[i];
            const float a = currentBankBuffer.getSample (ch, i);
            const float b = pendingBankBuffer.getSample (ch, i);

            if (fadeAtStart > 0 && remaining > 0)
            {
                const float t = 1.0f - (float) remaining / fadeLength;
                io[i] = ((((b - a) * t + a) - x) * m + x) * g;
            }
            else
            {
                const float w = fadeAtStart > 0 ? b : a;
                io[i] = (((w - x) * m) + x) * g;
            }
        }

        if (remaining > 0)
            crossfadeRemaining = --remaining;
    }

    if (fadeAtStart > 0 && remaining == 0)
        std::swap (currentBank, pendingBank);
}

void KavorinAudioProcessor::showOfflineWarningOnce()
{
    exportBypassed.store (true);
    if (offlineWarningShown.exchange (true))
        return;

    juce::MessageManager::callAsync (
        [alive = aliveFlag]
        {
            if (alive->load() && canShowWindows())
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, offlineAlertTitle,
                                                        offlineAlertMessage);
        });
}

//==============================================================================
void KavorinAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    if (!state.isValid())
        return;

    const int source = juce::jlimit (0, kv::kNumSourceProfiles - 1, getSourceIndex());
    const auto* target = kv::targetProfile (getDestinationIndex());

    state.setProperty ("kvStateVersion", 3, nullptr);
    state.setProperty ("sourceModelId", fromUtf8 (kv::sourceProfile (source).id), nullptr);
    state.setProperty ("destinationModelId", target != nullptr ? fromUtf8 (target->id) : juce::String ("FLAT"),
                       nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void KavorinAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName (parameters.state.getType()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (!tree.isValid())
        return;

    const auto sourceModelId = tree.getProperty ("sourceModelId").toString();
    const auto destinationModelId = tree.getProperty ("destinationModelId").toString();
    const double legacySource = (double) tree.getProperty ("source", 0.0);
    const double legacyDestination = (double) tree.getProperty ("destination", 0.0);

    parameters.replaceState (tree);

    // Normalised values from before model ids were stored; halves round away from zero.
    const auto scaleLegacy = [] (double normalised, double scale, int maxIndex)
    {
        const double scaled = normalised * scale;
        if (!std::isfinite (scaled))
            return scaled > 0 ? maxIndex : 0;
        return (int) juce::jlimit (0.0, (double) maxIndex, std::round (scaled));
    };

    if (sourceModelId.isNotEmpty())
    {
        const int row = kv::findSourceById (sourceModelId.toStdString());
        if (row >= 0)
            setChoiceParameter (parameters, sourceId, row);
    }
    else
    {
        setChoiceParameter (parameters, sourceId, scaleLegacy (legacySource, 99.0, 99));
    }

    if (destinationModelId == "FLAT")
    {
        setChoiceParameter (parameters, destinationId, 0);
    }
    else if (destinationModelId.isNotEmpty())
    {
        const int row = kv::findTargetById (destinationModelId.toStdString());
        if (row >= 0)
            setChoiceParameter (parameters, destinationId, row + 1);
    }
    else
    {
        setChoiceParameter (parameters, destinationId, scaleLegacy (legacyDestination, 200.0, 200));
    }

    profileDirty.store (true);
}

//==============================================================================
juce::AudioProcessorEditor* KavorinAudioProcessor::createEditor()
{
    return new KavorinAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KavorinAudioProcessor();
}
