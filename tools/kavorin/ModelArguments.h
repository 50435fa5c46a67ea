#pragma once

#include "CommandLine.h"
#include "catalogue/ImportedProfile.h"
#include "catalogue/ModelSearch.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kavorin_tool
{

/** A model named on the command line: a catalogue model resolved on one side,
    or one imported from a measurement file. */
struct NamedModel
{
    ostrelo::kv::ModelSide side;
    int index;         ///< result index; destination 0 is FLAT; -1 for an imported model
    std::string label; ///< display name, "FLAT" for FLAT
    std::string id;    ///< empty for FLAT and for an imported model

    std::shared_ptr<const ostrelo::kv::ImportedProfile> imported; ///< set for a model from a file
    std::string file;                                             ///< the file it came from, as given

    /** The record to correct with; nullptr for FLAT. */
    const ostrelo::kv::HeadphoneProfile* profile() const noexcept;

    /** Whether the model has measured levels (FLAT and imports do). */
    bool isMeasured() const noexcept;
};

/** Resolves a SOURCE or DESTINATION argument. An unknown name throws a
    failure naming the argument; a name that several models match prints them
    (ranked as the picker ranks them) to stderr and then throws. */
NamedModel resolveModelArgument (ostrelo::kv::ModelSide side, const std::string& text);

/** Text for the model in listings and messages. */
std::string sideName (ostrelo::kv::ModelSide side);

//==============================================================================
// Commands that take a SOURCE and a DESTINATION accept a measurement file in
// place of either: --source-file F [--source-form FORM] and
// --destination-file F [--destination-form FORM]. The file takes the place of
// that side's positional argument.

/** The four options, to add to a command's own. */
std::vector<KnownOption> modelFileOptions();

/** Help lines for the four options, for a command's help text. */
extern const char* const modelFileOptionsHelp;

/** The two models of a command and the positionals that follow them. */
struct ModelPair
{
    NamedModel source, destination;
    std::vector<std::string> rest;
};

/** Takes the source and destination from the files given, else from the
    positionals in order, and checks that exactly `otherPositionals` remain
    (a usage error showing `usage` otherwise). `checkRest`, when given, sees
    those before any model is looked up or file read, so the command's own
    usage errors come first. Throws CommandError. */
ModelPair resolveModelPair (const ParsedArguments& parsed, std::size_t otherPositionals, const std::string& usage,
                            const std::function<void (const std::vector<std::string>&)>& checkRest = {});

/** A measurement file made into an imported model, named after the file.
    Throws a failure naming the file and saying why it cannot be used. */
NamedModel importModelFile (ostrelo::kv::ModelSide side, const std::string& path, std::uint8_t formFactor);

/** The form an option names; a usage error otherwise. */
std::uint8_t parseFormOption (const std::string& option, const std::string& text);

} // namespace kavorin_tool
