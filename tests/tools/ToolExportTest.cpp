// kavorin export: the files the tool writes are the export formats for the
// named pair (or a pair with a measurement file for either side: see also
// ToolImportTest.cpp), written only when everything about the request is right.
#include "ToolProcess.h"
#include "support/MeasurementFixture.h"

#include "catalogue/HeadphoneCatalogue.h"
#include "catalogue/ImportedProfile.h"
#include "export/CorrectionExport.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace kv = ostrelo::kv;

namespace
{
// Builds the export input the tool should make for the test's fixed pair at a given rate, from the
// processor's correction and the two display names.
kv::ExportInput hd600ToMdr7506 (double rate = 48000.0)
{
    const int hd600 = sourceIndexOf ("Sennheiser HD 600");
    const int mdr7506 = kv::findTargetByName ("Sony MDR-7506") + 1;
    return kv::exportInputFor (KavorinAudioProcessor::calculateCorrection (hd600, mdr7506, rate), "Sennheiser HD 600",
                               "Sony MDR-7506");
}

// Reads a whole file into a byte vector, so written output can be compared with the export's bytes
// exactly.
std::vector<std::uint8_t> bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    const auto* p = static_cast<const std::uint8_t*> (data.getData());
    return {p, p + data.getSize()};
}

// Counts files and folders directly inside folder; tests use it to show that nothing extra
// appeared.
int entriesIn (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories);
}

// The environment variable, when set, takes the place of the compile-time KAVORIN_MEASUREMENTS_DIR
// path.
std::string measurementsDir()
{
    const char* dir = std::getenv ("KAVORIN_MEASUREMENTS_DIR");
    return dir != nullptr ? dir : KAVORIN_MEASUREMENTS_DIR;
}

/** Runs `kavorin export ARGS --format all --rate RATE FOLDER` and checks that
    the folder then holds exactly the four files the export makes of `input`. */
void expectAllFormatsOf (std::vector<std::string> args, const juce::File& folder, const kv::ExportInput& input,
                         int rate)
{
    args.insert (args.begin(), "export");
    // The folder goes last, after "--format all" and the rate, matching the command form this
    // helper documents.
    args.insert (args.end(),
                 {"--format", "all", "--rate", std::to_string (rate), folder.getFullPathName().toStdString()});
    const auto run = runTool (args);
    ASSERT_EQ (run.exitCode, 0) << run.err;
    // The tool prints one line per file it wrote, four for "all".
    EXPECT_EQ (run.outLines().size(), 4u) << run.out;
    EXPECT_EQ (entriesIn (folder), 4);
    for (const auto format : kv::kExportFormats)
    {
        // Names come from exportFileName and contents from exportCorrection, so each file is
        // checked against the export core for the same input and rate.
        const auto file = folder.getChildFile (kv::exportFileName (format, input, rate));
        EXPECT_EQ (bytesOf (file), kv::exportCorrection (format, input, rate).bytes) << file.getFullPathName();
    }
}
} // namespace

TEST (ToolExport, EachFormatWritesExactlyWhatTheExportMakes)
{
    struct Case
    {
        const char* format;
        kv::ExportFormat expected;
        std::vector<std::string> more;
        int rate;
        const char* said;
    };
    // Format words match regardless of case. "wav" with no --rate is expected to use 48000, and
    // "--rate 44100" changes both the bytes and the printed rate.
    const Case cases[] = {
        {"pipewire", kv::ExportFormat::pipeWire, {}, 48000, "PipeWire filter-chain configuration"},
        {"equalizerapo", kv::ExportFormat::equalizerApo, {}, 48000, "Equalizer APO configuration"},
        {"EasyEffects", kv::ExportFormat::easyEffects, {}, 48000, "EasyEffects output preset"},
        {"wav", kv::ExportFormat::impulseResponseWav, {}, 48000, "impulse response, 48000 Hz, "},
        {"wav", kv::ExportFormat::impulseResponseWav, {"--rate", "44100"}, 44100, "impulse response, 44100 Hz, "},
    };

    ScratchFolder scratch;
    // Every case writes to the same path, so each run overwrites the previous case's file.
    const auto out = scratch.path ("out.file");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.format);
        std::vector<std::string> args{"export", "hd 600", "mdr-7506", "--format", c.format};
        args.insert (args.end(), c.more.begin(), c.more.end());
        args.push_back (out);
        const auto run = runTool (args);
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto expected = kv::exportCorrection (c.expected, hd600ToMdr7506 (c.rate), c.rate);
        EXPECT_EQ (bytesOf (scratch.file ("out.file")), expected.bytes);
        ASSERT_EQ (run.outLines().size(), 1u);
        // The report starts with "wrote PATH: " and the format's description, and names the pair
        // as "SOURCE -> DESTINATION".
        EXPECT_EQ (run.outLines()[0].rfind ("wrote " + out + ": " + c.said, 0), 0u) << run.out;
        EXPECT_NE (run.out.find ("Sennheiser HD 600 -> Sony MDR-7506"), std::string::npos) << run.out;
    }
}

