// kavorin export: the correction as files for equalisers outside a DAW.
#include "CommandLine.h"
#include "Commands.h"
#include "ModelArguments.h"
#include "PendingOutputFile.h"

#include "dsp/CorrectionCalculator.h"
#include "export/CorrectionExport.h"
#include "export/ImpulseResponse.h"
#include "processor/PluginProcessor.h"

#include <iostream>
#include <memory>
#include <vector>

namespace kavorin_tool
{

namespace kv = ostrelo::kv;

namespace
{
// The help is assembled once, at start-up, from the export's own text and the shared model-file
// option lines, so those options read the same here as in the other commands' help.
const std::string helpText = std::string (R"(usage: kavorin export SOURCE DESTINATION --format FORMAT [--rate HZ] OUT
       kavorin export [SOURCE] [DESTINATION] --source-file F | --destination-file F ... --format FORMAT OUT

Writes the plug-in's correction for the pair (its fourteen band gains and
its safety attenuation) as a file for an equaliser outside a DAW:

  --format pipewire       a PipeWire filter-chain configuration: a stereo
                          output device that corrects everything played to
                          it (Linux desktops). The file's comments say where
                          to put it and how to choose the device.
  --format equalizerapo   Equalizer APO's text format (Preamp and fourteen
                          PK filters), which many other equalisers import
  --format easyeffects    an EasyEffects 7 output preset (JSON) with one
                          fourteen-band equalizer
  --format wav            the correction's impulse response for convolution
                          engines: mono, 32-bit float, minimum phase (the
                          cascade's own response, safety attenuation
                          included). It is long enough that its tail is
                          below -120 dB: the samples after its end, added
                          up, come to less than -120 dB relative to the
                          impulse, so leaving them out changes the level at
                          no frequency by more than that.
  --format all            all four into the folder OUT (created when it is
                          missing), named after the pair, e.g.
                          kavorin-sennheiser-hd-600-to-flat.conf

  --rate HZ   sample rate of the impulse response (default 48000, from 8000
              to 768000). The other formats need none: the equaliser
              computes them at the rate it runs at.

SOURCE and DESTINATION are named as for kavorin correction, and a
measurement file can stand for either as there:

)") + modelFileOptionsHelp + R"(
When either model has no published measurement the plug-in's correction
is off, and nothing is written. OUT is replaced only once the new file is
complete (a symbolic link is written through to its file); a read-only file
is left alone.
)";
} // namespace

// Points into helpText's buffer, which lives and stays unchanged for the whole run; the command
// table in Main reaches it through a pointer to this pointer.
const char* const exportHelp = helpText.c_str();

namespace
{
// The argument is taken as UTF-8 and resolved against the current working directory.
juce::File fileFromArgument (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
}

// Builds the subject of the "no published measurement" sentence, so at least one side must be
// unmeasured; runExport calls it only once the correction is off. With only the source unmeasured
// it gives "X has"; with both unmeasured and labelled X and Y, it gives "X and Y have".
std::string unmeasuredModels (const NamedModel& source, const NamedModel& destination)
{
    std::vector<std::string> names;
    if (!source.isMeasured())
        names.push_back (source.label);
    // The label check keeps a model from being named twice when it is on both sides.
    if (!destination.isMeasured() && destination.label != source.label)
        names.push_back (destination.label);
    if (names.size() == 1)
        return names[0] + " has";
    return names[0] + " and " + names[1] + " have";
}

/** One file of the export, written into its hidden temporary. */
struct PendingExport
{
    kv::ExportFormat format;
    std::string path;
    // Owns the hidden temporary until commit puts it in place of the target.
    std::unique_ptr<PendingOutputFile> file;
    std::size_t samples = 0; ///< of an impulse response
};

// Renders the format and writes its bytes into the pending temporary, throwing on any failure;
// nothing is committed here, so a throw leaves the target untouched.
void writeInto (PendingExport& pending, const kv::ExportInput& input, int rate)
{
    const auto exported = kv::exportCorrection (pending.format, input, rate);
    if (exported.outcome != kv::ExportOutcome::made)
        throw failure ("cannot make the " + std::string (kv::exportFormatDescription (pending.format)));

    auto stream = pending.file->openStream();
    if (!stream->write (exported.bytes.data(), exported.bytes.size()))
        throw failure ("cannot write " + pending.path);
    // Flushing before the status check makes a buffered write report its error here rather than
    // later.
    stream->flush();
    if (stream->getStatus().failed())
        throw failure ("cannot write " + pending.path + ": " + stream->getStatus().getErrorMessage().toStdString());
    // Kept for the report line; only the WAV line shows it.
    pending.samples = exported.impulseResponseLength;
}

// For the WAV, a 48000 Hz rate with 24000 samples adds "48000 Hz, 24000 samples (0.500 s)", since
// the duration is printed with three decimals.
std::string whatWasWritten (const PendingExport& pending, const kv::ExportInput& input, int rate)
{
    std::string line = "wrote " + pending.path + ": " + std::string (kv::exportFormatDescription (pending.format));
    if (pending.format == kv::ExportFormat::impulseResponseWav)
    {
        line += ", " + std::to_string (rate) + " Hz, " + std::to_string (pending.samples) + " samples (" +
                juce::String ((double) pending.samples / rate, 3).toStdString() + " s)";
    }
    return line + "; " + kv::exportTitle (input);
}
} // namespace

