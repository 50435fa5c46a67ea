// kavorin render: a WAV file through the plug-in's own processor.
#include "CommandLine.h"
#include "Commands.h"
#include "ModelArguments.h"
#include "PendingOutputFile.h"
#include "WavRender.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace kavorin_tool
{

namespace kv = ostrelo::kv;

namespace
{
// The help is assembled like plot's: usage and description first, then the shared model-file
// options, then this command's own options.
const std::string helpText =
    std::string (
        R"(usage: kavorin render SOURCE DESTINATION IN.wav OUT.wav [--mode destination|headphones] [--progress]
       kavorin render [SOURCE] [DESTINATION] IN.wav OUT.wav --source-file F | --destination-file F ...

Plays IN.wav through the plug-in, set to SOURCE and DESTINATION (named as
for kavorin correction), and writes OUT.wav with the same sample rate,
channel count and bit depth. The processor runs exactly as in a host, in
blocks of 512 samples: the first 30 ms fade in the correction, and the
output carries the same safety attenuation.

)") +
    modelFileOptionsHelp + R"(  --mode destination   hear the destination (default)
  --mode headphones    hear your headphones as they are (only the safety
                       attenuation is applied, as with LISTEN switched off)
  --progress           always show the progress bar (by default it is shown
                       on a terminal for inputs longer than 10 seconds)

Only mono and stereo WAV files are read; 32-bit files are written as
floating point. The correction can lift some frequencies by more than the
safety attenuation lowers the output; an 8-, 16- or 24-bit file then clips,
and a warning says how many samples did (32-bit float files keep them).
OUT.wav must end in .wav; it is written only when rendering succeeded,
replacing a file of that name (a symbolic link is written through to its
file); a read-only file is left alone.
)";
} // namespace

// The pointer stays valid for the program's lifetime because it points into the namespace-scope
// helpText.
const char* const renderHelp = helpText.c_str();

namespace
{
// Draws a 40-character bar on stderr and rewrites the same line with a carriage return, so stdout
// carries only the final summary.
class ProgressBar
{
public:
    void update (double fraction)
    {
        // Fractions are truncated to whole percents, and the bar is redrawn only when that number
        // changes. A fraction of 0.537 gives 53, so 21 '#' and 19 '.' are drawn, and later calls
        // up to 0.5399 print nothing.
        const int percent = (int) (fraction * 100.0);
        if (percent == shownPercent)
            return;
        shownPercent = percent;

        constexpr int width = 40;
        const int filled = percent * width / 100;
        std::fprintf (stderr, "\r[%s%s] %3d%%", std::string ((std::size_t) filled, '#').c_str(),
                      std::string ((std::size_t) (width - filled), '.').c_str(), percent);
        // The line is ended once 100% is reached, so any later output starts on a fresh line.
        if (percent >= 100)
            std::fputc ('\n', stderr);
        std::fflush (stderr);
    }

private:
    // Starts at -1 so the first update always draws, even at 0%.
    int shownPercent = -1;
};

constexpr double progressThresholdSeconds = 10.0;

juce::File fileFromArgument (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
}

// Returns the duration in seconds from the header alone. It returns 0 when the file cannot be
// opened or read as WAV, or when its rate is zero, which keeps the bar off unless --progress is
// given.
double lengthInSeconds (const juce::File& input)
{
    // A quick look at the header; renderWavFile reports any problem with the file itself.
    if (auto stream = input.createInputStream())
        if (std::unique_ptr<juce::AudioFormatReader> r{juce::WavAudioFormat().createReaderFor (stream.release(), true)})
            return r->sampleRate > 0.0 ? (double) r->lengthInSamples / r->sampleRate : 0.0;
    return 0.0;
}
} // namespace

int runRender (const std::vector<std::string>& args)
{
    auto options = modelFileOptions();
    options.insert (options.end(), {{"--mode", true}, {"--progress", false}});
    const ParsedArguments parsed (args, options);
    if (parsed.wantsHelp())
    {
        std::cout << renderHelp;
        return exitOk;
    }

    const auto mode = parsed.value ("--mode").value_or ("destination");
    if (mode != "destination" && mode != "headphones")
        throw usageError ("--mode must be destination or headphones, not " + quoted (mode));

    const auto [source, destination, files] =
        resolveModelPair (parsed, 2, "kavorin render SOURCE DESTINATION IN.wav OUT.wav [--mode destination|headphones]",
                          [] (const std::vector<std::string>& rest)
                          {
                              if (!hasExtension (rest[1], ".wav"))
                                  throw usageError ("the output must be a .wav file, not " + quoted (rest[1]));
                          });
    const auto& outPath = files[1];

    RenderJob job;
    job.sourceIndex = source.index;
    job.destinationIndex = destination.index;
    job.importedSource = source.imported;
    job.importedDestination = destination.imported;
    job.listenToDestination = mode == "destination";
    job.input = fileFromArgument (files[0]);
    job.output = fileFromArgument (outPath);

    // Both paths are compared after their links are followed, so an OUT.wav link that points at
    // IN.wav is caught too. Without this check, committing the output would replace the file still
    // being read.
    if (withLinksFollowed (job.input) == withLinksFollowed (job.output))
        throw usageError ("the output would replace the input; choose another name for OUT.wav");

    ProgressBar bar;
    // --progress forces the bar. Otherwise stderr must be a terminal, and the header is read for
    // its length only in that case.
    if (parsed.has ("--progress") || (isatty (STDERR_FILENO) && lengthInSeconds (job.input) > progressThresholdSeconds))
        job.onProgress = [&bar] (double fraction) { bar.update (fraction); };

    const auto rendered = renderWavFile (job);

    // The duration is numSamples divided by the rate, shown to two decimals: 96000 samples at
    // 48000 Hz print as 2.00 s.
    std::cout << "wrote " << outPath << ": " << rendered.numChannels
              << (rendered.numChannels == 1 ? " channel, " : " channels, ") << rendered.sampleRate << " Hz, "
              << rendered.bitsPerSample << "-bit" << (rendered.floatingPoint ? " float" : "") << ", "
              << juce::String ((double) rendered.numSamples / rendered.sampleRate, 2) << " s; " << source.label
              << " -> " << destination.label
              << (job.listenToDestination ? ", hearing the destination\n" : ", hearing the headphones as they are\n");

    // clippedSamples counts every channel, so it is set against numSamples times numChannels. The
    // peak is above 0 dBFS whenever samples clipped: a peak gain of 1.5 prints as +3.5.
    if (rendered.clippedSamples > 0)
    {
        char peak[32];
        std::snprintf (peak, sizeof (peak), "%+.1f", juce::Decibels::gainToDecibels (rendered.peak));
        std::cerr << "kavorin: warning: " << rendered.clippedSamples << " of "
                  << rendered.numSamples * rendered.numChannels << " samples went beyond full scale (peak " << peak
                  << " dBFS) and were clipped in the " << rendered.bitsPerSample
                  << "-bit file; lower the input by at least that much, or render a 32-bit float WAV, which keeps "
                     "them\n";
    }
    return exitOk;
}

} // namespace kavorin_tool
