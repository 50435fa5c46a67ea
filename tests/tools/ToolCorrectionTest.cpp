// kavorin correction: the plug-in's own figures for a pair, as a table and as JSON.
#include "ToolProcess.h"

#include "dsp/FilterFrequencies.h"
#include "editor/QualityNote.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace kv = ostrelo::kv;

namespace
{
// Parses the tool's standard output as JSON. A parse failure is recorded with the raw output, but
// the empty var is still returned, so each later field check then fails on its own.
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
    // Source numbers are catalogue indices as they stand. Destination numbers are the target index
    // plus one, because 0 is FLAT. A failed findTargetByName (-1) would therefore give 0, which
    // the ASSERT_GE (…, 1) lines catch.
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
    // The cases name the pair four ways: full name, short words, catalogue ids, and lower-case
    // words with an explicit rate. The last case asks for a rate below 32 kHz.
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
        // "correction" is put first and "--json" last, so each case lists only the pair and its
        // own options.
        auto args = c.args;
        args.insert (args.begin(), "correction");
        args.push_back ("--json");
        const auto run = runTool (args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (run.err.empty()) << run.err;
        const auto json = parseJson (run);
        // The expected figures come from the processor's static calculation at the requested rate.
        // The tool is thus held to the plug-in's numbers rather than to fixed values.
        const auto expected = KavorinAudioProcessor::calculateCorrection (c.source, c.destination, c.rate);

        EXPECT_EQ ((int) json["source"]["index"], c.source);
        EXPECT_EQ (json["source"]["name"].toString(), "Sennheiser HD 600");
        EXPECT_EQ ((int) json["destination"]["index"], c.destination);
        // Only FLAT, destination 0, is expected to have no id; every catalogue destination carries
        // one.
        EXPECT_EQ (json["destination"]["id"].isVoid(), c.destination == 0);
        // The rate the response was really predicted at, and the one asked for.
        EXPECT_EQ ((double) json["sampleRateHz"], std::max (c.rate, 32000.0));
        EXPECT_EQ ((double) json["requestedSampleRateHz"], c.rate);

        const auto* bands = json["bands"].getArray();
        ASSERT_NE (bands, nullptr);
        ASSERT_EQ (bands->size(), 14);
        for (int k = 0; k < 14; ++k)
        {
            EXPECT_EQ ((double) (*bands)[k]["frequencyHz"], kv::filterFrequencies[(std::size_t) k]);
            // The tolerance is just over half of 0.01 dB, so gains written rounded to hundredths
            // still pass.
            EXPECT_NEAR ((double) (*bands)[k]["gainDb"], expected.bandGainsDb[(std::size_t) k], 0.0051);
        }

        EXPECT_NEAR ((double) json["peakDb"], expected.peakDb, 0.0051);
        EXPECT_NEAR ((double) json["dipDb"], expected.dipDb, 0.0051);
        // As the help says: the attenuation itself, a positive number of dB.
        EXPECT_GT ((double) json["safetyAttenuationDb"], 0.0);
        EXPECT_NEAR ((double) json["safetyAttenuationDb"], expected.safetyAttenuationDb, 0.001);
        EXPECT_EQ ((bool) json["isFlat"], expected.isFlat);
        EXPECT_EQ ((bool) json["isListeningReference"], expected.isListeningReference);
        EXPECT_EQ ((bool) json["isConsumerCheck"], expected.isConsumerCheck);
        EXPECT_EQ (json["qualityNote"].toString(), c.note);
        // Every model of these pairs has a measurement; FLAT counts as one.
        EXPECT_TRUE ((bool) json["source"]["measured"]);
        EXPECT_TRUE ((bool) json["destination"]["measured"]);
        // The flags must be real JSON booleans; a number or string that merely converts to true
        // fails here.
        EXPECT_TRUE (json["source"]["measured"].isBool() && json["destination"]["measured"].isBool());
    }
}

