// The realtime side: preparing, the bank crossfade, the mode and trim ramps
// and the offline-export guard.
#include "PluginProcessor.h"
#include "ProcessorConstants.h"
#include "dsp/StereoCascade.h"

#include <algorithm>
#include <cmath>

namespace kv = ostrelo::kv;
using namespace kavorin_processor;

namespace
{
float trimGainForAttenuation (float attenuationDb)
{
    return attenuationDb < silenceLimitDb ? (float) std::pow (10.0, -(double) attenuationDb / 20.0) : 0.0f;
}

/** Alerts need a window system. A headless render host has none, and JUCE's
    alert window would take the process down trying to open one there. JUCE
    finds no displays when it cannot reach an X server, whatever DISPLAY says. */
bool canShowWindows()
{
#if JUCE_LINUX || JUCE_BSD
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
#else
    return true;
#endif
}
} // namespace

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

    outputTrim.setCurrentAndTargetValue ((float) std::pow (10.0, -0.025));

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

namespace
{
using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

/** Blends the banks' outputs into the host buffer: fade between the banks,
    then dry/corrected by the mode ramp, then the trim. The float operations
    run in exactly the order of the sample-by-sample formula. */
void mixBlock (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, int fadeAtStart, int crossfadeLength,
               Ramp& modeMix, Ramp& outputTrim, const juce::AudioBuffer<float>& currentBankBuffer,
               const juce::AudioBuffer<float>& pendingBankBuffer) noexcept
{
    // Ramps only move when a target changed at the start of this block, so a
    // block that starts settled stays settled and needs no per-sample values.
    const bool ramping = modeMix.isSmoothing() || outputTrim.isSmoothing();
    const float fadeLength = (float) crossfadeLength;

    constexpr int chunk = 64;
    float mix[chunk], trim[chunk];
    if (!ramping)
    {
        std::fill_n (mix, chunk, modeMix.getNextValue());
        std::fill_n (trim, chunk, outputTrim.getNextValue());
    }

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int length = juce::jmin (chunk, numSamples - start);
        if (ramping)
            for (int i = 0; i < length; ++i)
            {
                mix[i] = modeMix.getNextValue();
                trim[i] = outputTrim.getNextValue();
            }

        // Samples of this chunk that are still inside the fade.
        const int fading = juce::jlimit (0, length, fadeAtStart - start);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* io = buffer.getWritePointer (ch, start);
            const float* a = currentBankBuffer.getReadPointer (ch, start);
            const float* b = pendingBankBuffer.getReadPointer (ch, start);

            for (int i = 0; i < fading; ++i)
            {
                const float x = io[i];
                const float t = 1.0f - (float) (fadeAtStart - start - i) / fadeLength;
                io[i] = ((((b[i] - a[i]) * t + a[i]) - x) * mix[i] + x) * trim[i];
            }

            // After a fade has ended in this block the new bank alone is heard.
            const float* w = fadeAtStart > 0 ? b : a;
            for (int i = fading; i < length; ++i)
            {
                const float x = io[i];
                io[i] = (((w[i] - x) * mix[i]) + x) * trim[i];
            }
        }
    }
}
} // namespace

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

    const int fadeAtStart = crossfadeRemaining;

    if (numChannels > 0 && numSamples > 0)
    {
        const float* const* in = buffer.getArrayOfReadPointers();
        kv::processCascadeBlock (*currentBank, in, currentBankBuffer.getArrayOfWritePointers(), numChannels,
                                 numSamples);

        // The idle bank is only heard during a fade, and every fade starts with
        // configure(), which clears its state. Filtering it at other times
        // would change nothing that is ever heard.
        if (fadeAtStart > 0)
            kv::processCascadeBlock (*pendingBank, in, pendingBankBuffer.getArrayOfWritePointers(), numChannels,
                                     numSamples);
    }

    mixBlock (buffer, numChannels, numSamples, fadeAtStart, crossfadeLength, modeMix, outputTrim, currentBankBuffer,
              pendingBankBuffer);

    const int remaining = juce::jmax (0, fadeAtStart - numSamples);
    crossfadeRemaining = remaining;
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
