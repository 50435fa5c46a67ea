#pragma once

#include "catalogue/ImportedProfile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace kavorin_tool
{

/** Block length the renderer hands the processor, as a host's audio callback would. */
inline constexpr int renderBlockSize = 512;

struct RenderJob
{
    int sourceIndex = 0;
    int destinationIndex = 0;
    std::shared_ptr<const ostrelo::kv::ImportedProfile> importedSource;      ///< plays instead of sourceIndex
    std::shared_ptr<const ostrelo::kv::ImportedProfile> importedDestination; ///< plays instead of destinationIndex
    bool listenToDestination = true;
    juce::File input, output;
    std::function<void (double fraction)> onProgress; ///< optional; fraction 0..1
};

struct RenderedFile
{
    int numChannels = 0;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    juce::int64 numSamples = 0;
    juce::int64 clippedSamples = 0; ///< samples (each channel counted) beyond full scale in an integer file
    float peak = 0.0f;              ///< largest magnitude the processor gave, before any clipping
};

/** Plays a mono or stereo WAV file through a freshly prepared plug-in
    processor, block by block in realtime mode (so the start-up crossfade, the
    mode ramp and the safety trim are heard exactly as in a host), and writes
    a WAV with the input's rate, channel count and sample format. The output
    appears only when everything succeeded; a failure leaves any existing file
    at that path untouched. Throws CommandError. */
RenderedFile renderWavFile (const RenderJob& job);

} // namespace kavorin_tool
