/*
 * Turns the SOURCE and DESTINATION of a command into NamedModels, either by resolving a catalogue
 * name or by importing a measurement file. resolveModelPair is the entry point: it checks the form
 * options and the positional count, lets the command check its remaining positionals, then takes
 * the source and the destination in that order, consuming positionals only for a side not given by
 * a file. Failed lookups throw errors that point to a matching "kavorin models" search.
 * NamedModel::profile then picks the imported record when there is one, else the catalogue record
 * for the model's side.
 */
#include "ModelArguments.h"

#include "CommandLine.h"
#include "catalogue/HeadphoneCatalogue.h"
#include "catalogue/MeasurementText.h"
#include "catalogue/ModelResolver.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace kavorin_tool
{

namespace kv = ostrelo::kv;

std::string sideName (kv::ModelSide side)
{
    return side == kv::ModelSide::source ? "source" : "destination";
}

namespace
{
std::string modelsCommandFor (kv::ModelSide side, const std::string& text)
{
    // For the destination side and "hd 600" this gives "kavorin models --destination hd 600".
    return std::string ("kavorin models ") + (side == kv::ModelSide::destination ? "--destination " : "") + text;
}

// Caps the listing of an ambiguous name; the rest are only counted.
constexpr std::size_t maxListedCandidates = 25;

/** "#" and digits, surrounding blanks allowed: meant as a host parameter number. */
bool isParameterNumber (const std::string& text)
{
    // For " #25 " first lands on '#' and last on '5', and only digits lie between, so it is true;
    // "#" alone has last equal to first, and blank text gives npos, so both are false.
    const auto first = text.find_first_not_of (" \t");
    const auto last = text.find_last_not_of (" \t");
    if (first == std::string::npos || text[first] != '#' || last == first)
        return false;
    return std::all_of (text.begin() + (long) first + 1, text.begin() + (long) last + 1,
                        [] (char c) { return c >= '0' && c <= '9'; });
}
} // namespace

NamedModel resolveModelArgument (kv::ModelSide side, const std::string& text)
{
    const auto resolution = kv::resolveModel (side, text);

    using Outcome = kv::ModelResolution::Outcome;
    // Checked only after the resolver found nothing, so a "#N" that exists never gets here; the
    // message gives the side's valid range.
    if (resolution.outcome == Outcome::notFound && isParameterNumber (text))
        throw failure (quoted (text) + " is not a " + sideName (side) + " parameter number; they run from #0" +
                       (side == kv::ModelSide::destination ? " (FLAT)" : "") + " to #" +
                       std::to_string (kv::lastModelIndex (side)));
    if (resolution.outcome == Outcome::notFound)
        throw failure ("no " + sideName (side) + " model matches " + quoted (text) +
                       " (see: " + modelsCommandFor (side, "WORDS") + ")");

    if (resolution.outcome == Outcome::ambiguous)
    {
        const auto& found = resolution.candidates;
        // Ids are padded to the widest listed one, so the labels line up in a column.
        const auto listed = std::min (found.size(), maxListedCandidates);
        std::size_t idWidth = 0;
        for (std::size_t i = 0; i < listed; ++i)
            idWidth = std::max (idWidth, kv::modelIdForResult (side, found[i]).size());

        std::string listing;
        for (std::size_t i = 0; i < listed; ++i)
        {
            std::string id (kv::modelIdForResult (side, found[i]));
            id.resize (idWidth, ' ');
            listing += "  " + id + "  " + kv::labelForResult (side, found[i]) + "\n";
        }
        // With 30 matches, 25 are listed and "... and 5 more" follows, with the search that shows
        // them all.
        if (found.size() > maxListedCandidates)
            listing += "  ... and " + std::to_string (found.size() - maxListedCandidates) + " more (" +
                       modelsCommandFor (side, text) + ")\n";
        // The listing travels as the error's details, which main prints after the message before
        // exiting with exitFailure.
        throw CommandError (quoted (text) + " matches " + std::to_string (found.size()) + " " + sideName (side) +
                                " models; name one by id, full name or more words:",
                            exitFailure, listing);
    }

    NamedModel model{side, resolution.index, {}, {}, {}, {}};
    // Destination index 0 is FLAT, which is labelled by the flat brand text rather than by the
    // catalogue.
    const bool isFlat = side == kv::ModelSide::destination && resolution.index == 0;
    model.label = isFlat ? kv::kFlatResultBrand : kv::labelForResult (side, resolution.index);
    model.id = std::string (kv::modelIdForResult (side, resolution.index));
    return model;
}

const kv::HeadphoneProfile* NamedModel::profile() const noexcept
{
    // An imported profile wins over the index, which is -1 for imports.
    if (imported != nullptr)
        return &imported->profile();
    return side == kv::ModelSide::source ? &kv::sourceProfile (index) : kv::targetProfile (index);
}

bool NamedModel::isMeasured() const noexcept
{
    const auto* p = profile();
    // A null profile (FLAT) counts as measured, so only a catalogue record flagged unmeasured
    // turns the correction off.
    return p == nullptr || p->measured;
}

//==============================================================================
const char* const modelFileOptionsHelp =
    R"(  --source-file F         use a measurement file as the source instead of a
                          model name (the SOURCE argument is then left out)
  --source-form FORM      what F measured: over-ear (default), in-ear or earbud;
                          it chooses the neutral reference F is taken against
  --destination-file F    the same for the destination (DESTINATION left out)
  --destination-form FORM
)";

