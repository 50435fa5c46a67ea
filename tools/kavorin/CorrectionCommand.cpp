// kavorin correction: the figures the plug-in computes for a pair.
#include "CommandLine.h"
#include "Commands.h"
#include "ModelArguments.h"

#include "dsp/CorrectionCalculator.h"
#include "dsp/FilterFrequencies.h"
#include "editor/QualityNote.h"
#include "processor/PluginProcessor.h"

#include <cstdio>
#include <iostream>

namespace kavorin_tool
{

namespace kv = ostrelo::kv;

const char* const correctionHelp = R"(usage: kavorin correction SOURCE DESTINATION [--rate HZ] [--json] [--response]

Prints what the plug-in computes for the pair: the gains of its fourteen
peaking bands, the peak and dip of the resulting correction, the safety
attenuation applied to the output and the window's quality note. When
either model has no published measurement the correction is off (every
gain 0) and the note names the model.

SOURCE is the headphones you wear, DESTINATION "flat" or the model to
experience. Name a model by its id, its full name, words that match only
that model (see kavorin models) or its host parameter number ("#25");
quote names that have spaces.

  --rate HZ   the host's sample rate (default 48000). The response is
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
"requestedSampleRateHz" the rate asked for.
)";

namespace
{
std::string format (const char* pattern, double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), pattern, value);
    return text;
}

std::string jsonString (const std::string& text)
{
    return "\"" + juce::JSON::escapeString (juce::String::fromUTF8 (text.c_str())).toStdString() + "\"";
}

std::string jsonModel (const NamedModel& m)
{
    return "{\"index\": " + std::to_string (m.index) + ", \"id\": " + (m.id.empty() ? "null" : jsonString (m.id)) +
           ", \"name\": " + jsonString (m.label) +
           ", \"measured\": " + (kv::isMeasuredResult (m.side, m.index) ? "true" : "false") + "}";
}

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

void printJson (const NamedModel& source, const NamedModel& destination, double requestedRate,
                const kv::CorrectionPreview& preview, bool withResponse)
{
    const auto boolean = [] (bool b) { return b ? "true" : "false"; };
    std::cout << "{\n  \"source\": " << jsonModel (source) << ",\n  \"destination\": " << jsonModel (destination)
              << ",\n  \"sampleRateHz\": " << format ("%g", kv::previewSampleRate (requestedRate))
              << ",\n  \"requestedSampleRateHz\": " << format ("%g", requestedRate) << ",\n  \"bands\": [\n";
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
    const auto describe = [] (const NamedModel& m)
    {
        return m.label + (m.id.empty() ? "" : "  (" + m.id + ")") +
               (kv::isMeasuredResult (m.side, m.index) ? "" : "  [no measurement]");
    };
    const double rate = kv::previewSampleRate (requestedRate);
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
    const ParsedArguments parsed (args, {{"--rate", true}, {"--json", false}, {"--response", false}});
    if (parsed.wantsHelp())
    {
        std::cout << correctionHelp;
        return exitOk;
    }
    parsed.expectPositionals (2, 2, "kavorin correction SOURCE DESTINATION [--rate HZ] [--json] [--response]");

    const double rate =
        parsed.has ("--rate") ? parseNumber ("--rate", *parsed.value ("--rate"), 1000.0, 768000.0) : 48000.0;
    const auto source = resolveModelArgument (kv::ModelSide::source, parsed.positionals()[0]);
    const auto destination = resolveModelArgument (kv::ModelSide::destination, parsed.positionals()[1]);

    const auto preview = KavorinAudioProcessor::calculateCorrection (source.index, destination.index, rate);

    if (parsed.has ("--json"))
        printJson (source, destination, rate, preview, parsed.has ("--response"));
    else
        printTable (source, destination, rate, preview, parsed.has ("--response"));
    return exitOk;
}

} // namespace kavorin_tool
