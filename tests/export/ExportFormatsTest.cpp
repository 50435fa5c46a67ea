// The text formats read back by readers of their own: the filters they
// describe must give the plug-in's predicted response, level included.
#include "ExportReaders.h"
#include "ExportTestPairs.h"

#include "export/CorrectionExport.h"
#include "export/ExportFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
namespace kv = ostrelo::kv;
using namespace export_pairs;
using namespace export_readers;

/** What reaches the output at preview point i: the curve minus the safety attenuation. */
double expectedDb (const kv::CorrectionPreview& p, std::size_t i)
{
    // For example a curve value of 3.0 dB with 2.5 dB of safety attenuation gives 0.5 dB at the
    // output.
    return (double) p.correctionDb[i] - (double) p.safetyAttenuationDb;
}

// Largest absolute gap over every preview point between the response a reader computes at that
// frequency in Hz and expectedDb; 0 when there are no points.
template <typename ResponseAt>
double worstDeviationDb (const kv::CorrectionPreview& predicted, ResponseAt&& responseAt)
{
    double worst = 0.0;
    for (std::size_t i = 0; i < predicted.correctionDb.size(); ++i)
        worst = std::max (worst, std::fabs (responseAt (kv::kPreviewFrequenciesHz[i]) - expectedDb (predicted, i)));
    return worst;
}

std::string describe (const Pair& p)
{
    // Readable pair label for SCOPED_TRACE, so a failure names the two models.
    return nameOf (kv::ModelSide::source, p.source) + " -> " + nameOf (kv::ModelSide::destination, p.destination);
}

// Parse failures are recorded as test failures; the returned var then holds whatever the parser
// left.
juce::var parsedJson (const std::string& text)
{
    juce::var parsed;
    const auto result = juce::JSON::parse (juce::String::fromUTF8 (text.c_str()), parsed);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return parsed;
}

// Each checked pair is exported once, and the same text must match the prediction at both rates,
// since the files carry no rate.
TEST (ExportedEqualisers, EqualizerApoAndEasyEffectsFilesGiveThePredictedResponse)
{
    for (const auto& pair : checkedPairs())
    {
        SCOPED_TRACE (describe (pair));
        const auto input = inputFor (pair);
        const auto apo = readEqualizerApo (text (kv::exportCorrection (kv::ExportFormat::equalizerApo, input)));
        ASSERT_TRUE (apo.has_value());
        // The export is expected to describe exactly 14 peak bands.
        ASSERT_EQ (apo->peaks.size(), 14u);

        const auto preset = parsedJson (text (kv::exportCorrection (kv::ExportFormat::easyEffects, input)));
        const auto left = readEasyEffectsChannel (preset, "left");
        const auto right = readEasyEffectsChannel (preset, "right");
        ASSERT_TRUE (left.has_value() && right.has_value());
        ASSERT_EQ (left->peaks.size(), 14u);

        for (const double rate : {44100.0, 48000.0})
        {
            SCOPED_TRACE (rate);
            // The predicted correction is computed per rate, while the exported filters are
            // rebuilt at that rate by the readers.
            const auto predicted = KavorinAudioProcessor::calculateCorrection (pair.source, pair.destination, rate);
            EXPECT_LT (worstDeviationDb (predicted, [&] (double f) { return responseDb (*apo, f, rate); }), 0.01);
            EXPECT_LT (worstDeviationDb (predicted, [&] (double f) { return responseDb (*left, f, rate); }), 0.01);
            EXPECT_LT (worstDeviationDb (predicted, [&] (double f) { return responseDb (*right, f, rate); }), 0.01);
        }
    }
}

