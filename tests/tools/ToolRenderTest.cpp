// kavorin render: a WAV file through a real processor, compared with feeding
// the same samples to the processor directly.
#include "ToolProcess.h"
#include "support/MeasurementFixture.h"

#include "catalogue/HeadphoneCatalogue.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kv = ostrelo::kv;

namespace
{
/** The block length `kavorin render` documents in its help. */
constexpr int toolBlockSize = 512;

/** A logarithmic sweep from 20 Hz to 20 kHz, the right channel a little
    quieter and delayed so the channels differ. */
juce::AudioBuffer<float> sweep (int channels, double rate, double seconds)
{
    // The sample count is rate times seconds, e.g. 48000 × 1.3 = 62400.
    const int n = (int) (rate * seconds);
    juce::AudioBuffer<float> buffer (channels, n);
    // With k = ln 1000, the phase below integrates a frequency of 20·exp(k·t/seconds) Hz, which
    // rises from 20 Hz at t = 0 to 20 × 1000 = 20 kHz at t = seconds.
    const double k = std::log (1000.0);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
        {
            // Channel ch starts 37·ch samples late and stays at sin 0 = 0 until then; channel 0
            // peaks at 0.5 and the other at 0.35.
            const double t = (double) std::max (0, i - 37 * ch) / rate;
            const double phase =
                2.0 * juce::MathConstants<double>::pi * 20.0 * seconds / k * (std::exp (k * t / seconds) - 1.0);
            buffer.setSample (ch, i, (float) ((ch == 0 ? 0.5 : 0.35) * std::sin (phase)));
        }
    return buffer;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    // Deleting first makes every write start from an empty file instead of the previous case's
    // bytes at the same path.
    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        stream.get(), rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream once created, so the unique_ptr gives it up only after the writer
    // exists; if creation fails, the assertion returns and the stream is freed as usual.
    stream.release();
    // The file is complete only once the writer is destroyed at the end of this function, so it
    // must not be read before writeWav returns.
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

// What a WAV file held and how it was stored, so tests can check that the tool kept the rate, the
// bit depth and the float format.
struct WavContents
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    int bits = 0;
    bool isFloat = false;
};

WavContents readWav (const juce::File& file)
{
    WavContents contents;
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
    // An unreadable file fails the test but returns empty contents instead of aborting.
    EXPECT_NE (reader, nullptr) << file.getFullPathName();
    if (reader == nullptr)
        return contents;
    contents.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    // All samples are read as floats from the start into every channel of the buffer.
    reader->read (&contents.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    contents.rate = reader->sampleRate;
    contents.bits = (int) reader->bitsPerSample;
    contents.isFloat = reader->usesFloatingPointData;
    return contents;
}

/** What a host would hear: the processor prepared for the file, fed block by block. */
juce::AudioBuffer<float> processDirectly (const juce::AudioBuffer<float>& input, double rate, int source,
                                          int destination, bool listenToDestination,
                                          KavorinAudioProcessor::ImportedProfilePtr importedSource = nullptr,
                                          KavorinAudioProcessor::ImportedProfilePtr importedDestination = nullptr)
{
    KavorinAudioProcessor processor;
    // The bus layout follows the input's channel count: mono for one channel, stereo otherwise.
    const auto set = input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    EXPECT_TRUE (processor.setBusesLayout (layout));
    processor.setSourceIndex (source);
    processor.setDestinationIndex (destination);
    processor.setImportedSource (importedSource);
    processor.setImportedDestination (importedDestination);
    processor.setListeningToDestination (listenToDestination);
    // Models, imports and mode are all set before prepareToPlay, and the block size is the tool's,
    // so both paths start from the same state.
    processor.prepareToPlay (rate, toolBlockSize);

    // output starts as a copy of the input and is processed in place.
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += toolBlockSize)
    {
        const int length = std::min (toolBlockSize, output.getNumSamples() - start);
        // block wraps a window of output's memory without copying, so processBlock writes straight
        // into output; 62400 samples make 121 blocks of 512 and a last one of 448.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
        processor.processBlock (block, midi);
    }
    return output;
}
} // namespace

