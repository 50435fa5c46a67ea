// Cost of the realtime path per stereo frame: the processor in steady state
// and during a bank crossfade, on the cascade path this CPU gets and on the
// SSE2 path (the previous block cascade, kept as the fallback) as the
// same-run reference, at several block sizes and sample rates; and the same
// path written sample by sample.
//
// Arguments of the processor benchmarks: path (0 SSE2, the reference; 1 the
// fastest this CPU runs, as the plug-in chooses; 2 AVX, what CPUs without
// AVX-512 or from other makers than AMD get), block size, sample rate.
#include "dsp/StereoCascade.h"
#include "processor/LiteralAudioPath.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <random>

struct KavorinAudioProcessorTestProbe
{
    static void restartFade (KavorinAudioProcessor& p) { p.crossfadeRemaining = p.crossfadeLength; }
    static void usePath (KavorinAudioProcessor& p, ostrelo::kv::CascadePath path) { p.useCascadePath (path); }
};

namespace
{
using ostrelo::kv::CascadePath;

CascadePath pathArgument (const benchmark::State& state)
{
    switch (state.range (0))
    {
        case 0:
            return CascadePath::sse2;
        case 2:
            return CascadePath::avx;
        default:
            return ostrelo::kv::fastestCascadePath();
    }
}

juce::AudioBuffer<float> noiseBlock (int blockSize)
{
    juce::AudioBuffer<float> b (2, blockSize);
    std::mt19937 rng (99);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            b.setSample (ch, i, dist (rng));
    return b;
}

void perFrame (benchmark::State& state, int blockSize)
{
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
    state.counters["per_frame"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::unique_ptr<KavorinAudioProcessor> settledProcessor (const juce::AudioBuffer<float>& input, double rate,
                                                         CascadePath path)
{
    auto p = std::make_unique<KavorinAudioProcessor>();
    KavorinAudioProcessorTestProbe::usePath (*p, path);
    p->setListeningToDestination (true);
    p->prepareToPlay (rate, input.getNumSamples());
    juce::AudioBuffer<float> buffer (input);
    juce::MidiBuffer midi;
    // Past the first fade and the ramps.
    for (int done = 0; done < (int) rate / 10; done += input.getNumSamples())
    {
        buffer.makeCopyOf (input, true);
        p->processBlock (buffer, midi);
    }
    return p;
}

template <bool fading>
void runProcessor (benchmark::State& state)
{
    const auto path = pathArgument (state);
    if (!ostrelo::kv::cascadePathRuns (path))
    {
        state.SkipWithError ("this CPU cannot run the path");
        return;
    }
    const int blockSize = (int) state.range (1);
    const double rate = (double) state.range (2);
    const auto input = noiseBlock (blockSize);
    auto p = settledProcessor (input, rate, path);
    juce::AudioBuffer<float> buffer (input);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        if constexpr (fading)
            KavorinAudioProcessorTestProbe::restartFade (*p); // both banks heard for the whole block
        // Two plain copies put the input back: makeCopyOf's bookkeeping would
        // weigh on the small blocks.
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (input.getReadPointer (ch), blockSize, buffer.getWritePointer (ch));
        p->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    perFrame (state, blockSize);
    state.SetLabel (ostrelo::kv::cascadePathName (path));
}

void ProcessorSteadyState (benchmark::State& state)
{
    runProcessor<false> (state);
}

void ProcessorDuringCrossfade (benchmark::State& state)
{
    runProcessor<true> (state);
}

void PlainPathBaseline (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    const auto input = noiseBlock (blockSize);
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
    perFrame (state, blockSize);
}

/** One bank alone: the block cascade on each path this CPU runs (0 scalar,
    1 SSE2, 2 AVX, 3 AVX-512) by block size, and FilterBank::process sample
    by sample. */
void CascadeOneBank (benchmark::State& state)
{
    const int blockSize = (int) state.range (1);
    const auto path = (CascadePath) state.range (0);
    if (!ostrelo::kv::cascadePathRuns (path))
    {
        state.SkipWithError ("this CPU cannot run the path");
        return;
    }
    auto buffer = noiseBlock (blockSize);
    ostrelo::kv::FilterBank bank;
    bank.configure (48000.0, KavorinAudioProcessor::calculateCorrection (0, 25, 48000.0).bandGainsDb);
    juce::AudioBuffer<float> out (2, blockSize);
    const ostrelo::kv::CascadeCoefficients coefficients (path, bank);
    for (auto _ : state)
    {
        ostrelo::kv::processCascadeBlock (coefficients, bank, buffer.getArrayOfReadPointers(),
                                          out.getArrayOfWritePointers(), 2, blockSize);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    perFrame (state, blockSize);
    state.SetLabel (ostrelo::kv::cascadePathName (path));
}

/** Two banks in one pass, as during a crossfade. */
void CascadeTwoBanks (benchmark::State& state)
{
    const int blockSize = (int) state.range (1);
    const auto path = (CascadePath) state.range (0);
    if (!ostrelo::kv::cascadePathRuns (path))
    {
        state.SkipWithError ("this CPU cannot run the path");
        return;
    }
    auto buffer = noiseBlock (blockSize);
    ostrelo::kv::FilterBank first, second;
    first.configure (48000.0, KavorinAudioProcessor::calculateCorrection (0, 25, 48000.0).bandGainsDb);
    second.configure (48000.0, KavorinAudioProcessor::calculateCorrection (0, 300, 48000.0).bandGainsDb);
    juce::AudioBuffer<float> out (2, blockSize), out2 (2, blockSize);
    const ostrelo::kv::CascadeCoefficients firstCoefficients (path, first), secondCoefficients (path, second);
    for (auto _ : state)
    {
        ostrelo::kv::processCascadeBlocks (firstCoefficients, first, secondCoefficients, second,
                                           buffer.getArrayOfReadPointers(), out.getArrayOfWritePointers(),
                                           out2.getArrayOfWritePointers(), 2, blockSize);
        benchmark::DoNotOptimize (out.getReadPointer (0));
        benchmark::DoNotOptimize (out2.getReadPointer (0));
    }
    perFrame (state, blockSize);
    state.SetLabel (ostrelo::kv::cascadePathName (path));
}

void CascadeOneBankPerSample (benchmark::State& state)
{
    constexpr int blockSize = 512;
    auto buffer = noiseBlock (blockSize);
    ostrelo::kv::FilterBank bank;
    bank.configure (48000.0, KavorinAudioProcessor::calculateCorrection (0, 25, 48000.0).bandGainsDb);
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
    perFrame (state, blockSize);
}

void blockSizesAndRates (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({"path", "block", "rate"});
    for (const int path : {0, 1, 2})
    {
        for (const int block : {1, 16, 64, 512, 4096})
            b->Args ({path, block, 48000});
        for (const int rate : {44100, 96000, 192000})
            b->Args ({path, 512, rate});
    }
}
} // namespace

BENCHMARK (ProcessorSteadyState)->Apply (blockSizesAndRates);
BENCHMARK (ProcessorDuringCrossfade)->Apply (blockSizesAndRates);
BENCHMARK (PlainPathBaseline);
BENCHMARK (CascadeOneBank)->ArgNames ({"path", "block"})->ArgsProduct ({{0, 1, 2, 3}, {1, 4, 8, 13, 16, 512}});
BENCHMARK (CascadeTwoBanks)->ArgNames ({"path", "block"})->ArgsProduct ({{0, 1, 2, 3}, {1, 4, 8, 13, 16, 512}});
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