TEST (ToolExport, AllWritesTheFourFormatsIntoAFolderNamedAfterThePair)
{
    ScratchFolder scratch;
    const auto folder = scratch.file ("exports");
    // The second run into the same folder must replace the four files rather than add to them, so
    // the count stays at four both times.
    for (int run = 0; run < 2; ++run) // the second run replaces the files
    {
        const auto result = runTool ({"export", "hd 600", "mdr-7506", "--format", "all", "--rate", "44100",
                                      folder.getFullPathName().toStdString()});
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (result.outLines().size(), 4u) << result.out;
        EXPECT_EQ (entriesIn (folder), 4);
        for (const auto format : kv::kExportFormats)
        {
            const auto input = hd600ToMdr7506 (44100.0);
            const auto file = folder.getChildFile (kv::exportFileName (format, input, 44100));
            EXPECT_EQ (bytesOf (file), kv::exportCorrection (format, input, 44100).bytes) << file.getFullPathName();
        }
    }
    // Pins one concrete name: lower case, hyphenated words, "-to-" between the models, and the
    // rate before ".wav".
    EXPECT_TRUE (folder.getChildFile ("kavorin-sennheiser-hd-600-to-sony-mdr-7506-44100.wav").existsAsFile());
}

TEST (ToolExport, APublishedFileExportsExactlyAsItsCatalogueModel)
{
    // Published files are looked up under raw/ by catalogue id; without them the test is skipped.
    const auto raw = measurementsDir() + "/raw/";
    const auto hd600File = raw + "sennheiser-hd-600-over-ear-7068c21c.csv";
    const auto mdr7506File = raw + "sony-mdr-7506-over-ear-13120e7e.csv";
    if (!juce::File (hd600File).existsAsFile() || !juce::File (mdr7506File).existsAsFile())
        GTEST_SKIP() << "no measurement data at " << measurementsDir();

    // The files prepared on import give the catalogue's own records, so the
    // export carries the catalogue pair's numbers, under the files' names.
    ScratchFolder scratch;
    // The file-based input uses the catalogue pair's correction but the names nameFromFilePath
    // gives the files, so only the names differ from the by-name export.
    const auto byFile = kv::exportInputFor (
        KavorinAudioProcessor::calculateCorrection (sourceIndexOf ("Sennheiser HD 600"),
                                                    kv::findTargetByName ("Sony MDR-7506") + 1, 48000.0),
        kv::nameFromFilePath (hd600File), kv::nameFromFilePath (mdr7506File));
    expectAllFormatsOf ({"--source-file", hd600File, "--destination-file", mdr7506File}, scratch.file ("files"), byFile,
                        48000);

    // The impulse response names nothing: it is the catalogue pair's, byte for byte.
    expectAllFormatsOf ({"hd 600", "mdr-7506"}, scratch.file ("names"), hd600ToMdr7506(), 48000);
    const auto wav = [&] (const char* folder, const kv::ExportInput& input)
    {
        return bytesOf (scratch.file (folder).getChildFile (
            kv::exportFileName (kv::ExportFormat::impulseResponseWav, input, 48000)));
    };
    // Both impulse responses must be byte-identical and longer than 44 bytes.
    EXPECT_EQ (wav ("files", byFile), wav ("names", hd600ToMdr7506()));
    EXPECT_GT (wav ("files", byFile).size(), 44u);
}

