// A measurement file in place of a model name: kavorin prepare, and
// --source-file / --destination-file in correction, plot and export (render:
// see ToolRenderTest.cpp).
#include "ToolProcess.h"
#include "support/MeasurementFixture.h"

#include "catalogue/HeadphoneCatalogue.h"
#include "catalogue/ImportedProfile.h"
#include "dsp/CorrectionCalculator.h"
#include "editor/QualityNote.h"
#include "export/CorrectionExport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kv = ostrelo::kv;

namespace
{
// Parses standard output as JSON, recording a failure with the raw text; the empty var is still
// returned for the later checks.
juce::var parseJson (const ToolRun& run)
{
    juce::var parsed;
    const auto result = juce::JSON::parse (juce::String::fromUTF8 (run.out.c_str()), parsed);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage() << "\n" << run.out;
    return parsed;
}

// Writes two files when constructed: the fixture measurement, under a name with a space, and a
// file of only three points. scratch is declared first, so it is built before the initialisers of
// measurement and tooShort call write.
struct FixtureFiles
{
    ScratchFolder scratch;
    std::string measurement = write ("My Headphones.csv", measurementfixture::text());
    std::string tooShort = write ("short.txt", "20,0\n1000,0\n20000,0\n");

    // Writes text to name inside the scratch folder, records a failure if that fails, and returns
    // the full path.
    std::string write (const char* name, const std::string& text)
    {
        EXPECT_TRUE (scratch.file (name).replaceWithText (text));
        return scratch.path (name);
    }
};

std::string measurementsDir()
{
    const char* dir = std::getenv ("KAVORIN_MEASUREMENTS_DIR");
    return dir != nullptr ? dir : KAVORIN_MEASUREMENTS_DIR;
}
} // namespace

TEST (ToolImport, PrepareShowsWhatTheFileGivesForEachForm)
{
    FixtureFiles files;
    // For each form the tool's JSON must equal importMeasurement on the same text and form. The
    // name given there is not compared; the JSON name comes from the file name.
    for (const auto* form : {"over-ear", "in-ear", "earbud"})
    {
        const auto run = runTool ({"prepare", files.measurement, "--form", form, "--json"});
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto json = parseJson (run);
        const auto expected = kv::importMeasurement (measurementfixture::text(), *kv::formFromWord (form), "x");
        ASSERT_NE (expected.profile, nullptr) << expected.error;
        const auto& profile = expected.profile->profile();

        EXPECT_EQ (json["name"].toString(), "My Headphones");
        EXPECT_EQ (json["form"].toString(), form);
        ASSERT_EQ (json["bands"].size(), kv::kNumBands);
        ASSERT_EQ (json["curve"].size(), kv::kNumResponsePoints);
        for (int k = 0; k < kv::kNumBands; ++k)
            EXPECT_EQ ((double) json["bands"][k]["levelDb"], profile.bandLevelsDb[(std::size_t) k]) << form << k;
        for (int i = 0; i < kv::kNumResponsePoints; ++i)
        {
            EXPECT_EQ ((double) json["curve"][i]["frequencyHz"], kv::kResponseFrequenciesHz[(std::size_t) i]);
            EXPECT_EQ ((double) json["curve"][i]["levelDb"], profile.responseDb[(std::size_t) i]) << form << i;
        }
    }

    // The table prints the same numbers.
    const auto table = runTool ({"prepare", files.measurement});
    ASSERT_EQ (table.exitCode, 0) << table.err;
    EXPECT_NE (table.out.find ("form         over-ear"), std::string::npos) << table.out;
    EXPECT_NE (table.out.find ("  curve (Hz)  level (dB)"), std::string::npos);
    // 3 + 2 + 14 + 2 + 121 = 142 lines in all, written as a sum of the table's sections.
    EXPECT_EQ (table.outLines().size(), 3u + 2u + 14u + 2u + 121u);
}