TEST (ToolRender, OutputEqualsTheProcessorFedDirectly)
{
    const int hd600 = sourceIndexOf ("Sennheiser HD 600");
    // Destination indices count the flat target as 0, so a catalogue target's index is its
    // findTargetByName row plus one.
    const int mdr7506 = kv::findTargetByName ("Sony MDR-7506") + 1;
    const int airpods = kv::findTargetByName ("Apple AirPods Pro 2") + 1;

    struct Case
    {
        int channels, bits;
        double rate;
        const char* destination;
        int destinationIndex;
        const char* mode;
    };
    // Each case fixes the input's channels, bit depth and rate; 32 bits is written as float and
    // the others as integers, and mode "destination" maps to listening to the destination while
    // "headphones" does not.
    const Case cases[] = {
        {2, 32, 48000.0, "mdr-7506", mdr7506, "destination"},
        {2, 24, 44100.0, "apple airpods pro 2", airpods, "headphones"},
        {1, 16, 96000.0, "flat", 0, "destination"},
        {1, 8, 22050.0, "mdr-7506", mdr7506, "destination"},
    };

    ScratchFolder scratch;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.channels) + " ch, " + std::to_string (c.bits) + " bit, " + c.destination);
        const auto in = scratch.file ("in.wav"), out = scratch.file ("out.wav");
        // 1.3 s: many blocks and a partial last block.
        writeWav (in, sweep (c.channels, c.rate, 1.3), c.rate, c.bits);
        // The input is read back from the file, so the comparison uses the quantised samples the
        // tool itself reads.
        const auto input = readWav (in);

        const auto run = runTool ({"render", "hd 600", c.destination, in.getFullPathName().toStdString(),
                                   out.getFullPathName().toStdString(), "--mode", c.mode});
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (run.err.empty()) << run.err; // no progress bar off a terminal
        // stdout must begin with "wrote " followed by the output path.
        EXPECT_EQ (run.out.rfind ("wrote " + out.getFullPathName().toStdString(), 0), 0u) << run.out;

        const auto rendered = readWav (out);
        EXPECT_EQ (rendered.rate, c.rate);
        EXPECT_EQ (rendered.bits, c.bits);
        EXPECT_EQ (rendered.isFloat, c.bits == 32);
        ASSERT_EQ (rendered.audio.getNumChannels(), c.channels);
        ASSERT_EQ (rendered.audio.getNumSamples(), input.audio.getNumSamples());

        // The reference is the processor fed the same read-back samples with the same source,
        // destination and mode.
        const auto expected =
            processDirectly (input.audio, c.rate, hd600, c.destinationIndex, std::string (c.mode) == "destination");
        // Float output is the processor's own samples; integer output is them
        // rounded to the file's step.
        const float tolerance = c.bits == 32 ? 0.0f : 1.0f / (float) (1 << (c.bits - 1));
        // The tolerance allows one integer step, 1/2^(bits-1), e.g. 1/32768 for 16 bits and 1/128
        // for 8 bits; worst tracks the largest gap from the reference and changed the largest gap
        // from the input.
        float worst = 0.0f, changed = 0.0f;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
            {
                worst = std::max (worst, std::abs (rendered.audio.getSample (ch, i) - expected.getSample (ch, i)));
                changed =
                    std::max (changed, std::abs (rendered.audio.getSample (ch, i) - input.audio.getSample (ch, i)));
            }
        EXPECT_LE (worst, tolerance);
        // Every case at least trims the level, so the file was really processed.
        EXPECT_GT (changed, 0.05f);
    }
}

