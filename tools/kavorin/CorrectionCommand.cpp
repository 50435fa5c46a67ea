// kavorin correction: the figures the plug-in computes for a pair.
#include "CommandLine.h"
#include "Commands.h"
#include "ModelArguments.h"
#include "TextOutput.h"

#include "dsp/CorrectionCalculator.h"
#include "dsp/FilterFrequencies.h"
#include "editor/QualityNote.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <iostream>

namespace kavorin_tool
{

namespace kv = ostrelo::kv;

namespace
{
// Joins the command's own help with modelFileOptionsHelp at static initialisation; this string
// owns the storage that correctionHelp points into.
const std::string helpText = std::string (
                                 R"(usage: kavorin correction SOURCE DESTINATION [--rate HZ] [--json] [--response]
       kavorin correction [SOURCE] [DESTINATION] --source-file F | --destination-file F ...

Prints what the plug-in computes for the pair: the gains of its fourteen
peaking bands, the peak and dip of the resulting correction, the safety
attenuation applied to the output and the window's quality note. When
either model has no published measurement the correction is off (every
gain 0) and the note names the model.

SOURCE is the headphones you wear, DESTINATION "flat" or the model to
experience. Name a model by its id, its full name, words that match only
that model (see kavorin models) or its host parameter number ("#25");
quote names that have spaces. A measurement file (as the public
measurement dataset or a measurement tool writes it: a frequency and a
level on each line) can stand for either model, prepared exactly as the
catalogue's models were; kavorin prepare shows what it gives.

)") + modelFileOptionsHelp + R"(  --rate HZ   the host's sample rate (default 48000). The response is
              predicted at that rate, or at 32000 Hz when it is lower, as
              in the plug-in; the rate used is printed.
  --json      one JSON object instead of the table; each side carries
              "measured" (FLAT, the neutral reference, counts as measured)
  --response  also print the predicted response of the fourteen bands
              (the window's correction curve) at its 241 frequencies from
              20 Hz to 20 kHz, to 0.0001 dB, and the same with the safety
              attenuation applied: the level that reaches the output. In
              the JSON: "response", a list of {"frequencyHz",
              "correctionDb", "outputDb"}.

The table shows the safety attenuation as the gain applied to the output
(-6.0 dB). In the JSON, "safetyAttenuationDb" is the attenuation itself, a
positive number of dB (6.0: the output is lowered by 6.0 dB), as the plug-in
computes it; "sampleRateHz" is the rate the response was predicted at and
"requestedSampleRateHz" the rate asked for. A model from a file has no
index or id (null) and carries "imported": true, its "file" and its "form".
)";
} // namespace

// helpText is defined earlier in this translation unit, so it is constructed before this pointer
// is taken; the pointer stays valid while helpText is left unchanged.
const char* const correctionHelp = helpText.c_str();

namespace
{
// Writes one model as a single-line JSON object. An imported model gets a null index, and an empty
// id becomes null. Only imported models gain "file" and "form", the form word coming from the
// imported profile's form factor.
std::string jsonModel (const NamedModel& m)
{
    const auto boolean = [] (bool b) { return b ? "true" : "false"; };
    std::string json = "{\"index\": " + (m.imported ? std::string ("null") : std::to_string (m.index)) +
                       ", \"id\": " + (m.id.empty() ? "null" : jsonString (m.id)) +
                       ", \"name\": " + jsonString (m.label) + ", \"measured\": " + boolean (m.isMeasured()) +
                       ", \"imported\": " + boolean (m.imported != nullptr);
    if (m.imported)
        json += ", \"file\": " + jsonString (m.file) +
                ", \"form\": " + jsonString (kv::formWord (m.imported->formFactor()));
    return json + "}";
}

// Shared by the table and the JSON so both print the same note, built from the preview and the two
// models' labels.
std::string noteFor (const NamedModel& source, const NamedModel& destination, const kv::CorrectionPreview& preview)
{
    return qualityNoteFor (preview, source.label, destination.label);
}

/** The curve point and the level at the output, to 0.0001 dB. */
struct ResponsePoint
{
    double frequencyHz, correctionDb, outputDb;
};

ResponsePoint responsePoint (const kv::CorrectionPreview& preview, std::size_t i)
{
    const double correction = preview.correctionDb[i];
    return {kv::kPreviewFrequenciesHz[i], correction, correction - (double) preview.safetyAttenuationDb};
}

// Writes the JSON by hand. Each key after the first is preceded by ",\n", and the last band and
// the last response point get no trailing comma. sampleRateHz is the rate previewSampleRate picks,
// while requestedSampleRateHz is the rate that was passed in.
void printJson (const NamedModel& source, const NamedModel& destination, double requestedRate,
                const kv::CorrectionPreview& preview, bool withResponse)
{
    const auto boolean = [] (bool b) { return b ? "true" : "false"; };
    std::cout << "{\n  \"source\": " << jsonModel (source) << ",\n  \"destination\": " << jsonModel (destination)
              << ",\n  \"sampleRateHz\": " << format ("%g", kv::previewSampleRate (requestedRate))
              << ",\n  \"requestedSampleRateHz\": " << format ("%g", requestedRate) << ",\n  \"bands\": [\n";
    // Gains are indexed by the positions of filterFrequencies, so bandGainsDb is read for exactly
    // as many bands as that table has.
    for (std::size_t k = 0; k < kv::filterFrequencies.size(); ++k)
        std::cout << "    {\"frequencyHz\": " << format ("%g", kv::filterFrequencies[k])
                  << ", \"gainDb\": " << format ("%.2f", preview.bandGainsDb[k]) << "}"
                  << (k + 1 < kv::filterFrequencies.size() ? "," : "") << '\n';
    std::cout << "  ],\n  \"peakDb\": " << format ("%.2f", preview.peakDb)
              << ",\n  \"dipDb\": " << format ("%.2f", preview.dipDb)
              << ",\n  \"safetyAttenuationDb\": " << format ("%.1f", preview.safetyAttenuationDb)
              << ",\n  \"isFlat\": " << boolean (preview.isFlat)
              << ",\n  \"isListeningReference\": " << boolean (preview.isListeningReference)
              << ",\n  \"isConsumerCheck\": " << boolean (preview.isConsumerCheck)
              << ",\n  \"qualityNote\": " << jsonString (noteFor (source, destination, preview));
    // The response block opens with its own comma after qualityNote, so the closing "\n}" is right
    // with or without it.
    if (withResponse)
    {
        std::cout << ",\n  \"response\": [\n";
        for (std::size_t i = 0; i < preview.correctionDb.size(); ++i)
        {
            const auto p = responsePoint (preview, i);
            std::cout << "    {\"frequencyHz\": " << format ("%.2f", p.frequencyHz)
                      << ", \"correctionDb\": " << format ("%.4f", p.correctionDb)
                      << ", \"outputDb\": " << format ("%.4f", p.outputDb) << "}"
                      << (i + 1 < preview.correctionDb.size() ? "," : "") << '\n';
        }
        std::cout << "  ]";
    }
    std::cout << "\n}\n";
}

void printTable (const NamedModel& source, const NamedModel& destination, double requestedRate,
                 const kv::CorrectionPreview& preview, bool withResponse)
{
    // Imported models show their file and reference form. Catalogue models show the id in
    // parentheses when there is one and are flagged when unmeasured.
    const auto describe = [] (const NamedModel& m)
    {
        if (m.imported)
            return m.label + "  (imported from " + m.file + ", against the " + kv::formWord (m.imported->formFactor()) +
                   " reference)";
        return m.label + (m.id.empty() ? "" : "  (" + m.id + ")") + (m.isMeasured() ? "" : "  [no measurement]");
    };
    const double rate = kv::previewSampleRate (requestedRate);
    // The note in parentheses appears only when previewSampleRate changed the rate, for example an
    // asked rate below kMinPreviewSampleRate.
    std::cout << "source       " << describe (source) << '\n'
              << "destination  " << describe (destination) << '\n'
              << "sample rate  " << format ("%g", rate) << " Hz"
              << (rate != requestedRate
                      ? " (" + format ("%g", requestedRate) + " Hz asked; the response is never predicted below " +
                            format ("%g", kv::kMinPreviewSampleRate) + " Hz)"
                      : std::string())
              << "\n\n"
              << "  band (Hz)   gain (dB)\n";
    for (std::size_t k = 0; k < kv::filterFrequencies.size(); ++k)
        std::cout << format ("%11g", kv::filterFrequencies[k]) << format ("%12.2f", preview.bandGainsDb[k]) << '\n';
    std::cout << '\n'
              << "peak                 " << format ("%+.2f", preview.peakDb) << " dB\n"
              << "dip                  " << format ("%+.2f", preview.dipDb) << " dB\n"
              << "safety attenuation   " << format ("-%.1f", preview.safetyAttenuationDb) << " dB\n"
              << "quality note         " << noteFor (source, destination, preview) << '\n';
    // Without --response the table ends after the quality note.
    if (!withResponse)
        return;

    std::cout << "\npredicted response (at output: with the safety attenuation)\n"
              << "  frequency (Hz)   correction (dB)   at output (dB)\n";
    for (std::size_t i = 0; i < preview.correctionDb.size(); ++i)
    {
        const auto p = responsePoint (preview, i);
        std::cout << format ("%16.2f", p.frequencyHz) << format ("%18.4f", p.correctionDb)
                  << format ("%17.4f", p.outputDb) << '\n';
    }
}
} // namespace

int runCorrection (const std::vector<std::string>& args)
{
    // Copies the shared model-file options and appends this command's options, so ParsedArguments
    // rejects anything else.
    auto options = modelFileOptions();
    options.insert (options.end(), {{"--rate", true}, {"--json", false}, {"--response", false}});
    // An unknown option throws here, before the help check, even when --help is also given.
    const ParsedArguments parsed (args, options);
    if (parsed.wantsHelp())
    {
        std::cout << correctionHelp;
        return exitOk;
    }

    // value is dereferenced only after has confirms the option was given. The rate defaults to
    // 48000, and 1000 and 768000 are both accepted.
    const double rate =
        parsed.has ("--rate") ? parseNumber ("--rate", *parsed.value ("--rate"), 1000.0, 768000.0) : 48000.0;
    const auto [source, destination, rest] =
        resolveModelPair (parsed, 0, "kavorin correction SOURCE DESTINATION [--rate HZ] [--json] [--response]");

    // The very function the processor computes its correction with.
    const auto preview = kv::computeCorrection (*source.profile(), destination.profile(), rate);

    // --response applies to both output forms.
    if (parsed.has ("--json"))
        printJson (source, destination, rate, preview, parsed.has ("--response"));
    else
        printTable (source, destination, rate, preview, parsed.has ("--response"));
    return exitOk;
}

} // namespace kavorin_tool