TEST (ExportedEqualisers, EasyEffectsPresetHasTheStructureEasyEffectsSaves)
{
    const auto preset =
        parsedJson (text (kv::exportCorrection (kv::ExportFormat::easyEffects, inputFor (checkedPairs()[1]))));
    // Checks the JSON layout field by field: an empty blocklist, one plugin in the order, IIR
    // mode, 14 bands and unsplit channels.
    const auto output = preset["output"];
    ASSERT_TRUE (output.isObject());
    ASSERT_TRUE (output["blocklist"].isArray());
    EXPECT_EQ (output["blocklist"].size(), 0);
    ASSERT_TRUE (output["plugins_order"].isArray());
    ASSERT_EQ (output["plugins_order"].size(), 1);
    EXPECT_EQ (output["plugins_order"][0].toString(), "equalizer#0");

    const auto eq = output["equalizer#0"];
    EXPECT_EQ (eq["mode"].toString(), "IIR");
    EXPECT_EQ ((int) eq["num-bands"], 14);
    EXPECT_FALSE ((bool) eq["split-channels"]);
    for (const char* channel : {"left", "right"})
        for (int k = 0; k < 14; ++k)
        {
            // Bands are keyed band0 to band13, each using the same mode and slope.
            const auto band = eq[channel][juce::Identifier ("band" + juce::String (k))];
            EXPECT_EQ (band["mode"].toString(), "APO (DR)") << channel << k;
            EXPECT_EQ (band["slope"].toString(), "x1") << channel << k;
        }
    // No band past the fourteenth is written.
    EXPECT_FALSE (eq["left"].getDynamicObject()->hasProperty ("band14"));
}

TEST (ExportedEqualisers, PipeWireGraphInPipeWiresOwnArithmeticGivesThePredictedResponse)
{
    for (const auto& pair : checkedPairs())
    {
        SCOPED_TRACE (describe (pair));
        const auto graph = readPipeWire (text (kv::exportCorrection (kv::ExportFormat::pipeWire, inputFor (pair))));
        EXPECT_EQ (graph.sinkName, "kavorin.correction");
        EXPECT_EQ (graph.outputName, "kavorin.correction.output");
        // nullopt means the links do not form one path from the input through every node to the
        // output.
        const auto chain = pipeWireChain (graph);
        ASSERT_TRUE (chain.has_value()) << "the links do not run every node from the input to the output";
        ASSERT_EQ (chain->peaks.size(), 14u);

        // Single-precision coefficients leave about 0.01 dB at worst in the
        // lowest bands; the real daemon is held to 0.02 dB with its
        // single-precision processing on top (PipeWireExportTest).
        for (const double rate : {44100.0, 48000.0})
        {
            SCOPED_TRACE (rate);
            const auto predicted = KavorinAudioProcessor::calculateCorrection (pair.source, pair.destination, rate);
            // Level offset plus the sum of each peak's response, using the reader's PipeWire
            // arithmetic.
            const auto inPipeWire = [&] (double f)
            {
                double db = chain->levelDb;
                for (const auto& p : chain->peaks)
                    db += pipeWirePeakDb (p, f, rate);
                return db;
            };
            EXPECT_LT (worstDeviationDb (predicted, inPipeWire), 0.015);
        }
    }
}

TEST (ExportedEqualisers, PipeWireBandsKeepTheirFrequencyGainAndAlmostTheirQ)
{
    for (const auto& pair : checkedPairs())
    {
        const auto input = inputFor (pair);
        const auto chain =
            pipeWireChain (readPipeWire (text (kv::exportCorrection (kv::ExportFormat::pipeWire, input))));
        ASSERT_TRUE (chain.has_value());
        // The level is the attenuation negated and rounded to 0.1 dB: for example 3.26 becomes
        // 32.6, rounds to 33, and gives -3.3.
        EXPECT_DOUBLE_EQ (chain->levelDb, -std::round (input.safetyAttenuationDb * 10.0) / 10.0);
        for (std::size_t k = 0; k < 14; ++k)
        {
            EXPECT_EQ (chain->peaks[k].frequencyHz, kv::filterFrequencies[k]);
            // Gains may differ from the input by just over 0.005 dB, which allows for rounding of
            // the printed value.
            EXPECT_NEAR (chain->peaks[k].gainDb, input.bandGainsDb[k], 0.0051);
            // Q may drift from kBandQ by 0.002, with 1e-9 added to absorb floating-point error at
            // the bound.
            EXPECT_LE (std::fabs (chain->peaks[k].q - kv::kBandQ), 0.002 + 1e-9);
        }
    }
}

