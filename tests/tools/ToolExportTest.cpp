// kavorin export: the files the tool writes are the export formats for the
// named pair, written only when everything about the request is right.
#include "ToolProcess.h"

#include "catalogue/HeadphoneCatalogue.h"
#include "export/CorrectionExport.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kv = ostrelo::kv;

namespace
{
kv::ExportInput hd600ToMdr7506 (double rate = 48000.0)
{
    const int hd600 = sourceIndexOf ("Sennheiser HD 600");
    const int mdr7506 = kv::findTargetByName ("Sony MDR-7506") + 1;
    return kv::exportInputFor (KavorinAudioProcessor::calculateCorrection (hd600, mdr7506, rate), "Sennheiser HD 600",
                               "Sony MDR-7506");
}

std::vector<std::uint8_t> bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    const auto* p = static_cast<const std::uint8_t*> (data.getData());
    return {p, p + data.getSize()};
}

int entriesIn (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories);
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
    const Case cases[] = {
        {"pipewire", kv::ExportFormat::pipeWire, {}, 48000, "PipeWire filter-chain configuration"},
        {"equalizerapo", kv::ExportFormat::equalizerApo, {}, 48000, "Equalizer APO configuration"},
        {"EasyEffects", kv::ExportFormat::easyEffects, {}, 48000, "EasyEffects output preset"},
        {"wav", kv::ExportFormat::impulseResponseWav, {}, 48000, "impulse response, 48000 Hz, "},
        {"wav", kv::ExportFormat::impulseResponseWav, {"--rate", "44100"}, 44100, "impulse response, 44100 Hz, "},
    };

    ScratchFolder scratch;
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
        EXPECT_EQ (run.outLines()[0].rfind ("wrote " + out + ": " + c.said, 0), 0u) << run.out;
        EXPECT_NE (run.out.find ("Sennheiser HD 600 -> Sony MDR-7506"), std::string::npos) << run.out;
    }
}

TEST (ToolExport, AllWritesTheFourFormatsIntoAFolderNamedAfterThePair)
{
    ScratchFolder scratch;
    const auto folder = scratch.file ("exports");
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
    EXPECT_TRUE (folder.getChildFile ("kavorin-sennheiser-hd-600-to-sony-mdr-7506-44100.wav").existsAsFile());
}

TEST (ToolExport, BadRequestsAreRefusedAndWriteNothing)
{
    int unmeasured = -1;
    for (int i = 0; i < kv::kNumTargetProfiles && unmeasured < 0; ++i)
        if (!kv::kTargetProfiles[(std::size_t) i].measured)
            unmeasured = i;

    ScratchFolder scratch;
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
    if (unmeasured >= 0)
        cases.push_back (
            {{"hd 600", kv::kTargetProfiles[(std::size_t) unmeasured].id, "--format", "all", path ("new-folder")},
             1,
             "kavorin: " + std::string (kv::kTargetProfiles[(std::size_t) unmeasured].name) +
                 " has no published measurement, so the correction is off for this pair; nothing was "
                 "written"});
    else
        ADD_FAILURE() << "no unmeasured destination left to test with; pick another way to reach the refusal";

    ASSERT_TRUE (locked.replaceWithText ("locked"));
    ::chmod (locked.getFullPathName().toRawUTF8(), 0444);
    for (auto& c : cases)
    {
        ASSERT_TRUE (keep.replaceWithText ("precious"));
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
        EXPECT_NE (run.out.find ("-120 dB"), std::string::npos) << run.out;
        EXPECT_NE (run.out.find ("--format all"), std::string::npos);
    }
    EXPECT_NE (runTool ({"--help"}).out.find ("export SOURCE DESTINATION"), std::string::npos);
}
