// kavorin plot: the window's correction graph as a PNG.
#include "CommandLine.h"
#include "Commands.h"
#include "GraphImage.h"
#include "ModelArguments.h"
#include "PendingOutputFile.h"

#include "dsp/CorrectionCalculator.h"

#include <iostream>

namespace kavorin_tool
{

namespace kv = ostrelo::kv;

namespace
{
// The help is built at start-up by joining the two raw strings around modelFileOptionsHelp, so the
// shared model-file options appear between the description and this command's own options.
const std::string helpText = std::string (R"(usage: kavorin plot SOURCE DESTINATION OUT.png [--width W] [--height H]
                    [--mode destination|headphones] [--rate HZ]
       kavorin plot [SOURCE] [DESTINATION] OUT.png --source-file F | --destination-file F ...

Draws the plug-in window's graph for the pair into a PNG: the response of
your headphones (red), of the destination (orange; a line at 0 dB for
FLAT) and the predicted correction (green), 20 Hz to 20 kHz. Models are
named as for kavorin correction. No display is needed.

)") + modelFileOptionsHelp + R"(  --width W    image width in pixels, 200 to 4000 (default 532, as in the window)
  --height H   image height in pixels, 120 to 3000 (default 210)
  --mode M     destination (default) or headphones: the correction curve
               is drawn fainter while you hear your headphones as they are
  --rate HZ    sample rate of the predicted correction (default 48000)

OUT.png must end in .png; it is written only when drawing succeeded.
)";
} // namespace

// The pointer stays valid because it points into the buffer of helpText, a namespace-scope string
// that lives for the whole program.
const char* const plotHelp = helpText.c_str();

int runPlot (const std::vector<std::string>& args)
{
    auto options = modelFileOptions();
    options.insert (options.end(), {{"--width", true}, {"--height", true}, {"--mode", true}, {"--rate", true}});
    const ParsedArguments parsed (args, options);
    if (parsed.wantsHelp())
    {
        std::cout << plotHelp;
        return exitOk;
    }

    // Each size is range-checked by parseInteger only when it is given. Without the options the
    // image is 532 by 210 pixels.
    const int width = parsed.has ("--width") ? parseInteger ("--width", *parsed.value ("--width"), 200, 4000) : 532;
    const int height = parsed.has ("--height") ? parseInteger ("--height", *parsed.value ("--height"), 120, 3000) : 210;
    const double rate =
        parsed.has ("--rate") ? parseNumber ("--rate", *parsed.value ("--rate"), 1000.0, 768000.0) : 48000.0;
    const auto mode = parsed.value ("--mode").value_or ("destination");
    if (mode != "destination" && mode != "headphones")
        throw usageError ("--mode must be destination or headphones, not " + quoted (mode));

    // One output positional follows the model names. The lambda receives the remaining positionals
    // and throws a usage error when the first does not end in .png.
    const auto [source, destination, files] =
        resolveModelPair (parsed, 1, "kavorin plot SOURCE DESTINATION OUT.png [--width W --height H]",
                          [] (const std::vector<std::string>& rest)
                          {
                              if (!hasExtension (rest[0], ".png"))
                                  throw usageError ("the output must be a .png file, not " + quoted (rest[0]));
                          });
    const auto& outPath = files[0];

    const auto output =
        juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (outPath.c_str()));
    // The output is checked before drawing, so a folder, a missing parent folder or a read-only
    // target fails before the correction is computed.
    PendingOutputFile pending (output);

    const auto preview = kv::computeCorrection (*source.profile(), destination.profile(), rate);
    const auto image = drawCorrectionGraph (preview, mode == "destination", width, height);

    {
        auto stream = pending.openStream();
        const bool written = juce::PNGImageFormat().writeImageToStream (image, *stream);
        stream->flush();
        // A failed encode or a stream error throws here, before commit, so whatever file was at
        // the target stays as it was.
        if (!written || stream->getStatus().failed())
            throw failure ("cannot write " + output.getFullPathName().toStdString() + ": the disk refused the data");
    }
    pending.commit();

    std::cout << "wrote " << outPath << ": " << width << " x " << height << " px, " << source.label << " -> "
              << destination.label << '\n';
    return exitOk;
}

} // namespace kavorin_tool