std::string goldenPath (const char* name)
{
    // KAVORIN_EXPORT_GOLDEN_DIR is a compile-time definition pointing at the golden files' folder.
    return std::string (KAVORIN_EXPORT_GOLDEN_DIR) + "/" + name;
}

TEST (ExportedEqualisers, TextOfOnePairEqualsTheGoldenFiles)
{
    // Sennheiser HD 600 -> Sony MDR-7506: its gains are pinned by the worked
    // example, so these files change only when a format does. After a
    // deliberate change, KAVORIN_UPDATE_GOLDEN=1 rewrites them.
    const Pair pair{indexOf (kv::ModelSide::source, "Sennheiser HD 600"),
                    indexOf (kv::ModelSide::destination, "Sony MDR-7506")};
    const auto input = inputFor (pair);
    // The variable only needs to be set; its value is ignored.
    const bool update = std::getenv ("KAVORIN_UPDATE_GOLDEN") != nullptr;
    for (const auto format :
         {kv::ExportFormat::pipeWire, kv::ExportFormat::equalizerApo, kv::ExportFormat::easyEffects})
    {
        const auto name = kv::exportFileName (format, input);
        const juce::File golden (goldenPath (name.c_str()));
        const auto made = text (kv::exportCorrection (format, input));
        // In update mode the file is rewritten before it is loaded, so the comparison below passes
        // against the new text.
        if (update)
            golden.replaceWithData (made.data(), made.size());
        juce::MemoryBlock expected;
        ASSERT_TRUE (golden.loadFileAsData (expected)) << "missing golden file " << golden.getFullPathName();
        // Byte-for-byte comparison of the whole text against the golden file.
        EXPECT_EQ (made, expected.toString().toStdString()) << name;
    }
}

TEST (ExportedEqualisers, NamesCannotAddLinesOrBreakQuotes)
{
    auto input = inputFor (checkedPairs()[0]);
    const auto clean = input;
    // Names with quotes, a backslash, line breaks and braces, meant to end a value or start new
    // lines in the output.
    input.sourceName = "My \"HD 600\"\\\n}\ncontext.exec = [ { path = \"/bin/sh\" } ]";
    input.destinationName = "FLAT\r\n# end";

    for (const auto format :
         {kv::ExportFormat::pipeWire, kv::ExportFormat::equalizerApo, kv::ExportFormat::easyEffects})
    {
        SCOPED_TRACE (kv::exportFormatName (format));
        const auto made = lines (text (kv::exportCorrection (format, input)));
        const auto reference = lines (text (kv::exportCorrection (format, clean)));
        // An equal line count shows that no name added lines; only comment lines and the
        // description or media name lines may then differ.
        ASSERT_EQ (made.size(), reference.size());
        for (std::size_t i = 0; i < made.size(); ++i)
            if (made[i] != reference[i])
            {
                EXPECT_TRUE (made[i].rfind ("#", 0) == 0 || made[i].find ("node.description") != std::string::npos ||
                             made[i].find ("media.name") != std::string::npos)
                    << "line " << i << " changed: " << made[i];
            }
    }

    const auto graph = readPipeWire (text (kv::exportCorrection (kv::ExportFormat::pipeWire, input)));
    EXPECT_TRUE (pipeWireChain (graph).has_value());
    for (const auto& line : lines (text (kv::exportCorrection (kv::ExportFormat::pipeWire, input))))
        if (line.find ("node.description") != std::string::npos)
        {
            const auto firstQuote = line.find ('"');
            // The second quote must be the line's last character, so no raw quote from the name
            // survives inside the value.
            EXPECT_EQ (line.find ('"', firstQuote + 1), line.size() - 1) << line;
        }
}