// Models without a measurement: no correction, said in the note and in each side's flag.
TEST (ToolCorrection, UnmeasuredModelsGiveNoCorrectionAndSaySo)
{
    // Takes the first unmeasured source and the first unmeasured destination whose formFactor is
    // not 0. The destination index gets +1 to follow the destination numbering, where 0 is FLAT.
    int unmeasuredSource = -1, unmeasuredTarget = -1;
    for (int i = 0; i < kv::kNumSourceProfiles && unmeasuredSource < 0; ++i)
        if (!kv::kSourceProfiles[(std::size_t) i].measured)
            unmeasuredSource = i;
    for (int i = 0; i < kv::kNumTargetProfiles && unmeasuredTarget < 0; ++i)
        if (!kv::kTargetProfiles[(std::size_t) i].measured && kv::kTargetProfiles[(std::size_t) i].formFactor != 0)
            unmeasuredTarget = i + 1;
    // The test is skipped rather than failed when the catalogue offers no such pair of models.
    if (unmeasuredSource < 0 || unmeasuredTarget < 0)
        GTEST_SKIP() << "the catalogue has no unmeasured source or in-ear model";
    const std::string sourceId = kv::kSourceProfiles[(std::size_t) unmeasuredSource].id;
    const std::string targetId = kv::kTargetProfiles[(std::size_t) unmeasuredTarget - 1].id;
    // The note spells model names in upper case, so the expected text is built from the catalogue
    // names the same way.
    const auto upper = [] (const char* name) { return juce::String::fromUTF8 (name).toUpperCase().toStdString(); };
    const auto sourceName = upper (kv::kSourceProfiles[(std::size_t) unmeasuredSource].name);
    const auto targetName = upper (kv::kTargetProfiles[(std::size_t) unmeasuredTarget - 1].name);

    struct Case
    {
        std::string source, destination;
        bool sourceMeasured, destinationMeasured;
        std::string note;
    };
    // With one side unmeasured the note names that model. With both unmeasured, the names are
    // joined by " + " with the source first.
    const Case cases[] = {
        {sourceId, "flat", false, true, "NO MEASUREMENT | " + sourceName + " | CORRECTION OFF"},
        {"sennheiser hd 600", targetId, true, false, "NO MEASUREMENT | " + targetName + " | CORRECTION OFF"},
        {sourceId, targetId, false, false, "NO MEASUREMENT | " + sourceName + " + " + targetName + " | CORRECTION OFF"},
    };
    for (const auto& c : cases)
    {
        const auto run = runTool ({"correction", c.source, c.destination, "--json"});
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto json = parseJson (run);
        EXPECT_EQ ((bool) json["source"]["measured"], c.sourceMeasured) << c.source;
        EXPECT_EQ ((bool) json["destination"]["measured"], c.destinationMeasured) << c.destination;
        // With no measurement every band gain must be exactly 0, with no rounding tolerance. Peak
        // and dip must be 0 as well, and the safety attenuation exactly 1.0 dB.
        for (int k = 0; k < 14; ++k)
            EXPECT_EQ ((double) (*json["bands"].getArray())[k]["gainDb"], 0.0) << c.source << " -> " << c.destination;
        EXPECT_EQ ((double) json["peakDb"], 0.0);
        EXPECT_EQ ((double) json["dipDb"], 0.0);
        EXPECT_EQ ((double) json["safetyAttenuationDb"], 1.0);
        EXPECT_EQ (json["qualityNote"].toString().toStdString(), c.note);
    }

    // The table says it on the model's own line too.
    const auto table = runTool ({"correction", sourceId, "flat"});
    ASSERT_EQ (table.exitCode, 0) << table.err;
    // The first table line is the source line, and the flag is expected somewhere on it.
    EXPECT_NE (table.outLines()[0].find ("[no measurement]"), std::string::npos) << table.outLines()[0];
    // The note is the table's last line; its label is padded so the value starts in the same
    // column as the other figures.
    EXPECT_EQ (table.outLines().back(), "quality note         NO MEASUREMENT | " + sourceName + " | CORRECTION OFF");
}