TEST (ToolImport, APublishedFileGivesItsCatalogueModelExactly)
{
    const auto raw = measurementsDir() + "/raw/sony-mdr-7506-over-ear-13120e7e.csv";
    if (!juce::File (raw).existsAsFile())
        GTEST_SKIP() << "no measurement data at " << measurementsDir();

    const auto run = runTool ({"prepare", raw, "--json"});
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto json = parseJson (run);
    // findTargetById gives a target index used directly, with no +1. The prepared bands and curve
    // must equal that record exactly.
    const auto& record = kv::kTargetProfiles[(std::size_t) kv::findTargetById ("sony-mdr-7506-over-ear-13120e7e")];
    for (int k = 0; k < kv::kNumBands; ++k)
        EXPECT_EQ ((double) json["bands"][k]["levelDb"], record.bandLevelsDb[(std::size_t) k]);
    for (int i = 0; i < kv::kNumResponsePoints; ++i)
        EXPECT_EQ ((double) json["curve"][i]["levelDb"], record.responseDb[(std::size_t) i]);

    // And the pair with the file corrects exactly as the pair with the model.
    const auto byName = runTool ({"correction", "hd 600", "mdr-7506", "--json"});
    // Replacing the destination name with its published file must give identical band text, peak
    // and attenuation.
    const auto byFile = runTool ({"correction", "hd 600", "--destination-file", raw, "--json"});
    ASSERT_EQ (byFile.exitCode, 0) << byFile.err;
    const auto a = parseJson (byName), b = parseJson (byFile);
    EXPECT_EQ (juce::JSON::toString (a["bands"]), juce::JSON::toString (b["bands"]));
    EXPECT_EQ ((double) a["peakDb"], (double) b["peakDb"]);
    EXPECT_EQ ((double) a["safetyAttenuationDb"], (double) b["safetyAttenuationDb"]);
}