TEST (ToolExport, BadRequestsAreRefusedAndWriteNothing)
{
    // Takes the first unmeasured destination of any form, unlike the correction test, which skips
    // form 0.
    int unmeasured = -1;
    for (int i = 0; i < kv::kNumTargetProfiles && unmeasured < 0; ++i)
        if (!kv::kTargetProfiles[(std::size_t) i].measured)
            unmeasured = i;

    ScratchFolder scratch;
    // keep.conf is rewritten before each case and must stay unchanged. locked.conf is made
    // read-only below, and folder.conf is a folder given as an output path. These three must
    // remain the scratch folder's only entries.
    const auto keep = scratch.file ("keep.conf");
    const auto locked = scratch.file ("locked.conf");
    scratch.file ("folder.conf").createDirectory();
    const auto path = [&] (const char* name) { return scratch.path (name); };

    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // Exit 2 is for faults in the request, such as an unknown or missing format, --rate on a
    // non-wav format, or 7999, one below the stated lower bound. Exit 1 is for a destination that
    // cannot be written.
    std::vector<Case> cases{
        {{"hd 600", "flat", "--format", "flac", path ("keep.conf")}, 2, "kavorin: unknown format \"flac\""},
        {{"hd 600", "flat", path ("keep.conf")}, 2, "kavorin: --format is missing"},
        {{"hd 600", "flat", "--format", "pipewire", "--rate", "44100", path ("keep.conf")},
         2,
         "kavorin: --rate applies to the impulse response only"},
        {{"hd 600", "flat", "--format", "wav", "--rate", "7999", path ("keep.conf")},
         2,
         "kavorin: --rate needs a whole number from 8000 to 768000"},
        {{"hd 600", "flat", "--format", "pipewire", path ("no-such-folder") + "/out.conf"},
         1,
         "kavorin: cannot write " + path ("no-such-folder") + "/out.conf: folder"},
        {{"hd 600", "flat", "--format", "pipewire", path ("folder.conf")},
         1,
         "kavorin: cannot write " + path ("folder.conf") + ": it is a folder"},
        {{"hd 600", "flat", "--format", "equalizerapo", path ("locked.conf")},
         1,
         "kavorin: cannot write " + path ("locked.conf") + ": the file is read-only"},
        {{"hd 600", "flat", "--format", "all", path ("keep.conf")},
         1,
         "kavorin: cannot write into " + path ("keep.conf") + ": it is a file, not a folder"},
    };
    // Measurement files are read only once the request is right, and a bad one writes nothing.
    ScratchFolder files;
    // The measurement file lives in a second scratch folder, so it does not count among the first
    // folder's three entries.
    const auto measurement = files.path ("mine.csv");
    ASSERT_TRUE (files.file ("mine.csv").replaceWithText (measurementfixture::text()));
    const auto missing = files.path ("missing.csv");
    // A missing file with a bad format reports the format, exit 2, which shows the request is
    // checked before any file is read.
    cases.insert (cases.end(),
                  {
                      {{"--source-file", missing, "flat", "--format", "pipewire", path ("keep.conf")},
                       1,
                       "kavorin: cannot read " + missing + ": no such file"},
                      {{"--source-file", missing, "flat", "--format", "flac", path ("keep.conf")},
                       2,
                       "kavorin: unknown format \"flac\""},
                      {{"hd 600", "flat", "--source-form", "in-ear", "--format", "wav", path ("keep.conf")},
                       2,
                       "kavorin: --source-form describes a --source-file; give the file too"},
                      {{"hd 600", "--source-file", measurement, "flat", "--format", "wav", path ("keep.conf")},
                       2,
                       "kavorin: too many arguments"},
                  });
    // An unmeasured destination is refused even with "--format all". "new-folder" must not be
    // created, which the entry count of 3 checks. Without such a model the test fails rather than
    // dropping these cases.
    if (unmeasured >= 0)
    {
        cases.push_back ({{"--source-file", measurement, kv::kTargetProfiles[(std::size_t) unmeasured].id, "--format",
                           "all", path ("new-folder")},
                          1,
                          "kavorin: " + std::string (kv::kTargetProfiles[(std::size_t) unmeasured].name) +
                              " has no published measurement, so the correction is off for this pair; nothing was "
                              "written"});
        cases.push_back (
            {{"hd 600", kv::kTargetProfiles[(std::size_t) unmeasured].id, "--format", "all", path ("new-folder")},
             1,
             "kavorin: " + std::string (kv::kTargetProfiles[(std::size_t) unmeasured].name) +
                 " has no published measurement, so the correction is off for this pair; nothing was "
                 "written"});
    }
    else
        ADD_FAILURE() << "no unmeasured destination left to test with; pick another way to reach the refusal";

    ASSERT_TRUE (locked.replaceWithText ("locked"));
    ::chmod (locked.getFullPathName().toRawUTF8(), 0444);
    for (auto& c : cases)
    {
        ASSERT_TRUE (keep.replaceWithText ("precious"));
        // The cases are mutable, so "export" is inserted into each argument list in place.
        c.args.insert (c.args.begin(), "export");
        const auto run = runTool (c.args);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.message;
        const auto lines = run.errLines();
        ASSERT_EQ (lines.size(), 1u) << run.err;
        EXPECT_EQ (lines[0].rfind (c.message, 0), 0u) << lines[0];
        EXPECT_TRUE (run.out.empty()) << run.out;
        EXPECT_EQ (keep.loadFileAsString(), "precious");
        EXPECT_EQ (locked.loadFileAsString(), "locked");
        // Only the three entries made above: no new files, no hidden leftovers.
        EXPECT_EQ (entriesIn (scratch.folder), 3) << c.message;
    }
    ::chmod (locked.getFullPathName().toRawUTF8(), 0644);
}

TEST (ToolExport, HelpStatesWhereTheImpulseResponseEnds)
{
    for (const auto& args : {std::vector<std::string>{"export", "--help"}, {"help", "export"}})
    {
        const auto run = runTool (args);
        ASSERT_EQ (run.exitCode, 0);
        // Both ways of asking for export help must state the -120 dB figure and mention "--format
        // all".
        EXPECT_NE (run.out.find ("-120 dB"), std::string::npos) << run.out;
        EXPECT_NE (run.out.find ("--format all"), std::string::npos);
    }
    EXPECT_NE (runTool ({"--help"}).out.find ("export SOURCE DESTINATION"), std::string::npos);
}