TEST (ToolCorrection, TableShowsGainsFiguresAndNote)
{
    const auto run = runTool ({"correction", "hd 600", "mdr-7506"});
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto p = KavorinAudioProcessor::calculateCorrection (sourceIndexOf ("Sennheiser HD 600"),
                                                               kv::findTargetByName ("Sony MDR-7506") + 1, 48000.0);
    // Formats up to two doubles with a printf pattern into a 128-byte buffer. Patterns with one
    // conversion simply ignore the second value.
    const auto line = [] (const char* pattern, double a, double b = 0.0)
    {
        char text[128];
        std::snprintf (text, sizeof (text), pattern, a, b);
        return std::string (text);
    };

    const auto lines = run.outLines();
    // 24 lines in all. Indices 0 to 2 are source, destination and rate, and 4 is the band header.
    // Indices 5 to 18 are the 14 band rows, and 20 to 23 are peak, dip, attenuation and note.
    // Indices 3 and 19 are not checked.
    ASSERT_EQ (lines.size(), 24u) << run.out;
    EXPECT_EQ (lines[0], "source       Sennheiser HD 600  (sennheiser-hd-600-over-ear-7068c21c)");
    EXPECT_EQ (lines[1], "destination  Sony MDR-7506  (sony-mdr-7506-over-ear-13120e7e)");
    EXPECT_EQ (lines[2], "sample rate  48000 Hz");
    EXPECT_EQ (lines[4], "  band (Hz)   gain (dB)");
    for (std::size_t k = 0; k < 14; ++k)
        EXPECT_EQ (lines[5 + k], line ("%11g%12.2f", kv::filterFrequencies[k], p.bandGainsDb[k]));
    EXPECT_EQ (lines[20], line ("peak                 %+.2f dB", p.peakDb));
    EXPECT_EQ (lines[21], line ("dip                  %+.2f dB", p.dipDb));
    // For this pair the attenuation is a fixed -6.0 dB with one decimal, unlike the two-decimal
    // peak and dip.
    EXPECT_EQ (lines[22], "safety attenuation   -6.0 dB");
    EXPECT_EQ (lines[23], "quality note         HIGH | A-GRADE | SAME MEASUREMENT COLLECTION");
}

TEST (ToolCorrection, FlatHasNoIdAndTheWindowsNote)
{
    // A preview with both isFlat and isConsumerCheck set must still give the controlled neutral
    // note, so the flat case decides the note before the consumer check.
    kv::CorrectionPreview flat;
    flat.isFlat = true;
    flat.isConsumerCheck = true;
    EXPECT_EQ (qualityNoteFor (flat, "Sennheiser HD 600", "FLAT"),
               "HIGH | A-GRADE SOURCE | CONTROLLED NEUTRAL CORRECTION");

    const auto run = runTool ({"correction", "hd 600", "FLAT"});
    ASSERT_EQ (run.exitCode, 0) << run.err;
    // The upper-case "FLAT" is accepted, and the destination line shows the bare name with no id
    // in parentheses.
    EXPECT_EQ (run.outLines()[1], "destination  FLAT");
}

