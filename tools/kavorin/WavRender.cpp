/*
 * Renders a WAV file offline through a freshly constructed KavorinAudioProcessor. openWav and
 * checkFormat reject anything other than a readable mono or stereo WAV with a usable rate, bit
 * depth and length. renderWavFile then opens a writer on a PendingOutputFile and configures the
 * processor from the RenderJob. It feeds the processor blocks of renderBlockSize samples, measures
 * the peak and clipping of each processed block, writes the block and reports progress. The target
 * is replaced only after the writer is flushed and destroyed.
 */
#include "WavRender.h"

#include "CommandLine.h"
#include "PendingOutputFile.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace kavorin_tool
{

namespace
{
std::string pathOf (const juce::File& f)
{
    return f.getFullPathName().toStdString();
}

std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& input)
{
    if (input.isDirectory())
        throw failure ("cannot read " + pathOf (input) + ": it is a folder");
    if (!input.existsAsFile())
        throw failure ("cannot read " + pathOf (input) + ": no such file");

    auto stream = input.createInputStream();
    if (stream == nullptr)
        throw failure ("cannot read " + pathOf (input) + ": permission denied");

    // Passing true makes the reader own the stream, and JUCE deletes the stream itself when the
    // file is not a readable WAV.
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stream.release(), true));
    if (reader == nullptr)
        throw failure (pathOf (input) + " is not a WAV file that can be read");
    return reader;
}

void checkFormat (const juce::File& input, const juce::AudioFormatReader& reader)
{
    const auto channels = (int) reader.numChannels;
    if (channels != 1 && channels != 2)
        throw failure (pathOf (input) + " has " + std::to_string (channels) +
                       " channels; only mono and stereo files can be rendered");
    // The range test is negated so that a NaN rate fails as well.
    if (!(reader.sampleRate >= 1000.0 && reader.sampleRate <= 768000.0))
        throw failure (pathOf (input) + " has an unusable sample rate of " + std::to_string (reader.sampleRate) +
                       " Hz");

    const auto bits = (int) reader.bitsPerSample;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        throw failure (pathOf (input) + " has " + std::to_string (bits) +
                       "-bit samples; 8, 16, 24 and 32 are supported");
    if (reader.lengthInSamples < 0)
        throw failure (pathOf (input) + " reports a negative length");
}

} // namespace

RenderedFile renderWavFile (const RenderJob& job)
{
    auto reader = openWav (job.input);
    checkFormat (job.input, *reader);

    RenderedFile info;
    info.numChannels = (int) reader->numChannels;
    info.sampleRate = reader->sampleRate;
    info.bitsPerSample = (int) reader->bitsPerSample;
    info.floatingPoint = info.bitsPerSample == 32; // the WAV writer writes 32-bit samples as floating point
    info.numSamples = reader->lengthInSamples;

    PendingOutputFile output (job.output);
    auto stream = output.openStream();
    // The stream is passed as a raw pointer but released only once a writer exists. If
    // createWriterFor returns null, the unique_ptr still deletes the stream.
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        stream.get(), info.sampleRate, (unsigned int) info.numChannels, info.bitsPerSample, {}, 0));
    if (writer == nullptr)
        throw failure ("cannot write " + pathOf (job.output) + ": no WAV writer for this format");
    stream.release(); // the writer owns it now

    KavorinAudioProcessor processor;
    const auto layout = info.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    if (!processor.setBusesLayout (buses))
        throw failure ("the plug-in refused a " + std::to_string (info.numChannels) + "-channel layout");

    // An import plays over the catalogue choice, as when chosen in the window.
    if (job.importedSource != nullptr)
        processor.setImportedSource (job.importedSource);
    else
        processor.setSourceIndex (job.sourceIndex);
    if (job.importedDestination != nullptr)
        processor.setImportedDestination (job.importedDestination);
    else
        processor.setDestinationIndex (job.destinationIndex);
    processor.setListeningToDestination (job.listenToDestination);
    processor.setNonRealtime (false);
    // The processor is prepared at the file's rate and the render block size only after its models
    // and listening mode are set.
    processor.setRateAndBufferSizeDetails (info.sampleRate, renderBlockSize);
    processor.prepareToPlay (info.sampleRate, renderBlockSize);

    juce::AudioBuffer<float> block (info.numChannels, renderBlockSize);
    juce::MidiBuffer midi;
    // The loop takes full blocks of renderBlockSize, then a shorter last one: 1300 samples give
    // blocks of 512, 512 and 276. A file of zero samples skips the loop and still yields a WAV
    // with only a header.
    for (juce::int64 position = 0; position < info.numSamples; position += renderBlockSize)
    {
        const auto length = (int) juce::jmin ((juce::int64) renderBlockSize, info.numSamples - position);
        // Resizing with avoidReallocating keeps the buffer's memory, so the shorter last block
        // needs no new allocation.
        block.setSize (info.numChannels, length, false, false, true);
        if (!reader->read (&block, 0, length, position, true, true))
            throw failure ("reading " + pathOf (job.input) + " failed at sample " + std::to_string (position));

        // The processor works in place, so the block read from the file comes back as the output
        // measured and written below.
        processor.processBlock (block, midi);

        for (int ch = 0; ch < info.numChannels; ++ch)
        {
            const auto* samples = block.getReadPointer (ch);
            for (int i = 0; i < length; ++i)
            {
                const float magnitude = std::abs (samples[i]);
                info.peak = std::max (info.peak, magnitude);
                // Integer samples stop at full scale; the writer clips anything beyond.
                if (!info.floatingPoint && magnitude > 1.0f)
                    ++info.clippedSamples;
            }
        }

        if (!writer->writeFromAudioSampleBuffer (block, 0, length))
            throw failure ("cannot write " + pathOf (job.output) + ": the disk refused the data");

        if (job.onProgress)
            job.onProgress ((double) (position + length) / (double) info.numSamples);
    }
    processor.releaseResources();

    if (!writer->flush())
        throw failure ("cannot write " + pathOf (job.output) + ": the disk refused the data");
    writer.reset(); // completes the header
    // Commit comes after the writer is destroyed, so the temporary file already has its final
    // header when it replaces the target.
    output.commit();
    return info;
}

} // namespace kavorin_tool
