#pragma once

#include "dsp/FilterBank.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <utility>

/** The processor's realtime path written the plain way: both banks filter
    every sample of every channel one sample at a time, and every output
    sample is blended by the per-sample formula. The processor must give
    the same samples bit for bit. Also the baseline of the benchmarks. */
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
        install (gains, attenuationDb);
    }

    /** A recomputed correction, as the start of a realtime block installs it. */
    void install (const Gains& gains, float attenuationDb)
    {
        trim.setTargetValue (attenuationDb < 100.0f ? (float) std::pow (10.0, -(double) attenuationDb / 20.0) : 0.0f);
        banks[1 - current].configure (rate, gains);
        fadeRemaining = fadeLength;
    }

    void setModeOn (bool on) { modeTarget = on ? 1.0f : 0.0f; }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::ScopedNoDenormals noDenormals;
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
                if (fadeAtStart > 0 && remaining > 0)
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
    }

private:
    double rate = 48000.0;
    ostrelo::kv::FilterBank banks[2];
    int current = 0;
    juce::AudioBuffer<float> scratchA, scratchB;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> modeMix, trim;
    float modeTarget = 0.0f;
    int fadeRemaining = 0;
    int fadeLength = 1;
};
