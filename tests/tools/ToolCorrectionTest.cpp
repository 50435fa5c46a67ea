// kavorin correction: the plug-in's own figures for a pair, as a table and as JSON.
#include "ToolProcess.h"

#include "dsp/FilterFrequencies.h"
#include "editor/QualityNote.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace kv = ostrelo::kv;

namespace
{
juce::var parseJson (const ToolRun& run)
{
    juce::var parsed;
    const auto result = juce::JSON::parse (juce::String::fromUTF8 (run.out.c_str()), parsed);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage() << "\n" << run.out;
    return parsed;
}
} // namespace

TEST (ToolCorrection, JsonCarriesThePluginsFiguresForEachWayOfNamingAPair)
{
    const int hd600 = sourceIndexOf ("Sennheiser HD 600");
    const int mdr7506 = kv::findTargetByName ("Sony MDR-7506") + 1;
    const int airpods = kv::findTargetByName ("Apple AirPods Pro 2") + 1;
    ASSERT_GE (hd600, 0);
    ASSERT_GE (mdr7506, 1);
    ASSERT_GE (airpods, 1);

    struct Case
    {
        std::vector<std::string> args;
        int source, destination;
        double rate;
        const char* note;
    };
    const Case cases[] = {
        {{"Sennheiser HD 600", "flat"}, hd600, 0, 48000.0, "HIGH | A-GRADE SOURCE | CONTROLLED NEUTRAL CORRECTION"},
        {{"hd 600", "mdr-7506"}, hd600, mdr7506, 48000.0, "HIGH | A-GRADE | SAME MEASUREMENT COLLECTION"},
        {{kv::kSourceProfiles[(std::size_t) hd600].id, kv::kTargetProfiles[(std::size_t) mdr7506 - 1].id},
         hd600,
         mdr7506,
         48000.0,
         "HIGH | A-GRADE | SAME MEASUREMENT COLLECTION"},
        {{"sennheiser hd 600", "apple airpods pro 2", "--rate", "48000"},
         hd600,
         airpods,
         48000.0,
         "CONSUMER CHECK | LISTENING REFERENCE | FIT-DEPENDENT TARGET"},
        // Below 32 kHz the prediction is made at 32 kHz, exactly as in the plug-in.
        {{"hd 600", "mdr-7506", "--rate=22050"},
         hd600,
         mdr7506,
         22050.0,
         "HIGH | A-GRADE | SAME MEASUREMENT COLLECTION"},
    };

    for (const auto& c : cases)
    {
        auto args = c.args;
        args.insert (args.begin(), "correction");
        args.push_back ("--json");
        const auto run = runTool (args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (run.err.empty()) << run.err;
        const auto json = parseJson (run);
        const auto expected = KavorinAudioProcessor::calculateCorrection (c.source, c.destination, c.rate);

        EXPECT_EQ ((int) json["source"]["index"], c.source);
        EXPECT_EQ (json["source"]["name"].toString(), "Sennheiser HD 600");
        EXPECT_EQ ((int) json["destination"]["index"], c.destination);
        EXPECT_EQ (json["destination"]["id"].isVoid(), c.destination == 0);
        EXPECT_EQ ((double) json["sampleRateHz"], c.rate);

        const auto* bands = json["bands"].getArray();
        ASSERT_NE (bands, nullptr);
        ASSERT_EQ (bands->size(), 14);
        for (int k = 0; k < 14; ++k)
        {
            EXPECT_EQ ((double) (*bands)[k]["frequencyHz"], kv::filterFrequencies[(std::size_t) k]);
            EXPECT_NEAR ((double) (*bands)[k]["gainDb"], expected.bandGainsDb[(std::size_t) k], 0.0051);
        }

        EXPECT_NEAR ((double) json["peakDb"], expected.peakDb, 0.0051);
        EXPECT_NEAR ((double) json["dipDb"], expected.dipDb, 0.0051);
        EXPECT_NEAR ((double) json["safetyAttenuationDb"], expected.safetyAttenuationDb, 0.001);
        EXPECT_EQ ((bool) json["isFlat"], expected.isFlat);
        EXPECT_EQ ((bool) json["isListeningReference"], expected.isListeningReference);
        EXPECT_EQ ((bool) json["isConsumerCheck"], expected.isConsumerCheck);
        EXPECT_EQ (json["qualityNote"].toString(), c.note);
    }
}

TEST (ToolCorrection, TableShowsGainsFiguresAndNote)
{
    const auto run = runTool ({"correction", "hd 600", "mdr-7506"});
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto p = KavorinAudioProcessor::calculateCorrection (sourceIndexOf ("Sennheiser HD 600"),
                                                               kv::findTargetByName ("Sony MDR-7506") + 1, 48000.0);
    const auto line = [] (const char* pattern, double a, double b = 0.0)
    {
        char text[128];
        std::snprintf (text, sizeof (text), pattern, a, b);
        return std::string (text);
    };

    const auto lines = run.outLines();
    ASSERT_EQ (lines.size(), 24u) << run.out;
    EXPECT_EQ (lines[0], "source       Sennheiser HD 600  (sennheiser-hd-600-over-ear-7068c21c)");
    EXPECT_EQ (lines[1], "destination  Sony MDR-7506  (sony-mdr-7506-over-ear-13120e7e)");
    EXPECT_EQ (lines[2], "sample rate  48000 Hz");
    EXPECT_EQ (lines[4], "  band (Hz)   gain (dB)");
    for (std::size_t k = 0; k < 14; ++k)
        EXPECT_EQ (lines[5 + k], line ("%11g%12.2f", kv::filterFrequencies[k], p.bandGainsDb[k]));
    EXPECT_EQ (lines[20], line ("peak                 %+.2f dB", p.peakDb));
    EXPECT_EQ (lines[21], line ("dip                  %+.2f dB", p.dipDb));
    EXPECT_EQ (lines[22], "safety attenuation   -6.0 dB");
    EXPECT_EQ (lines[23], "quality note         HIGH | A-GRADE | SAME MEASUREMENT COLLECTION");
}

TEST (ToolCorrection, FlatHasNoIdAndTheWindowsNote)
{
    kv::CorrectionPreview flat;
    flat.isFlat = true;
    flat.isConsumerCheck = true;
    EXPECT_STREQ (qualityNoteFor (flat), "HIGH | A-GRADE SOURCE | CONTROLLED NEUTRAL CORRECTION");

    const auto run = runTool ({"correction", "hd 600", "FLAT"});
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (run.outLines()[1], "destination  FLAT");
}