std::vector<KnownOption> modelFileOptions()
{
    // Each of the four takes a value.
    return {
        {"--source-file", true}, {"--source-form", true}, {"--destination-file", true}, {"--destination-form", true}};
}

std::uint8_t parseFormOption (const std::string& option, const std::string& text)
{
    // Accepts only the words formFromWord knows; anything else is a usage error naming the option.
    if (const auto form = kv::formFromWord (text))
        return *form;
    throw usageError (option + " must be over-ear, in-ear or earbud, not " + quoted (text));
}

NamedModel importModelFile (kv::ModelSide side, const std::string& path, std::uint8_t formFactor)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
    const auto cannotRead = [&] (const std::string& why) { return failure ("cannot read " + path + ": " + why); };
    if (file.isDirectory())
        throw cannotRead ("it is a folder");
    if (!file.existsAsFile())
        throw cannotRead ("no such file");

    // Read no further than the limit: the size alone refuses a larger file.
    juce::FileInputStream in (file);
    if (!in.openedOk())
        throw cannotRead ("permission denied");
    juce::MemoryBlock bytes;
    // Reads at most the limit plus one byte, so the data passed on is over the limit exactly when
    // the file is.
    in.readIntoMemoryBlock (bytes, (ssize_t) kv::kMaxMeasurementFileBytes + 1);
    if (in.getStatus().failed())
        throw cannotRead (in.getStatus().getErrorMessage().toStdString());

    const auto result =
        kv::importMeasurement (std::string_view (static_cast<const char*> (bytes.getData()), bytes.getSize()),
                               formFactor, kv::nameFromFilePath (path));
    if (result.profile == nullptr)
        throw failure ("cannot use " + path + " as the " + sideName (side) + ": " + result.error);

    // Index -1 and an empty id mark an import; the label is the imported profile's name and the
    // path is kept as given.
    return NamedModel{side, -1, result.profile->name(), {}, result.profile, path};
}

ModelPair resolveModelPair (const ParsedArguments& parsed, std::size_t otherPositionals, const std::string& usage,
                            const std::function<void (const std::vector<std::string>&)>& checkRest)
{
    const auto sourceFile = parsed.value ("--source-file");
    const auto destinationFile = parsed.value ("--destination-file");
    // A form without its file is a usage error, raised before anything is read.
    if (parsed.has ("--source-form") && !sourceFile)
        throw usageError ("--source-form describes a --source-file; give the file too");
    if (parsed.has ("--destination-form") && !destinationFile)
        throw usageError ("--destination-form describes a --destination-file; give the file too");

    // Each side given by a file takes no positional: with --source-file, DESTINATION and export's
    // OUT, named is 1 and exactly 2 positionals are demanded.
    const std::size_t named = (sourceFile ? 0 : 1) + (destinationFile ? 0 : 1);
    parsed.expectPositionals (named + otherPositionals, named + otherPositionals, usage);

    // Forms first: a wrong form is a usage error, found before any file is read.
    const auto formOf = [&parsed] (const char* option)
    { return parsed.has (option) ? parseFormOption (option, *parsed.value (option)) : std::uint8_t (0); };
    // Without the option the form is 0.
    const auto sourceForm = formOf ("--source-form");
    const auto destinationForm = formOf ("--destination-form");

    const auto& positionals = parsed.positionals();
    // The positionals after the named models, such as OUT, in order.
    const std::vector<std::string> rest (positionals.begin() + (long) named, positionals.end());
    // Runs before any lookup or file read, so the command's own usage errors come before model
    // errors.
    if (checkRest)
        checkRest (rest);

    // Shared by both calls of take; because the source is taken first, it gets positionals[0] when
    // both sides are named.
    std::size_t next = 0;
    const auto take = [&] (kv::ModelSide side, const std::optional<std::string>& file, std::uint8_t form)
    { return file ? importModelFile (side, *file, form) : resolveModelArgument (side, positionals[next++]); };

    auto source = take (kv::ModelSide::source, sourceFile, sourceForm);
    auto destination = take (kv::ModelSide::destination, destinationFile, destinationForm);
    return {std::move (source), std::move (destination), rest};
}

} // namespace kavorin_tool
