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
    // allocates for a prepared size larger than any before. The audio thread
    // never calls it: longer blocks are processed in slices of this size.
    currentBankBuffer.setSize (2, numSamples, false, false, true);
    pendingBankBuffer.setSize (2, numSamples, false, false, true);
}

void KavorinAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A host that reports no usable rate would give NaN coefficients; keep the last good one.
    if (std::isfinite (sampleRate) && sampleRate > 0.0)
        currentSampleRate.store (sampleRate);
    const double rate = currentSampleRate.load();

    ensureScratchCapacity (juce::jmax (minimumSliceLength, samplesPerBlock));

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

    // A fade cut short here is dropped; the bank it was bringing in takes the
    // newest design instead.
    crossfadeRemaining = 0;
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
    // A change that arrives during a fade waits for it to end (at most one
    // fade length). Redesigning the bank that is being faded in would make the
    // output jump by its weight times the difference of the two designs.
    if (crossfadeRemaining > 0)
        return;

    // A plain load first: the locked exchange is only needed when there is
    // something to take, and most blocks have nothing.
    if (!profileDirty.load (std::memory_order_relaxed) || !profileDirty.exchange (false))
        return;

    const auto* importedSource = importedLevelsFor (importedSourceSide);
    const auto* importedDestination = importedLevelsFor (importedDestinationSide);
    const auto gains = kv::computeCorrectionGains (
        importedSource != nullptr ? *importedSource : kv::sourceProfile (readChoiceIndex (sourceId)),
        importedDestination != nullptr ? importedDestination : kv::targetProfile (readChoiceIndex (destinationId)));
    outputTrim.setTargetValue (trimGainForAttenuation (gains.safetyAttenuationDb));
    configurePendingBank (gains.bandGainsDb);
}

void KavorinAudioProcessor::configurePendingBank (const std::array<float, 14>& gains)
{
    pendingBank->configure (currentSampleRate.load(), gains);
    (pendingBank == &bankA ? coefficientsA : coefficientsB).prepare (cascadePath, *pendingBank);
    crossfadeRemaining = crossfadeLength;
}

void KavorinAudioProcessor::useCascadePath (kv::CascadePath path) noexcept
{
    cascadePath = path;
    coefficientsA.prepare (path, bankA);
    coefficientsB.prepare (path, bankB);
}

void KavorinAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