// A measurement file plays as the processor plays the same file imported in the window.
TEST (ToolRender, AMeasurementFileRendersAsTheProcessorPlaysItsImport)
{
    ScratchFolder scratch;
    const auto measurement = scratch.file ("my headphones.csv");
    ASSERT_TRUE (measurement.replaceWithText (measurementfixture::text()));
    // The same text the tool reads from the CSV is imported in-process under the same name, giving
    // the profile the processor should use.
    const auto imported = kv::importMeasurement (measurementfixture::text(), 0, "my headphones").profile;
    ASSERT_NE (imported, nullptr);

    const auto in = scratch.file ("in.wav"), out = scratch.file ("out.wav");
    writeWav (in, sweep (2, 48000.0, 0.6), 48000.0, 32);
    const auto input = readWav (in);

    struct Case
    {
        std::vector<std::string> models;
        bool fileIsSource;
    };
    // The file is the source against flat in the first case and the destination after HD 600 in
    // the second.
    const Case cases[] = {
        {{"--source-file", measurement.getFullPathName().toStdString(), "flat"}, true},
        {{"hd 600", "--destination-file", measurement.getFullPathName().toStdString()}, false},
    };
    for (const auto& c : cases)
    {
        auto args = c.models;
        args.insert (args.begin(), "render");
        args.push_back (in.getFullPathName().toStdString());
        args.push_back (out.getFullPathName().toStdString());
        const auto run = runTool (args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        // The summary line on stdout names the file by its given name on the file's side of the
        // arrow.
        EXPECT_NE (run.out.find (c.fileIsSource ? "my headphones -> FLAT" : "Sennheiser HD 600 -> my headphones"),
                   std::string::npos)
            << run.out;

        const auto rendered = readWav (out);
        ASSERT_EQ (rendered.audio.getNumSamples(), input.audio.getNumSamples());
        // The catalogue indices are still passed, and the imported profile is set only on the
        // file's side.
        const auto expected =
            processDirectly (input.audio, 48000.0, sourceIndexOf ("Sennheiser HD 600"), 0, true,
                             c.fileIsSource ? imported : nullptr, c.fileIsSource ? nullptr : imported);
        const auto catalogueOnly = processDirectly (input.audio, 48000.0, sourceIndexOf ("Sennheiser HD 600"), 0, true);
        float worst = 0.0f, fromCatalogue = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
            {
                worst = std::max (worst, std::abs (rendered.audio.getSample (ch, i) - expected.getSample (ch, i)));
                fromCatalogue = std::max (
                    fromCatalogue, std::abs (rendered.audio.getSample (ch, i) - catalogueOnly.getSample (ch, i)));
            }
        // The render must match the processor exactly, and must differ somewhere by more than 0.01
        // from the result without any import.
        EXPECT_EQ (worst, 0.0f);
        EXPECT_GT (fromCatalogue, 0.01f) << "the file, not a catalogue model, was heard";
    }
}

// With no data for the worn model there is no correction: the file comes
// back as it went in, only trimmed, exactly as the processor gives it.
TEST (ToolRender, AnUnmeasuredPairRendersThePassThroughTimesTheTrim)
{
    // Takes the first source model without a measurement; the loop stops as soon as one is found.
    int unmeasured = -1;
    for (int i = 0; i < kv::kNumSourceProfiles && unmeasured < 0; ++i)
        if (!kv::kSourceProfiles[(std::size_t) i].measured)
            unmeasured = i;
    if (unmeasured < 0)
        GTEST_SKIP() << "every source model has a measurement";
    const auto mdr7506 = kv::findTargetByName ("Sony MDR-7506") + 1;
    // The pair's safety trim must be exactly 1 dB, so the expected gain is 10^(−1/20), about
    // 0.891.
    const auto trim = KavorinAudioProcessor::calculateCorrection (unmeasured, mdr7506, 48000.0).safetyAttenuationDb;
    ASSERT_EQ (trim, 1.0f);

    ScratchFolder scratch;
    const auto in = scratch.file ("in.wav"), out = scratch.file ("out.wav");
    writeWav (in, sweep (2, 48000.0, 0.5), 48000.0, 32);
    const auto input = readWav (in);

    const auto run = runTool ({"render", kv::kSourceProfiles[(std::size_t) unmeasured].id, "mdr-7506",
                               in.getFullPathName().toStdString(), out.getFullPathName().toStdString()});
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto rendered = readWav (out);
    ASSERT_EQ (rendered.audio.getNumSamples(), input.audio.getNumSamples());

    const auto expected = processDirectly (input.audio, 48000.0, unmeasured, mdr7506, true);
    const float gain = juce::Decibels::decibelsToGain (-trim);
    // Past the first fade and trim ramp (30 ms and 20 ms) only the trim is left.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 1440; i < input.audio.getNumSamples(); ++i)
        {
            // Sample 1440 is 30 ms at 48 kHz (0.030 × 48000); from there each sample must equal
            // the processor's exactly and lie within 1e-6 of the input times the gain.
            ASSERT_EQ (rendered.audio.getSample (ch, i), expected.getSample (ch, i)) << ch << " " << i;
            ASSERT_NEAR (rendered.audio.getSample (ch, i), input.audio.getSample (ch, i) * gain, 1e-6f)
                << ch << " " << i;
        }
}

TEST (ToolRender, BadFilesAreRefusedAndNothingIsOverwritten)
{
    ScratchFolder scratch;
    const auto keep = scratch.file ("keep.wav");
    const auto textFile = scratch.file ("notes.wav");
    ASSERT_TRUE (textFile.replaceWithText ("this is not audio"));
    // Six channels of silence lasting 0.1 s (4800 samples at 48 kHz), to be refused as neither
    // mono nor stereo.
    writeWav (scratch.file ("surround.wav"), juce::AudioBuffer<float> (6, 4800), 48000.0, 16);
    writeWav (scratch.file ("good.wav"), sweep (2, 48000.0, 0.2), 48000.0, 16);
    // A folder with a .wav name, to be refused both as input and as output.
    scratch.file ("folder.wav").createDirectory();

    struct Case
    {
        const char* input;
        std::string output;
        int exitCode;
        std::string message;
    };
    // Each message is a prefix of the single stderr line; an output equal to the input exits 2 and
    // every other refusal exits 1. A path under notes.wav, which is a file, cannot be written, and
    // only the "cannot write " prefix is checked for it.
    const Case cases[] = {
        {"missing.wav", keep.getFullPathName().toStdString(), 1,
         "kavorin: cannot read " + scratch.path ("missing.wav") + ": no such file"},
        {"notes.wav", keep.getFullPathName().toStdString(), 1,
         "kavorin: " + scratch.path ("notes.wav") + " is not a WAV file"},
        {"folder.wav", keep.getFullPathName().toStdString(), 1,
         "kavorin: cannot read " + scratch.path ("folder.wav") + ": it is a folder"},
        {"surround.wav", keep.getFullPathName().toStdString(), 1,
         "kavorin: " + scratch.path ("surround.wav") + " has 6 channels; only mono and stereo files can be rendered"},
        {"good.wav", scratch.path ("no-such-folder") + "/out.wav", 1,
         "kavorin: cannot write " + scratch.path ("no-such-folder") + "/out.wav: folder"},
        {"good.wav", scratch.path ("notes.wav") + "/out.wav", 1, "kavorin: cannot write "},
        {"good.wav", scratch.path ("folder.wav"), 1,
         "kavorin: cannot write " + scratch.path ("folder.wav") + ": it is a folder"},
        {"good.wav", scratch.path ("good.wav"), 2, "kavorin: the output would replace the input"},
    };

    for (const auto& c : cases)
    {
        // keep.wav is reset before each case, so any overwrite would show.
        ASSERT_TRUE (keep.replaceWithText ("precious"));
        const auto run = runTool ({"render", "hd 600", "flat", scratch.path (c.input), c.output});
        EXPECT_EQ (run.exitCode, c.exitCode) << c.message;
        const auto lines = run.errLines();
        // Each refusal prints exactly one line on stderr.
        ASSERT_EQ (lines.size(), 1u) << run.err;
        EXPECT_EQ (lines[0].rfind (c.message, 0), 0u) << lines[0];
        EXPECT_EQ (keep.loadFileAsString(), "precious");
    }

    // No half-written or hidden leftovers beside the outputs.
    EXPECT_EQ (
        scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 5);
    // The five entries are keep, notes, surround, good and folder; the same count with and without
    // hidden files shows no temporary file survived.
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 5);
}