TEST (ToolCorrection, NamesModelsByHostParameterNumberAndByWordsRunTogether)
{
    struct Case
    {
        std::vector<std::string> args;
        int source, destination;
    };
    // "#25" picks destination number 25, which is target profile 24. "#0" gives the first source
    // and FLAT, and "#329" is the last source number the refusal message allows. The other words
    // show that names run together or hyphenated still match.
    const Case cases[] = {
        {{"hd600", "#25"}, sourceIndexOf ("Sennheiser HD 600"), 25},
        {{"#0", "#0"}, 0, 0},
        {{"#329", "mdr7506"}, 329, kv::findTargetByName ("Sony MDR-7506") + 1},
        {{"HD-600", "sony wh1000xm4"},
         sourceIndexOf ("Sennheiser HD 600"),
         kv::findTargetByName ("Sony WH-1000XM4") + 1},
    };

    for (const auto& c : cases)
    {
        auto args = c.args;
        args.insert (args.begin(), "correction");
        args.push_back ("--json");
        const auto run = runTool (args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto json = parseJson (run);
        EXPECT_EQ ((int) json["source"]["index"], c.source) << c.args[0];
        EXPECT_EQ ((int) json["destination"]["index"], c.destination) << c.args[1];
        // Destination names are checked through the same minus-one mapping, with 0 mapped to
        // "FLAT".
        EXPECT_EQ (json["destination"]["name"].toString(),
                   c.destination == 0 ? "FLAT" : kv::kTargetProfiles[(std::size_t) c.destination - 1].name);
    }
}

TEST (ToolCorrection, TablePrintsTheRateTheResponseWasPredictedAt)
{
    struct Case
    {
        const char* rate;
        const char* line;
    };
    // 31999 is the boundary: any rate below 32000 prints as 32000 with the asked rate in
    // parentheses, while 32000 and above print alone.
    const Case cases[] = {
        {"8000", "sample rate  32000 Hz (8000 Hz asked; the response is never predicted below 32000 Hz)"},
        {"31999", "sample rate  32000 Hz (31999 Hz asked; the response is never predicted below 32000 Hz)"},
        {"32000", "sample rate  32000 Hz"},
        {"44100", "sample rate  44100 Hz"},
    };

    for (const auto& c : cases)
    {
        const auto run = runTool ({"correction", "hd 600", "mdr-7506", "--rate", c.rate});
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto lines = run.outLines();
        ASSERT_GT (lines.size(), 20u);
        EXPECT_EQ (lines[2], c.line);

        // The figures are those of the rate printed.
        const auto p = KavorinAudioProcessor::calculateCorrection (
            sourceIndexOf ("Sennheiser HD 600"), kv::findTargetByName ("Sony MDR-7506") + 1, std::atof (c.rate));
        char peak[64];
        std::snprintf (peak, sizeof (peak), "peak                 %+.2f dB", p.peakDb);
        EXPECT_EQ (lines[20], peak) << c.rate;
    }
}

TEST (ToolCorrection, ResponseListsThePredictedCurveAndTheLevelAtTheOutput)
{
    const int hd600 = sourceIndexOf ("Sennheiser HD 600");
    const int mdr7506 = kv::findTargetByName ("Sony MDR-7506") + 1;
    // The check runs at two rates because the predicted curve and attenuation depend on the rate.
    for (const double rate : {44100.0, 48000.0})
    {
        const auto predicted = KavorinAudioProcessor::calculateCorrection (hd600, mdr7506, rate);
        // juce::String (rate, 0) writes the rate with no decimals, e.g. "44100", as the tool's
        // --rate expects.
        const auto rateText = juce::String (rate, 0).toStdString();

        const auto json = runTool ({"correction", "hd 600", "mdr-7506", "--json", "--response", "--rate", rateText});
        ASSERT_EQ (json.exitCode, 0) << json.err;
        const auto response = parseJson (json)["response"];
        ASSERT_TRUE (response.isArray());
        // The JSON response holds one point per preview frequency.
        ASSERT_EQ (response.size(), kv::kNumPreviewPoints);

        const auto table = runTool ({"correction", "hd 600", "mdr-7506", "--response", "--rate", rateText});
        ASSERT_EQ (table.exitCode, 0) << table.err;
        const auto lines = table.outLines();
        ASSERT_GE (lines.size(), (std::size_t) kv::kNumPreviewPoints);
        // The response rows are the last kNumPreviewPoints lines of the table, so they are found
        // by counting back from the end rather than at a fixed line.
        const auto firstRow = lines.size() - (std::size_t) kv::kNumPreviewPoints;

        for (int i = 0; i < kv::kNumPreviewPoints; ++i)
        {
            const auto point = response[i];
            const double f = kv::kPreviewFrequenciesHz[(std::size_t) i];
            const double curve = predicted.correctionDb[(std::size_t) i];
            // Output level is the correction lowered by the safety attenuation: a +2.0 dB point
            // with 6.0 dB attenuation gives -4.0 dB.
            const double output = curve - (double) predicted.safetyAttenuationDb;
            EXPECT_NEAR ((double) point["frequencyHz"], f, 0.005);
            EXPECT_NEAR ((double) point["correctionDb"], curve, 0.00005);
            EXPECT_NEAR ((double) point["outputDb"], output, 0.00005);

            double rowF = 0.0, rowCurve = 0.0, rowOutput = 0.0;
            // Each row must scan as three numbers, in the order frequency, correction, output.
            ASSERT_EQ (
                std::sscanf (lines[firstRow + (std::size_t) i].c_str(), "%lf %lf %lf", &rowF, &rowCurve, &rowOutput), 3)
                << lines[firstRow + (std::size_t) i];
            EXPECT_NEAR (rowF, f, 0.005);
            EXPECT_NEAR (rowCurve, curve, 0.00005);
            EXPECT_NEAR (rowOutput, output, 0.00005);
        }
    }

    // Without the option the JSON stays as it was.
    const auto plain = runTool ({"correction", "hd 600", "mdr-7506", "--json"});
    // Without --response the root object must have no "response" key at all, not an empty one.
    EXPECT_FALSE (parseJson (plain).getDynamicObject()->hasProperty ("response"));
}