namespace
{
using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

/** Where the mode weight is 0 the output is the input times the trim,
    whatever the banks hold: a bank that met a NaN would otherwise leak it
    through the 0 weight. Only ramping blocks need the per-sample test; a
    settled block with the mode off never gets here. */
template <bool mixMayBeZero>
inline float withDryWhereMixIsZero (float blended, float x, float m, float g) noexcept
{
    if constexpr (mixMayBeZero)
        return m == 0.0f ? x * g : blended;
    else
        return blended;
}

/** One chunk of one channel: the fade between the banks for its first
    `fading` samples, then the bank heard alone. */
template <bool mixMayBeZero>
inline void mixChunk (float* y, const float* a, const float* b, int fading, int length, const float* weight,
                      int fadeAtStart, const float* mix, const float* trim) noexcept
{
    for (int i = 0; i < fading; ++i)
    {
        const float x = y[i];
        y[i] = withDryWhereMixIsZero<mixMayBeZero> (((((b[i] - a[i]) * weight[i] + a[i]) - x) * mix[i] + x) * trim[i],
                                                    x, mix[i], trim[i]);
    }

    // After a fade has ended in this block the new bank alone is heard.
    const float* w = fadeAtStart > 0 ? b : a;
    for (int i = fading; i < length; ++i)
    {
        const float x = y[i];
        y[i] = withDryWhereMixIsZero<mixMayBeZero> ((((w[i] - x) * mix[i]) + x) * trim[i], x, mix[i], trim[i]);
    }
}

/** Blends the banks' outputs into the host buffer: fade between the banks,
    then dry/corrected by the mode ramp, then the trim. The float operations
    run in exactly the order of the sample-by-sample formula. */
void mixBlock (float* const* io, int numChannels, int numSamples, int fadeAtStart, int crossfadeLength, Ramp& modeMix,
               Ramp& outputTrim, const float* const* currentBankOutput, const float* const* pendingBankOutput) noexcept
{
    // Ramps only move when a target changed at the start of this block, so a
    // block that starts settled stays settled and needs no per-sample values.
    const bool ramping = modeMix.isSmoothing() || outputTrim.isSmoothing();
    const float fadeLength = (float) crossfadeLength;

    constexpr int chunk = 64;
    float mix[chunk], trim[chunk], weight[chunk];
    if (!ramping)
    {
        const float m = modeMix.getNextValue();
        const float g = outputTrim.getNextValue();
        if (m == 0.0f)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < numSamples; ++i)
                    io[ch][i] *= g;
            return;
        }
        if (fadeAtStart == 0) // steady state: the current bank alone
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                float* y = io[ch];
                const float* a = currentBankOutput[ch];
                for (int i = 0; i < numSamples; ++i)
                    y[i] = (((a[i] - y[i]) * m) + y[i]) * g;
            }
            return;
        }
        std::fill_n (mix, chunk, m);
        std::fill_n (trim, chunk, g);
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

        // Samples of this chunk that are still inside the fade, and the
        // pending bank's weight at each (the same for every channel).
        const int fading = juce::jlimit (0, length, fadeAtStart - start);
        for (int i = 0; i < fading; ++i)
            weight[i] = 1.0f - (float) (fadeAtStart - start - i) / fadeLength;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* y = io[ch] + start;
            const float* a = currentBankOutput[ch] + start;
            const float* b = pendingBankOutput[ch] + start;
            if (ramping)
                mixChunk<true> (y, a, b, fading, length, weight, fadeAtStart, mix, trim);
            else
                mixChunk<false> (y, a, b, fading, length, weight, fadeAtStart, mix, trim);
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

    // Only this thread writes it while audio runs; a plain store avoids a
    // locked instruction on every block.
    offlineWarningShown.store (false, std::memory_order_relaxed);
    refreshProfileIfNeeded();
    modeMix.setTargetValue (modeTarget.load());

    const int numChannels = juce::jmin (2, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();

    // A block longer than announced is worked through in slices of the
    // prepared size, so the scratch buffers never grow on the audio thread.
    // Changes are only taken up at the start of the host's block, so the
    // slices give exactly the samples of one pass.
    const int sliceLength = currentBankBuffer.getNumSamples();
    float* channels[2] = {};
    const bool fading = crossfadeRemaining > 0;
    for (int start = 0; start < numSamples; start += sliceLength)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch] = buffer.getWritePointer (ch, start);
        processSlice (channels, numChannels, juce::jmin (sliceLength, numSamples - start));
    }

    clearNonFiniteFilterState (numChannels, fading);
}

void KavorinAudioProcessor::processSlice (float* const* channels, int numChannels, int numSamples) noexcept
{
    const int fadeAtStart = crossfadeRemaining;

    // The idle bank is only heard during a fade, and every fade starts with
    // configure(), which clears its state. Filtering it at other times
    // would change nothing that is ever heard. During a fade both banks run
    // in one pass.
    if (fadeAtStart > 0)
        kv::processCascadeBlocks (coefficientsOf (*currentBank), *currentBank, coefficientsOf (*pendingBank),
                                  *pendingBank, channels, currentBankBuffer.getArrayOfWritePointers(),
                                  pendingBankBuffer.getArrayOfWritePointers(), numChannels, numSamples);
    else
        kv::processCascadeBlock (coefficientsOf (*currentBank), *currentBank, channels,
                                 currentBankBuffer.getArrayOfWritePointers(), numChannels, numSamples);

    mixBlock (channels, numChannels, numSamples, fadeAtStart, crossfadeLength, modeMix, outputTrim,
              currentBankBuffer.getArrayOfReadPointers(), pendingBankBuffer.getArrayOfReadPointers());

    const int remaining = juce::jmax (0, fadeAtStart - numSamples);
    crossfadeRemaining = remaining;
    if (fadeAtStart > 0 && remaining == 0)
        std::swap (currentBank, pendingBank);
}

void KavorinAudioProcessor::clearNonFiniteFilterState (int numChannels, bool bothBanksRan) noexcept
{
    // A NaN or infinite sample poisons the recursive state for good. Clearing
    // it after the block keeps the damage to that block. Both banks go
    // together so that a running fade still blends two healthy signals; the
    // other channel is left alone. A bank that didn't run is as it was
    // after the last check.
    const unsigned finite =
        bothBanksRan ? bankA.finiteChannels() & bankB.finiteChannels() : currentBank->finiteChannels();
    for (int ch = 0; ch < numChannels; ++ch)
        if ((finite & (1u << ch)) == 0)
        {
            bankA.reset (ch);
            bankB.reset (ch);
        }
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
