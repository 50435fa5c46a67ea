// kavorin prepare: what a measurement file becomes when it is imported.
#include "CommandLine.h"
#include "Commands.h"
#include "ModelArguments.h"
#include "TextOutput.h"

#include "catalogue/HeadphoneCatalogue.h"
#include "dsp/FilterFrequencies.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <iostream>

namespace kavorin_tool
{

namespace kv = ostrelo::kv;

const char* const prepareHelp = R"(usage: kavorin prepare FILE [--form over-ear|in-ear|earbud] [--json]

Prepares a frequency-response measurement exactly as the catalogue's models
were prepared, and as the plug-in does when you import the file: its levels
are taken relative to the neutral reference of the form, smoothed, resampled
onto the 121 response frequencies (20 Hz to 20480 Hz in twelfth-octave
steps), rounded to 0.01 dB and kept within -11.73 .. +27.7 dB; the levels at
the fourteen filter bands follow from that curve. A file of the public
measurement dataset gives exactly its catalogue model's levels.

FILE is text with a frequency (Hz) and a level (dB) on each line, separated
by a comma, tabs or blanks: "frequency,raw" as in the dataset, or the two
columns a measurement tool exports. A first line of column names and lines
starting with # or * are allowed. It needs at least 64 points from 20 Hz to
10 kHz (another grid is interpolated onto the dataset's), levels within
+/-60 dB there (about 0 dB at 1 kHz), and at most 2 MB.

  --form FORM   what was measured: over-ear (default), in-ear or earbud;
                it chooses the neutral reference
  --json        one JSON object: "name", "form", "bands" (frequencyHz,
                levelDb) and "curve" (frequencyHz, levelDb)

Use the file in other commands with --source-file or --destination-file.
)";

namespace
{
// Builds a JSON array of objects that pair each frequency with its level. Every element but the
// last ends in a comma, so N = 2 gives two lines, the first ending in "," and the second not.
// Frequencies use up to ten significant digits and levels use the caller's pattern.
template <std::size_t N>
std::string jsonLevels (const std::array<double, N>& frequencies, const std::array<double, N>& levels,
                        const char* levelPattern)
{
    std::string out = "[\n";
    for (std::size_t i = 0; i < N; ++i)
        out += "    {\"frequencyHz\": " + format ("%.10g", frequencies[i]) +
               ", \"levelDb\": " + format (levelPattern, levels[i]) + "}" + (i + 1 < N ? ",\n" : "\n");
    // The closing bracket is indented two spaces to sit under its key in the enclosing object. The
    // caller writes whatever follows it.
    return out + "  ]";
}
} // namespace

int runPrepare (const std::vector<std::string>& args)
{
    const ParsedArguments parsed (args, {{"--form", true}, {"--json", false}});
    if (parsed.wantsHelp())
    {
        std::cout << prepareHelp;
        return exitOk;
    }
    parsed.expectPositionals (1, 1, "kavorin prepare FILE [--form over-ear|in-ear|earbud] [--json]");
    // Without --form the form value 0 is passed on. With it, parseFormOption turns the word into
    // the form number that importModelFile expects.
    const auto form = parsed.has ("--form") ? parseFormOption ("--form", *parsed.value ("--form")) : std::uint8_t (0);

    const auto& path = parsed.positionals()[0];
    // The file is imported as a source model. Its profile supplies both the band levels and the
    // response curve printed below.
    const auto model = importModelFile (kv::ModelSide::source, path, form);
    const auto& profile = model.imported->profile();

    std::array<double, kv::kNumBands> bandFrequencies{};
    // jsonLevels takes two std::array<double, N> of the same N, so the band frequencies are copied
    // into an array of kNumBands to pair with bandLevelsDb.
    std::copy (kv::filterFrequencies.begin(), kv::filterFrequencies.end(), bandFrequencies.begin());

    // JSON output returns early, so nothing but the one object reaches stdout.
    if (parsed.has ("--json"))
    {
        std::cout << "{\n  \"file\": " << jsonString (path) << ",\n  \"name\": " << jsonString (model.label)
                  << ",\n  \"form\": " << jsonString (kv::formWord (form))
                  << ",\n  \"bands\": " << jsonLevels (bandFrequencies, profile.bandLevelsDb, "%.4f")
                  << ",\n  \"curve\": " << jsonLevels (kv::kResponseFrequenciesHz, profile.responseDb, "%.2f")
                  << "\n}\n";
        return exitOk;
    }

    std::cout << "file         " << path << '\n'
              << "name         " << model.label << '\n'
              << "form         " << kv::formWord (form) << " (levels relative to its neutral reference)\n\n"
              << "  band (Hz)   level (dB)\n";
    // The band rows use fixed widths: the frequency in %g form over 11 characters and the level to
    // four decimals over 13, the same precision as the JSON's %.4f.
    for (std::size_t k = 0; k < bandFrequencies.size(); ++k)
        std::cout << format ("%11g", bandFrequencies[k]) << format ("%13.4f", profile.bandLevelsDb[k]) << '\n';
    std::cout << "\n  curve (Hz)  level (dB)\n";
    // The curve rows print levels to two decimals, the 0.01 dB rounding the help text describes
    // for prepared levels.
    for (std::size_t i = 0; i < kv::kResponseFrequenciesHz.size(); ++i)
        std::cout << format ("%11.2f", kv::kResponseFrequenciesHz[i]) << format ("%12.2f", profile.responseDb[i])
                  << '\n';
    return exitOk;
}

} // namespace kavorin_tool