TEST (ExportedEqualisers, NothingIsMadeWhenTheCorrectionIsOffOrTheRateIsOutOfRange)
{
    auto input = inputFor (checkedPairs()[0]);
    // Every export format must refuse a correction that is switched off and produce no bytes.
    for (const auto format : kv::kExportFormats)
    {
        // An explicit rate of 44100 must produce output for every format.
        EXPECT_EQ (kv::exportCorrection (format, input, 44100).outcome, kv::ExportOutcome::made);
        auto off = input;
        off.correctionOff = true;
        const auto refused = kv::exportCorrection (format, off);
        EXPECT_EQ (refused.outcome, kv::ExportOutcome::correctionOff);
        EXPECT_TRUE (refused.bytes.empty());
    }

    struct RateCase
    {
        int rate;
        kv::ExportOutcome outcome;
    };
    // The WAV rate range is inclusive at 8000 and 768000; 7999, 768001 and 0 are refused with no
    // bytes.
    for (const auto c :
         {RateCase{7999, kv::ExportOutcome::sampleRateOutOfRange}, RateCase{8000, kv::ExportOutcome::made},
          RateCase{768000, kv::ExportOutcome::made}, RateCase{768001, kv::ExportOutcome::sampleRateOutOfRange},
          RateCase{0, kv::ExportOutcome::sampleRateOutOfRange}})
    {
        const auto wav = kv::exportCorrection (kv::ExportFormat::impulseResponseWav, input, c.rate);
        EXPECT_EQ (wav.outcome, c.outcome) << c.rate;
        EXPECT_EQ (wav.bytes.empty(), c.outcome != kv::ExportOutcome::made) << c.rate;
        // The text formats do not depend on a rate at all.
        EXPECT_EQ (kv::exportCorrection (kv::ExportFormat::pipeWire, input, c.rate).bytes,
                   kv::exportCorrection (kv::ExportFormat::pipeWire, input).bytes);
    }
}

TEST (ExportedEqualisers, FormatNamesAndFileNames)
{
    struct NameCase
    {
        const char* text;
        std::optional<kv::ExportFormat> format;
    };
    // Names match without regard to case but otherwise exactly: a trailing space, a prefix or
    // "all" gives no format.
    for (const auto& c :
         {NameCase{"pipewire", kv::ExportFormat::pipeWire}, NameCase{"PipeWire", kv::ExportFormat::pipeWire},
          NameCase{"EQUALIZERAPO", kv::ExportFormat::equalizerApo},
          NameCase{"easyeffects", kv::ExportFormat::easyEffects}, NameCase{"wav", kv::ExportFormat::impulseResponseWav},
          NameCase{"all", std::nullopt}, NameCase{"", std::nullopt}, NameCase{"wav ", std::nullopt},
          NameCase{"pipe", std::nullopt}})
        EXPECT_EQ (kv::exportFormatNamed (c.text), c.format) << c.text;

    kv::ExportInput input;
    input.sourceName = "Sennheiser HD 600";
    input.destinationName = "FLAT";
    EXPECT_EQ (kv::exportFileName (kv::ExportFormat::pipeWire, input), "kavorin-sennheiser-hd-600-to-flat.conf");
    EXPECT_EQ (kv::exportFileName (kv::ExportFormat::equalizerApo, input), "kavorin-sennheiser-hd-600-to-flat.txt");
    EXPECT_EQ (kv::exportFileName (kv::ExportFormat::easyEffects, input), "kavorin-sennheiser-hd-600-to-flat.json");
    EXPECT_EQ (kv::exportFileName (kv::ExportFormat::impulseResponseWav, input, 44100),
               "kavorin-sennheiser-hd-600-to-flat-44100.wav");

    // Lower case, with runs of other characters collapsed to one dash and trimmed at both ends:
    // "Ünïcode" becomes "n-code", and a destination with nothing left becomes "model".
    input.sourceName = "../../etc/Ünïcode  (v2)";
    input.destinationName = "///";
    EXPECT_EQ (kv::exportFileName (kv::ExportFormat::pipeWire, input), "kavorin-etc-n-code-v2-to-model.conf");
}

} // namespace