TEST (ToolRender, ShowsProgressWhenAsked)
{
    ScratchFolder scratch;
    writeWav (scratch.file ("in.wav"), sweep (2, 48000.0, 0.5), 48000.0, 16);
    const auto run =
        runTool ({"render", "hd 600", "flat", scratch.path ("in.wav"), scratch.path ("out.wav"), "--progress"});
    ASSERT_EQ (run.exitCode, 0) << run.err;
    // The finished bar is forty '#' characters at 100%, written to stderr.
    EXPECT_NE (run.err.find ("[########################################] 100%\n"), std::string::npos) << run.err;
    EXPECT_TRUE (scratch.file ("out.wav").existsAsFile());
}

TEST (ToolRender, WritesThroughLinksAndLeavesReadOnlyFilesAlone)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("in.wav");
    writeWav (in, sweep (2, 48000.0, 0.2), 48000.0, 16);
    juce::MemoryBlock inputBefore;
    ASSERT_TRUE (in.loadFileAsData (inputBefore));
    const auto render = [&] (const juce::File& out)
    {
        return runTool (
            {"render", "hd 600", "flat", in.getFullPathName().toStdString(), out.getFullPathName().toStdString()});
    };
    // 0.2 s at 48 kHz is 9600 samples, so a readable WAV of that length is the rendered output.
    const auto isRenderedWav = [] (const juce::File& f) { return readWav (f).audio.getNumSamples() == 9600; };
    const auto modeOf = [] (const juce::File& f)
    {
        struct stat info
        {
        };
        ::stat (f.getFullPathName().toRawUTF8(), &info);
        // Masks the mode down to the permission bits, including setuid, setgid and sticky.
        return info.st_mode & 07777;
    };

    // A read-only file is refused and left exactly as it was.
    const auto locked = scratch.file ("locked.wav");
    ASSERT_TRUE (locked.replaceWithText ("precious"));
    ::chmod (locked.getFullPathName().toRawUTF8(), 0444);
    // Refused with exit code 1, leaving the file's content and its 0444 mode untouched.
    auto run = render (locked);
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (run.err,
               "kavorin: cannot write " + locked.getFullPathName().toStdString() + ": the file is read-only\n");
    EXPECT_EQ (locked.loadFileAsString(), "precious");
    EXPECT_EQ (modeOf (locked), 0444u);

    // A link is written through: the file it points to gets the render, the link stays.
    const auto real = scratch.file ("real.wav");
    ASSERT_TRUE (real.replaceWithText ("old"));
    ::chmod (real.getFullPathName().toRawUTF8(), 0640);
    const auto link = scratch.file ("link.wav");
    // link now points at real, replacing any existing link of that name.
    ASSERT_TRUE (real.createSymbolicLink (link, true));
    run = render (link);
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (link.getLinkedTarget(), real);
    EXPECT_TRUE (isRenderedWav (real));
    EXPECT_EQ (modeOf (real), 0640u); // the replaced file's permissions are kept

    // A link to a file not yet there creates that file.
    const auto later = scratch.file ("later.wav");
    const auto dangling = scratch.file ("dangling.wav");
    // The relative target resolves against the link's own folder, so the render must create
    // later.wav beside it.
    ASSERT_EQ (::symlink ("later.wav", dangling.getFullPathName().toRawUTF8()), 0);
    run = render (dangling);
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (dangling.isSymbolicLink());
    EXPECT_TRUE (isRenderedWav (later));

    // A link to the input would overwrite it; links in a loop lead nowhere.
    const auto toInput = scratch.file ("to-input.wav");
    ASSERT_TRUE (in.createSymbolicLink (toInput, true));
    run = render (toInput);
    // Exit code 2, as when the input is named directly, and the input's bytes must be unchanged.
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_EQ (run.err.rfind ("kavorin: the output would replace the input", 0), 0u) << run.err;
    juce::MemoryBlock inputAfter;
    ASSERT_TRUE (in.loadFileAsData (inputAfter));
    EXPECT_EQ (inputAfter, inputBefore);
    ASSERT_EQ (::symlink ("loop-b.wav", scratch.file ("loop-a.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("loop-a.wav", scratch.file ("loop-b.wav").getFullPathName().toRawUTF8()), 0);
    // loop-a and loop-b point at each other, so resolving either never reaches a file.
    run = render (scratch.file ("loop-a.wav"));
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_NE (run.err.find ("symbolic links go round in a loop"), std::string::npos) << run.err;

    // No hidden leftovers anywhere.
    EXPECT_EQ (
        scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories),
        scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles));
    ::chmod (locked.getFullPathName().toRawUTF8(), 0644);
}

