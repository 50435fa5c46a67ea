#pragma once

#include "dsp/FilterBank.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <optional>
#include <utility>

/** The processor's realtime path written the plain way: both banks filter
    every sample of every channel one sample at a time, and every output
    sample is blended by the per-sample formula. The processor must give
    the same samples bit for bit. Also the baseline of the benchmarks.

    Its rules: a new design waits while a fade runs and is installed at the
    start of the first block after it; where the mode weight is 0 the output
    is the input times the trim; after each block a channel whose state is
    not finite in either bank is cleared in both. */
class LiteralAudioPath
{
public:
    using Gains = std::array<float, 14>;

    void prepare (double sampleRate, int blockSize, bool modeOn, const Gains& gains, float attenuationDb)
    {
        rate = sampleRate;
        scratchA.setSize (2, std::max (1, blockSize));
        scratchB.setSize (2, std::max (1, blockSize));
        const auto fade = (int) (0.03 * rate);
        fadeLength = fade < 2 ? 1 : fade;
        modeMix.reset (rate, 0.02);
        trim.reset (rate, 0.02);
        modeTarget = modeOn ? 1.0f : 0.0f;
        modeMix.setCurrentAndTargetValue (modeTarget);
        trim.setCurrentAndTargetValue ((float) std::pow (10.0, -0.025));
        banks[0].reset();
        banks[1].reset();
        fadeRemaining = 0;
        waiting.reset();
        apply ({gains, attenuationDb});
    }

    /** A recomputed correction: the start of the next realtime block installs
        it, or of the first one after the running fade. */
    void install (const Gains& gains, float attenuationDb) { waiting = Design{gains, attenuationDb}; }

    void setModeOn (bool on) { modeTarget = on ? 1.0f : 0.0f; }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::ScopedNoDenormals noDenormals;
        if (waiting.has_value() && fadeRemaining == 0)
        {
            apply (*waiting);
            waiting.reset();
        }
        modeMix.setTargetValue (modeTarget);
        const int channels = std::min (2, buffer.getNumChannels());
        const int n = buffer.getNumSamples();
        if (scratchA.getNumSamples() < n)
        {
            scratchA.setSize (2, n, false, false, true);
            scratchB.setSize (2, n, false, false, true);
        }

        auto& cur = banks[current];
        auto& pen = banks[1 - current];
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* in = buffer.getReadPointer (ch);
            float* a = scratchA.getWritePointer (ch);
            float* b = scratchB.getWritePointer (ch);
            for (int i = 0; i < n; ++i)
            {
                a[i] = cur.process (in[i], ch);
                b[i] = pen.process (in[i], ch);
            }
        }

        const int fadeAtStart = fadeRemaining;
        int remaining = fadeAtStart;
        for (int i = 0; i < n; ++i)
        {
            const float m = modeMix.getNextValue();
            const float g = trim.getNextValue();
            for (int ch = 0; ch < channels; ++ch)
            {
                float* io = buffer.getWritePointer (ch);
                const float x = io[i];
                const float a = scratchA.getSample (ch, i);
                const float b = scratchB.getSample (ch, i);
                if (m == 0.0f)
                {
                    io[i] = x * g;
                }
                else if (fadeAtStart > 0 && remaining > 0)
                {
                    const float t = 1.0f - (float) remaining / (float) fadeLength;
                    io[i] = ((((b - a) * t + a) - x) * m + x) * g;
                }
                else
                {
                    const float w = fadeAtStart > 0 ? b : a;
                    io[i] = (((w - x) * m) + x) * g;
                }
            }
            if (remaining > 0)
                fadeRemaining = --remaining;
        }

        if (fadeAtStart > 0 && remaining == 0)
            current = 1 - current;

        for (int ch = 0; ch < channels; ++ch)
            if (!stateIsFinite (banks[0], ch) || !stateIsFinite (banks[1], ch))
                for (auto& bank : banks)
                    for (auto& section : bank.sections)
                    {
                        section.z1[(size_t) ch] = 0.0;
                        section.z2[(size_t) ch] = 0.0;
                    }
    }

private:
    struct Design
    {
        Gains gains;
        float attenuationDb;
    };

    void apply (const Design& d)
    {
        trim.setTargetValue (d.attenuationDb < 100.0f ? (float) std::pow (10.0, -(double) d.attenuationDb / 20.0)
                                                      : 0.0f);
        banks[1 - current].configure (rate, d.gains);
        fadeRemaining = fadeLength;
    }

    static bool stateIsFinite (const ostrelo::kv::FilterBank& bank, int ch)
    {
        for (const auto& section : bank.sections)
            if (!std::isfinite (section.z1[(size_t) ch]) || !std::isfinite (section.z2[(size_t) ch]))
                return false;
        return true;
    }

    std::optional<Design> waiting;
    double rate = 48000.0;
    ostrelo::kv::FilterBank banks[2];
    int current = 0;
    juce::AudioBuffer<float> scratchA, scratchB;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> modeMix, trim;
    float modeTarget = 0.0f;
    int fadeRemaining = 0;
    int fadeLength = 1;
};