TEST (ToolImport, CorrectionTakesAFileForEitherSide)
{
    FixtureFiles files;
    // Imports the fixture text under a form number. The cases tie 0 to over-ear and 1 to in-ear,
    // by the forms they expect in the JSON.
    const auto imported = [] (std::uint8_t form)
    { return kv::importMeasurement (measurementfixture::text(), form, "My Headphones").profile; };
    const auto hd600 = sourceIndexOf ("Sennheiser HD 600");
    const auto mdr7506 = kv::findTargetByName ("Sony MDR-7506") + 1;

    struct Case
    {
        std::vector<std::string> args;
        bool sourceFromFile, destinationFromFile;
        std::uint8_t form;
        int source, destination;
        const char* note;
    };
    // -1 marks the side taken from a file, and destination 0 is FLAT. The note depends on the
    // other side: FLAT gives the neutral note, a model or file gives "USER DATA", and an in-ear
    // file as destination gives "FIT-DEPENDENT TARGET".
    const Case cases[] = {
        {{"--source-file", files.measurement, "flat"},
         true,
         false,
         0,
         -1,
         0,
         "IMPORTED MEASUREMENT | MY HEADPHONES | CONTROLLED NEUTRAL CORRECTION"},
        {{"--source-file", files.measurement, "mdr-7506"},
         true,
         false,
         0,
         -1,
         mdr7506,
         "IMPORTED MEASUREMENT | MY HEADPHONES | USER DATA"},
        {{"hd 600", "--destination-file", files.measurement, "--destination-form", "in-ear"},
         false,
         true,
         1,
         hd600,
         -1,
         "IMPORTED MEASUREMENT | MY HEADPHONES | FIT-DEPENDENT TARGET"},
        {{"--destination-file=" + files.measurement, "--source-file", files.measurement},
         true,
         true,
         0,
         -1,
         -1,
         "IMPORTED MEASUREMENT | MY HEADPHONES | USER DATA"},
    };

    for (const auto& c : cases)
    {
        auto args = c.args;
        args.insert (args.begin(), "correction");
        args.push_back ("--json");
        const auto run = runTool (args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto json = parseJson (run);

        const auto sourceImport = imported (0), destinationImport = imported (c.form);
        const auto& source = c.sourceFromFile ? sourceImport->profile() : kv::sourceProfile (c.source);
        const auto* destination =
            c.destinationFromFile ? &destinationImport->profile() : kv::targetProfile (c.destination);
        // The expectation is computed in process from the same profiles at 48000 Hz, the rate used
        // when --rate is absent.
        const auto expected = kv::computeCorrection (source, destination, 48000.0);

        for (int k = 0; k < kv::kNumBands; ++k)
            EXPECT_NEAR ((double) json["bands"][k]["gainDb"], expected.bandGainsDb[(std::size_t) k], 0.005);
        EXPECT_EQ (json["qualityNote"].toString(), c.note);

        // Only one side's file fields are checked, the source when both come from files. An
        // imported side has no index or id but carries imported, name, form and the path as given.
        const auto& side = json[c.sourceFromFile ? "source" : "destination"];
        EXPECT_TRUE ((bool) side["imported"]);
        EXPECT_TRUE (side["index"].isVoid());
        EXPECT_TRUE (side["id"].isVoid());
        EXPECT_EQ (side["name"].toString(), "My Headphones");
        EXPECT_EQ (side["form"].toString(), c.sourceFromFile ? "over-ear" : "in-ear");
        EXPECT_EQ (side["file"].toString().toStdString(), files.measurement);
    }

    // The table names the file.
    const auto table = runTool ({"correction", "--source-file", files.measurement, "flat"});
    ASSERT_EQ (table.exitCode, 0) << table.err;
    EXPECT_EQ (table.outLines()[0],
               "source       My Headphones  (imported from " + files.measurement + ", against the over-ear reference)");
}

TEST (ToolImport, PlotDrawsAFile)
{
    FixtureFiles files;
    const auto png = files.scratch.path ("graph.png");
    const auto run = runTool ({"plot", "--source-file", files.measurement, "flat", png});
    ASSERT_EQ (run.exitCode, 0) << run.err;
    // The exact line pins the default pixel size and the pair's names, with FLAT in capitals.
    EXPECT_EQ (run.out, "wrote " + png + ": 532 x 210 px, My Headphones -> FLAT\n");
    // More than 1000 bytes shows a real image was written, not an empty file.
    EXPECT_GT (juce::File (png).getSize(), 1000);
}

TEST (ToolImport, BadFilesAndBadOptionsAreRefusedWithOneLine)
{
    FixtureFiles files;
    const auto folder = files.scratch.folder.getFullPathName().toStdString();
    const auto missing = files.scratch.path ("missing.csv");
    const auto png = files.scratch.path ("out.png");

    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        std::string says;
    };
    // Faults reading or using a file exit 1, for instance 3 points against the 64 required. Faults
    // in options exit 2. The last case shows the output extension is checked before the missing
    // file is read.
    const Case cases[] = {
        {{"prepare", missing}, 1, "kavorin: cannot read " + missing + ": no such file"},
        {{"prepare", folder}, 1, "kavorin: cannot read " + folder + ": it is a folder"},
        {{"correction", "--source-file", files.tooShort, "flat"},
         1,
         "kavorin: cannot use " + files.tooShort +
             " as the source: the file holds 3 points of measurement; at least 64 are needed"},
        {{"plot", "hd 600", "--destination-file", files.tooShort, png},
         1,
         "kavorin: cannot use " + files.tooShort + " as the destination: the file holds 3 points"},
        {{"prepare", files.measurement, "--form", "open-back"},
         2,
         "kavorin: --form must be over-ear, in-ear or earbud, not \"open-back\""},
        {{"correction", "hd 600", "flat", "--source-form", "in-ear"},
         2,
         "kavorin: --source-form describes a --source-file; give the file too"},
        {{"correction", "hd 600", "flat", "--source-file", files.measurement}, 2, "kavorin: too many arguments"},
        {{"correction", "--source-file", files.measurement}, 2, "kavorin: missing arguments"},
        // The command's own usage errors come before any file is read.
        {{"plot", "--source-file", missing, "flat", "graph.jpg"}, 2, "kavorin: the output must be a .png file"},
    };
    for (const auto& c : cases)
    {
        const auto run = runTool (c.args);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.says << "\n" << run.err;
        ASSERT_EQ (run.errLines().size(), 1u) << run.err;
        EXPECT_EQ (run.errLines()[0].rfind (c.says, 0), 0u) << run.err;
        EXPECT_TRUE (run.out.empty()) << run.out;
    }
    // No refused case may create out.png.
    EXPECT_FALSE (juce::File (png).exists());
}