TEST (ToolRender, SaysHowManySamplesAnIntegerFileClipped)
{
    // Where the cascade's peak rises above the safety attenuation, a sine near
    // full scale comes out above it.
    const int hd600 = sourceIndexOf ("Sennheiser HD 600");
    // Plus one again because listing index 0 is flat.
    const int wh1000xm4 = kv::findTargetByName ("Sony WH-1000XM4") + 1;
    const auto preview = KavorinAudioProcessor::calculateCorrection (hd600, wh1000xm4, 48000.0);
    // The peak must exceed the safety attenuation by more than 1 dB, or a sine near full scale
    // could not clip.
    ASSERT_GT (preview.peakDb - preview.safetyAttenuationDb, 1.0f);
    const auto peakPoint = std::max_element (preview.correctionDb.begin(), preview.correctionDb.end());
    // The sine plays at the frequency where the correction curve is highest, found from that
    // point's position among the preview points.
    const double frequency = kv::previewFrequencyHz ((int) (peakPoint - preview.correctionDb.begin()));

    const auto sine = [frequency] (float level)
    {
        // One second at 48 kHz on two channels, 96000 samples in all, the total the warning
        // quotes.
        juce::AudioBuffer<float> buffer (2, 48000);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (
                    ch, i, level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / 48000.0));
        return buffer;
    };

    struct Case
    {
        int bits;
        float level;
        bool warns;
    };
    // Integer files at the high level must warn; the float file and the quiet 16-bit file must
    // not.
    const Case cases[] = {{24, 0.891f, true}, {16, 0.891f, true}, {32, 0.891f, false}, {16, 0.25f, false}};

    ScratchFolder scratch;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.bits) + " bit at " + std::to_string (c.level));
        const auto in = scratch.file ("in.wav"), out = scratch.file ("out.wav");
        writeWav (in, sine (c.level), 48000.0, c.bits);
        const auto run = runTool ({"render", "hd 600", "sony wh-1000xm4", in.getFullPathName().toStdString(),
                                   out.getFullPathName().toStdString()});
        ASSERT_EQ (run.exitCode, 0) << run.err;

        // The reference stays in float, so samples above 1.0 survive there and can be counted.
        const auto expected = processDirectly (readWav (in).audio, 48000.0, hd600, wh1000xm4, true);
        long long beyond = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                beyond += std::abs (expected.getSample (ch, i)) > 1.0f ? 1 : 0;
        const float peak = expected.getMagnitude (0, expected.getNumSamples());

        if (c.warns)
        {
            ASSERT_GT (beyond, 0);
            char peakText[32];
            // The peak prints signed with one decimal in dB, e.g. a peak of 1.2 gives 20·log10 1.2
            // ≈ 1.58, printed as "+1.6".
            std::snprintf (peakText, sizeof (peakText), "%+.1f", juce::Decibels::gainToDecibels (peak));
            EXPECT_EQ (run.err, "kavorin: warning: " + std::to_string (beyond) +
                                    " of 96000 samples went beyond full scale (peak " + peakText +
                                    " dBFS) and were clipped in the " + std::to_string (c.bits) +
                                    "-bit file; lower the input by at least that much, or render a 32-bit float WAV, "
                                    "which keeps them\n");
        }
        else
        {
            EXPECT_TRUE (run.err.empty()) << run.err;
            // A float file keeps what lies beyond full scale.
            if (c.bits == 32)
            {
                // The float file's largest sample must equal the processor's peak within 1e-6, so
                // nothing was clipped.
                EXPECT_NEAR (readWav (out).audio.getMagnitude (0, 48000), peak, 1.0e-6f);
            }
        }
    }
}