int runExport (const std::vector<std::string>& args)
{
    auto options = modelFileOptions();
    // The export's two options are added to the shared file options, so one parse accepts both.
    options.insert (options.end(), {{"--format", true}, {"--rate", true}});
    const ParsedArguments parsed (args, options);
    if (parsed.wantsHelp())
    {
        std::cout << exportHelp;
        return exitOk;
    }
    const char* const usage = "kavorin export SOURCE DESTINATION --format FORMAT [--rate HZ] OUT";

    const auto formatName = parsed.value ("--format");
    if (!formatName)
        throw usageError ("--format is missing: pipewire, equalizerapo, easyeffects, wav or all");
    // "all" is not a format of its own, so it is checked apart; for "all", format stays empty and
    // every later use of *format is guarded by !all.
    const bool all = *formatName == "all";
    const auto format = kv::exportFormatNamed (*formatName);
    if (!all && !format)
        throw usageError ("unknown format " + quoted (*formatName) +
                          " (choose pipewire, equalizerapo, easyeffects, wav or all)");

    int rate = kv::kDefaultExportSampleRate;
    if (const auto rateText = parsed.value ("--rate"))
    {
        // --rate is refused for a single format that ignores it; with "all" it is accepted because
        // the WAV is among the files.
        if (!all && !kv::exportUsesSampleRate (*format))
            throw usageError ("--rate applies to the impulse response only (--format wav or all); the " +
                              std::string (kv::exportFormatName (*format)) +
                              " file is computed by the equaliser at the rate it runs at");
        // Out-of-range or non-numeric text is rejected between kMinExportSampleRate and
        // kMaxExportSampleRate.
        rate = parseInteger ("--rate", *rateText, kv::kMinExportSampleRate, kv::kMaxExportSampleRate);
    }

    // One positional beyond the models is demanded: OUT.
    const auto [source, destination, rest] = resolveModelPair (parsed, 1, usage);

    // The very function the processor computes its correction with.
    const auto preview = kv::computeCorrection (*source.profile(), destination.profile(), (double) rate);
    // The same rate goes into computeCorrection and into every export, so the WAV and its report
    // agree.
    const auto input = kv::exportInputFor (preview, source.label, destination.label);
    if (input.correctionOff)
        throw failure (unmeasuredModels (source, destination) +
                       " no published measurement, so the correction is off for this pair; nothing was written");

    // rest holds exactly one entry here, because resolveModelPair demanded exactly one.
    const auto& outPath = rest[0];
    const auto out = fileFromArgument (outPath);

    std::vector<PendingExport> files;
    if (all)
    {
        // A symbolic link to a folder is followed, so OUT may be such a link.
        const auto folder = withLinksFollowed (out);
        if (folder.existsAsFile())
            throw failure ("cannot write into " + outPath + ": it is a file, not a folder");
        if (!folder.isDirectory() && !folder.createDirectory())
            throw failure ("cannot create the folder " + outPath);
        for (const auto f : kv::kExportFormats)
        {
            const auto name = kv::exportFileName (f, input, rate);
            // The shown path is for messages only; the slash is not doubled when OUT already ends
            // in one.
            const auto shown = outPath + (outPath.back() == '/' ? "" : "/") + name;
            // One pending file per entry of kExportFormats, each named after the format and the
            // pair.
            files.push_back ({f, shown, std::make_unique<PendingOutputFile> (folder.getChildFile (name)), 0});
        }
    }
    else
    {
        files.push_back ({*format, outPath, std::make_unique<PendingOutputFile> (out), 0});
    }

    // Everything is made before anything replaces a file, so a failure
    // leaves every existing file as it was.
    for (auto& f : files)
        writeInto (f, input, rate);
    // Commits start only after every file has been written, so a failed write never leaves part of
    // a set replaced.
    for (auto& f : files)
        f.file->commit();

    // Reported only after all commits, so every line printed names a file already in place.
    for (const auto& f : files)
        std::cout << whatWasWritten (f, input, rate) << '\n';
    return exitOk;
}

} // namespace kavorin_tool
