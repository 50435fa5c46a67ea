// kavorin models: the picker's search and ranking, as a table.
#include "CommandLine.h"
#include "Commands.h"
#include "ModelArguments.h"

#include "catalogue/HeadphoneCatalogue.h"
#include "catalogue/ModelResolver.h"
#include "catalogue/ModelSearch.h"

#include <algorithm>
#include <iostream>

namespace kavorin_tool
{

namespace kv = ostrelo::kv;

// Printed for "kavorin models --help" and for "kavorin help models".
const char* const modelsHelp = R"(usage: kavorin models [WORDS...] [--destination] [--brand BRAND] [--long]
       kavorin models --brands [--destination]

Lists the headphone models that match the search WORDS, in the order of the
plug-in's picker: every word must occur in the model's name (in any order,
also inside a word; case, spaces and hyphens do not matter, so "hd600" finds
"HD 600"), names that start with the whole text first, then alphabetically.
Without words, every model is listed.

  --destination  search the models to experience (the default is the
                 source side: the headphones you wear)
  --brand BRAND  only models of this manufacturer (case, spaces and hyphens
                 do not matter)
  --brands       list the manufacturers instead of models
  --long         also show where each model's data comes from: who
                 measured it (with the rig in brackets) and the dataset
                 revision, as owner/repository@commit ("revision not
                 recorded" when the data names no commit)

Columns: the index (the host parameter's choice number; "#INDEX" names the
model wherever a model is named), the id (stable, accepted wherever a model
is named), the brand, flags (in-ear, earbud,
listening-reference, consumer-check, unmeasured) and the name. With
--destination, "flat" (index 0) is listed when no words are given.
Exits with 1 when nothing matches.
)";

namespace
{
// Counts the characters decodeUtf8 yields rather than bytes, so names with accented letters still
// line up.
std::size_t displayWidth (const std::string& utf8)
{
    return kv::modeltext::decodeUtf8 (utf8).size();
}

// Only pads: text wider than the column is left whole.
std::string padded (const std::string& text, std::size_t width)
{
    const auto length = displayWidth (text);
    return text + std::string (width > length ? width - length : 0, ' ');
}

std::string flagsFor (kv::ModelSide side, int index)
{
    // A null record (FLAT) shows "-".
    const auto* profile = side == kv::ModelSide::source ? &kv::sourceProfile (index) : kv::targetProfile (index);
    if (profile == nullptr)
        return "-";

    std::string flags;
    const auto add = [&flags] (const char* flag) { flags += (flags.empty() ? "" : ",") + std::string (flag); };
    // As this code labels them, form factor 1 is in-ear and 2 is earbud; any other value adds no
    // flag.
    if (profile->formFactor == 1)
        add ("in-ear");
    if (profile->formFactor == 2)
        add ("earbud");
    // The listening-reference flag is looked up only on the destination side.
    if (side == kv::ModelSide::destination && kv::isListeningReference (*profile))
        add ("listening-reference");
    if (profile->consumerCheck)
        add ("consumer-check");
    if (!profile->measured)
        add ("unmeasured");
    // "-" keeps the column from being empty when no flag applies.
    return flags.empty() ? "-" : flags;
}

struct Row
{
    std::string index, id, brand, flags, name;
    std::string measurement, revision; // shown with --long
};

/** Who measured the model and where its data was taken from; FLAT needs neither. */
void describeMeasurement (kv::ModelSide side, int index, Row& row)
{
    // Three cases: FLAT gets "-" twice, an unmeasured model "no measurement", a measured one its
    // source and dataset revision.
    const auto* profile = side == kv::ModelSide::source ? &kv::sourceProfile (index) : kv::targetProfile (index);
    if (profile == nullptr)
        row.measurement = row.revision = "-";
    else if (!profile->measured)
    {
        row.measurement = "no measurement";
        row.revision = "-";
    }
    else
    {
        row.measurement = profile->measurementSource;
        row.revision = kv::datasetRevisionOf (*profile);
        // An empty recorded revision still prints the dataset revision, with the note added.
        if (profile->measurementRevision[0] == '\0')
            row.revision += " (revision not recorded)";
    }
}

void printTable (const std::vector<Row>& rows, bool longForm)
{
    // The header row doubles as the starting widths, so no column is narrower than its title; w
    // follows the order index, id, brand, flags, measured by, revision.
    Row widths{"index", "id", "brand", "flags", "name", "measured by", "dataset revision"};
    std::size_t w[6] = {widths.index.size(), widths.id.size(),          widths.brand.size(),
                        widths.flags.size(), widths.measurement.size(), widths.revision.size()};
    for (const auto& r : rows)
    {
        w[0] = std::max (w[0], displayWidth (r.index));
        w[1] = std::max (w[1], displayWidth (r.id));
        w[2] = std::max (w[2], displayWidth (r.brand));
        w[3] = std::max (w[3], displayWidth (r.flags));
        w[4] = std::max (w[4], displayWidth (r.measurement));
        w[5] = std::max (w[5], displayWidth (r.revision));
    }

    // The name stays last: it is the only column with blanks inside.
    const auto print = [&w, longForm] (const Row& r)
    {
        // Columns are separated by two spaces; the two source columns appear only with --long.
        std::cout << padded (r.index, w[0]) << "  " << padded (r.id, w[1]) << "  " << padded (r.brand, w[2]) << "  "
                  << padded (r.flags, w[3]) << "  ";
        if (longForm)
            std::cout << padded (r.measurement, w[4]) << "  " << padded (r.revision, w[5]) << "  ";
        std::cout << r.name << '\n';
    };
    print (widths);
    for (const auto& r : rows)
        print (r);
}
} // namespace

int runModels (const std::vector<std::string>& args)
{
    const ParsedArguments parsed (
        args, {{"--destination", false}, {"--brand", true}, {"--brands", false}, {"--long", false}});
    if (parsed.wantsHelp())
    {
        std::cout << modelsHelp;
        return exitOk;
    }

    // The source side is the default.
    const auto side = parsed.has ("--destination") ? kv::ModelSide::destination : kv::ModelSide::source;

    if (parsed.has ("--brands"))
    {
        // --brands lists manufacturers only, so it refuses words, --brand and --long.
        if (!parsed.positionals().empty() || parsed.has ("--brand") || parsed.has ("--long"))
            throw usageError ("--brands takes no words, no --brand and no --long");
        for (const auto& brand : kv::brandsFor (side))
            std::cout << brand << '\n';
        return exitOk;
    }

    std::string words;
    // The words are joined with single spaces into one search text.
    for (const auto& word : parsed.positionals())
        words += (words.empty() ? "" : " ") + word;

    const auto brand = parsed.value ("--brand").value_or ("");
    if (parsed.has ("--brand"))
    {
        const auto brands = kv::brandsFor (side);
        // Brands are compared in loose form, so "Sennheiser" and "sennheiser" agree; an unknown
        // brand is a failure, not an empty table.
        const bool known =
            std::any_of (brands.begin(), brands.end(),
                         [&] (const std::string& b) { return kv::looseForm (b) == kv::looseForm (brand); });
        if (!known)
            throw failure ("no " + sideName (side) + " brand is called " + quoted (brand) +
                           " (list them with: kavorin models --brands" +
                           (side == kv::ModelSide::destination ? " --destination)" : ")"));
    }

    std::vector<Row> rows;
    // FLAT is listed only on the destination side, with no brand, and when the words have no
    // search tokens or equal the flat brand text ignoring case, so "kavorin models --destination
    // flat" shows it.
    const bool listFlat =
        side == kv::ModelSide::destination && brand.empty() &&
        (kv::modeltext::searchTokens (words).empty() || kv::modeltext::equalsIgnoreCase (words, kv::kFlatResultBrand));
    if (listFlat)
        rows.push_back ({"0", "flat", "FLAT", "-", kv::kFlatResultLabel, "-", "-"});

    // The search gives the picker's order, which the table keeps.
    for (const int index : kv::searchModelsLoosely (side, words, brand))
    {
        Row row{std::to_string (index),
                std::string (kv::modelIdForResult (side, index)),
                kv::brandForResult (side, index),
                flagsFor (side, index),
                kv::labelForResult (side, index),
                {},
                {}};
        describeMeasurement (side, index, row);
        rows.push_back (std::move (row));
    }

    // Nothing matching is a failure, exiting with 1 as the help says.
    if (rows.empty())
        throw failure ("no " + sideName (side) + " model matches " + quoted (words) +
                       (brand.empty() ? std::string() : " from " + brand));

    printTable (rows, parsed.has ("--long"));
    // The count goes to stderr, so stdout holds only the table.
    std::cerr << rows.size() << (rows.size() == 1 ? " model\n" : " models\n");
    return exitOk;
}

} // namespace kavorin_tool