// The correction of a file exported for an equaliser outside a DAW: the same
// bytes the export core makes of the imported model's correction.
TEST (ToolImport, ExportTakesAFileForEitherSide)
{
    FixtureFiles files;
    // Form 1 is in-ear, matching the "--source-form in-ear" and "--destination-form in-ear" the
    // cases pass.
    const auto imported = kv::importMeasurement (measurementfixture::text(), 1, "My Headphones").profile;
    ASSERT_NE (imported, nullptr);
    const auto mdr7506 = kv::findTargetByName ("Sony MDR-7506");
    ASSERT_GE (mdr7506, 0);

    struct Case
    {
        std::vector<std::string> args;
        const kv::HeadphoneProfile* source;
        const kv::HeadphoneProfile* destination;
        std::string sourceName, destinationName;
    };
    // With the file as destination, the named model is the source. Its profile is found by looking
    // up the target's id among sources, so the test expects the same id on both sides of the
    // catalogue.
    const Case cases[] = {
        {{"--source-file", files.measurement, "--source-form", "in-ear", "flat"},
         &imported->profile(),
         nullptr,
         "My Headphones",
         "FLAT"},
        {{"mdr-7506", "--destination-file", files.measurement, "--destination-form", "in-ear"},
         &kv::sourceProfile (kv::findSourceById (kv::kTargetProfiles[(std::size_t) mdr7506].id)),
         &imported->profile(),
         "Sony MDR-7506",
         "My Headphones"},
    };
    for (const auto& c : cases)
    {
        auto args = std::vector<std::string>{"export"};
        args.insert (args.end(), c.args.begin(), c.args.end());
        const auto out = files.scratch.path ("out.txt");
        args.insert (args.end(), {"--format", "equalizerapo", out});
        const auto run = runTool (args);
        ASSERT_EQ (run.exitCode, 0) << run.err;

        // The expected bytes come from the export core for the same profiles and names at 48000
        // Hz.
        const auto input = kv::exportInputFor (kv::computeCorrection (*c.source, c.destination, 48000.0), c.sourceName,
                                               c.destinationName);
        const auto expected = kv::exportCorrection (kv::ExportFormat::equalizerApo, input, 48000).bytes;
        juce::MemoryBlock written;
        ASSERT_TRUE (files.scratch.file ("out.txt").loadFileAsData (written));
        // Compared as strings, so a mismatch prints the two configurations as readable text.
        EXPECT_EQ (std::string ((const char*) written.getData(), written.getSize()),
                   std::string (expected.begin(), expected.end()))
            << c.sourceName << " to " << c.destinationName;
    }

    // A refused file writes nothing.
    const auto run = runTool ({"export", "--source-file", files.tooShort, "flat", "--format", "equalizerapo",
                               files.scratch.path ("refused.txt")});
    // Any non-zero exit is accepted here; what matters is that refused.txt is never created.
    EXPECT_NE (run.exitCode, 0);
    EXPECT_FALSE (files.scratch.file ("refused.txt").exists());
}
