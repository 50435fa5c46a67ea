// Cost of the realtime path per stereo frame at 48 kHz in 512-sample blocks:
// the processor in steady state and during a bank crossfade, against the
// same path written sample by sample with two scalar banks per channel.
#include "dsp/StereoCascade.h"
#include "processor/LiteralAudioPath.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <random>

struct KavorinAudioProcessorTestProbe
{
    static void restartFade (KavorinAudioProcessor& p) { p.crossfadeRemaining = p.crossfadeLength; }
};

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

juce::AudioBuffer<float> noiseBlock()
{
    juce::AudioBuffer<float> b (2, blockSize);
    std::mt19937 rng (99);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            b.setSample (ch, i, dist (rng));
    return b;
}

void perFrame (benchmark::State& state)
{
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
    state.counters["per_frame"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::unique_ptr<KavorinAudioProcessor> settledProcessor (const juce::AudioBuffer<float>& input)
{
    auto p = std::make_unique<KavorinAudioProcessor>();
    p->setListeningToDestination (true);
    p->prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> buffer (input);
    juce::MidiBuffer midi;
    for (int i = 0; i < 10; ++i) // past the first fade and the ramps
    {
        buffer.makeCopyOf (input, true);
        p->processBlock (buffer, midi);
    }
    return p;
}

void ProcessorSteadyState (benchmark::State& state)
{
    const auto input = noiseBlock();
    auto p = settledProcessor (input);
    juce::AudioBuffer<float> buffer (input);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        p->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    perFrame (state);
}

void ProcessorDuringCrossfade (benchmark::State& state)
{
    const auto input = noiseBlock();
    auto p = settledProcessor (input);
    juce::AudioBuffer<float> buffer (input);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        KavorinAudioProcessorTestProbe::restartFade (*p); // both banks heard for the whole block
        buffer.makeCopyOf (input, true);
        p->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    perFrame (state);
}

void PlainPathBaseline (benchmark::State& state)
{
    const auto input = noiseBlock();
    const auto c = KavorinAudioProcessor::calculateCorrection (0, 25, rate);
    LiteralAudioPath plain;
    plain.prepare (rate, blockSize, true, c.bandGainsDb, c.safetyAttenuationDb);
    juce::AudioBuffer<float> buffer (input);
    for (int i = 0; i < 10; ++i)
    {
        buffer.makeCopyOf (input, true);
        plain.process (buffer);
    }
    juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        plain.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    perFrame (state);
}

/** One bank alone, skewed stereo cascade against FilterBank::process. */
void CascadeOneBankSkewedStereo (benchmark::State& state)
{
    auto buffer = noiseBlock();
    ostrelo::kv::FilterBank bank;
    bank.configure (rate, KavorinAudioProcessor::calculateCorrection (0, 25, rate).bandGainsDb);
    juce::AudioBuffer<float> out (2, blockSize);
    const auto path = ostrelo::kv::fastestCascadePath();
    for (auto _ : state)
    {
        ostrelo::kv::processCascadeBlock (path, bank, buffer.getArrayOfReadPointers(), out.getArrayOfWritePointers(), 2,
                                          blockSize);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    perFrame (state);
}

void CascadeOneBankPerSample (benchmark::State& state)
{
    auto buffer = noiseBlock();
    ostrelo::kv::FilterBank bank;
    bank.configure (rate, KavorinAudioProcessor::calculateCorrection (0, 25, rate).bandGainsDb);
    juce::AudioBuffer<float> out (2, blockSize);
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* in = buffer.getReadPointer (ch);
            float* o = out.getWritePointer (ch);
            for (int i = 0; i < blockSize; ++i)
                o[i] = bank.process (in[i], ch);
        }
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    perFrame (state);
}
} // namespace

BENCHMARK (ProcessorSteadyState);
BENCHMARK (ProcessorDuringCrossfade);
BENCHMARK (PlainPathBaseline);
BENCHMARK (CascadeOneBankSkewedStereo);
BENCHMARK (CascadeOneBankPerSample);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce; // the processor's parameters need JUCE's message machinery
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
