// kavorin models: the picker's search and ranking, printed as a table.
#include "ToolProcess.h"

#include "catalogue/HeadphoneCatalogue.h"
#include "catalogue/ModelResolver.h"
#include "catalogue/ModelSearch.h"

#include <gtest/gtest.h>

#include <map>

namespace kv = ostrelo::kv;

namespace
{
// One row of the tool's short listing, cut into its five columns; index is the number printed
// first, and the other cells are UTF-8 text with their trailing padding removed.
struct ListedRow
{
    int index;
    std::string id, brand, flags, name;
};

/** Cuts each line at the header's column starts, counted in characters
    (names and brands are UTF-8, padding counts characters, not bytes). */
std::vector<ListedRow> parseTable (const ToolRun& run)
{
    std::vector<ListedRow> rows;
    const auto lines = run.outLines();
    // An empty stdout fails the calling test but still returns an empty vector, so a caller that
    // then reads rows[0] has to check for emptiness first.
    EXPECT_FALSE (lines.empty());
    if (lines.empty())
        return rows;

    // Decoding to UTF-32 before measuring makes one position equal one character, so a brand with
    // an accented letter lines up the same as a plain one.
    const auto header = kv::modeltext::decodeUtf8 (lines[0]);
    EXPECT_EQ (header.rfind (U"index  ", 0), 0u) << lines[0];
    // Each later column starts two characters past its double-space separator: if the header reads
    // "index  id ...", find returns 5 and the id column starts at 7.
    const std::size_t starts[] = {0, header.find (U"  id") + 2, header.find (U"  brand") + 2,
                                  header.find (U"  flags") + 2, header.find (U"  name") + 2};

    const auto column = [&starts] (const std::u32string& line, int c)
    {
        const auto begin = starts[c];
        // The name column is last, so it runs to the end of the line instead of to the next
        // column's start.
        const auto end = c == 4 ? line.size() : starts[c + 1];
        // A line shorter than a column's start gives an empty cell instead of letting substr
        // throw.
        auto cell = begin < line.size() ? line.substr (begin, end - begin) : std::u32string();
        while (!cell.empty() && cell.back() == U' ')
            cell.pop_back();
        return kv::modeltext::encodeUtf8 (cell);
    };

    for (std::size_t n = 1; n < lines.size(); ++n)
    {
        const auto line = kv::modeltext::decodeUtf8 (lines[n]);
        rows.push_back (
            {std::stoi (column (line, 0)), column (line, 1), column (line, 2), column (line, 3), column (line, 4)});
    }
    return rows;
}
} // namespace

TEST (ToolModels, ListsTheMatchesInThePickersOrder)
{
    struct Case
    {
        std::vector<std::string> args;
        kv::ModelSide side;
        const char* words;
        const char* brand;
    };
    // Each case pairs a command line with the side, words and brand the library search gets for
    // the same request, so the listing can be checked against searchModelsLoosely directly; an
    // empty string means no words or no brand filter.
    const Case cases[] = {
        {{"models", "sony"}, kv::ModelSide::source, "sony", ""},
        {{"models", "hd", "6"}, kv::ModelSide::source, "hd 6", ""},
        {{"models", "--destination", "apple"}, kv::ModelSide::destination, "apple", ""},
        {{"models", "--brand", "SONY", "1000"}, kv::ModelSide::source, "1000", "SONY"},
        {{"models", "--destination", "--brand=sennheiser"}, kv::ModelSide::destination, "", "sennheiser"},
        {{"models"}, kv::ModelSide::source, "", ""},
        // Case, spaces and hyphens do not matter.
        {{"models", "hd600"}, kv::ModelSide::source, "hd600", ""},
        {{"models", "--destination", "wh1000"}, kv::ModelSide::destination, "wh1000", ""},
        {{"models", "--brand", "audiotechnica", "m-50"}, kv::ModelSide::source, "m-50", "audiotechnica"},
    };

    for (const auto& c : cases)
    {
        const auto run = runTool (c.args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto rows = parseTable (run);
        const auto expected = kv::searchModelsLoosely (c.side, c.words, c.brand);
        // An empty expected list would make the row-by-row comparison pass trivially, so every
        // case has to match at least one model.
        ASSERT_FALSE (expected.empty()) << c.words;
        ASSERT_EQ (rows.size(), expected.size()) << c.words;
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            const int index = expected[i];
            EXPECT_EQ (rows[i].index, index);
            EXPECT_EQ (rows[i].id, kv::modelIdForResult (c.side, index));
            EXPECT_EQ (rows[i].name, kv::labelForResult (c.side, index));
        }
        // stderr carries only the count, with the singular word for exactly one match, e.g. "1
        // model\n" but "5 models\n".
        EXPECT_EQ (run.err, std::to_string (rows.size()) + (rows.size() == 1 ? " model\n" : " models\n"));
    }
}

TEST (ToolModels, FindsNamesTypedRunTogether)
{
    const auto rows = parseTable (runTool ({"models", "hd600"}));
    ASSERT_FALSE (rows.empty());
    // A name typed without its space (hd600) must rank the model with the spaced name first, and
    // likewise a brand typed with a space where the catalogue has a hyphen.
    EXPECT_EQ (rows[0].name, "Sennheiser HD 600");

    const auto brandRows = parseTable (runTool ({"models", "--brand", "audio technica", "m50x"}));
    ASSERT_FALSE (brandRows.empty());
    EXPECT_EQ (brandRows[0].name, "Audio-Technica ATH-M50x");
}

TEST (ToolModels, NarrowsSonyTo1000InThePickersOrder)
{
    const auto rows = parseTable (runTool ({"models", "--brand", "Sony", "1000"}));
    std::vector<std::string> names;
    for (const auto& r : rows)
        names.push_back (r.name);
    // The order checked is the picker's ranking; any reordering by the search fails the whole
    // vector comparison.
    const std::vector<std::string> expected{"Sony MDR-1000X", "Sony WH-1000XM2", "Sony WH-1000XM3", "Sony WH-1000XM4",
                                            "Sony WH-1000XM5"};
    EXPECT_EQ (names, expected);
}

TEST (ToolModels, DestinationListingStartsWithFlatAndShowsFlags)
{
    const auto run = runTool ({"models", "--destination"});
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto rows = parseTable (run);
    // One row per target profile plus the leading flat row at listing index 0.
    ASSERT_EQ (rows.size(), (std::size_t) kv::kNumTargetProfiles + 1);
    EXPECT_EQ (rows[0].index, 0);
    EXPECT_EQ (rows[0].id, "flat");

    int checked = 0;
    for (std::size_t i = 1; i < rows.size(); ++i)
    {
        // The listing's own index is passed to targetProfile as it stands, and the flags cell is
        // then compared field by field with that profile.
        const auto& profile = *kv::targetProfile (rows[i].index);
        EXPECT_EQ (rows[i].brand.empty(), false);
        // Flags are found as substrings of the flags cell; formFactor 1 must show "in-ear" and 2
        // must show "earbud".
        const auto has = [&] (const char* flag) { return rows[i].flags.find (flag) != std::string::npos; };
        EXPECT_EQ (has ("consumer-check"), profile.consumerCheck) << rows[i].name;
        EXPECT_EQ (has ("listening-reference"), kv::isListeningReference (profile)) << rows[i].name;
        EXPECT_EQ (has ("in-ear"), profile.formFactor == 1) << rows[i].name;
        EXPECT_EQ (has ("earbud"), profile.formFactor == 2) << rows[i].name;
        EXPECT_EQ (has ("unmeasured"), !profile.measured) << rows[i].name;
        ++checked;
    }
    // checked counts the rows compared, so every profile was compared exactly once.
    EXPECT_EQ (checked, kv::kNumTargetProfiles);
}

TEST (ToolModels, ListsBrandsOfEachSide)
{
    for (const auto side : {kv::ModelSide::source, kv::ModelSide::destination})
    {
        std::vector<std::string> args{"models", "--brands"};
        if (side == kv::ModelSide::destination)
            args.push_back ("--destination");
        const auto run = runTool (args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_EQ (run.outLines(), kv::brandsFor (side));
    }
}

TEST (ToolModels, LongListingNamesWhoMeasuredEachModelAndTheDatasetRevision)
{
    const auto run = runTool ({"models", "--destination", "--long"});
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto lines = run.outLines();
    // The header, the flat row, then one row per target profile.
    ASSERT_EQ (lines.size(), (std::size_t) kv::kNumTargetProfiles + 2);

    const auto header = kv::modeltext::decodeUtf8 (lines[0]);
    const auto measuredAt = header.find (U"  measured by");
    const auto revisionAt = header.find (U"  dataset revision");
    const auto nameAt = header.find (U"  name");
    ASSERT_NE (measuredAt, std::u32string::npos) << lines[0];
    // The three columns must come in this order, because cell takes each column to end where the
    // next one's separator begins.
    ASSERT_LT (measuredAt, revisionAt);
    ASSERT_LT (revisionAt, nameAt);
    // begin is the position of a column's two-space separator, so the text starts two characters
    // later; it ends at the next separator and loses its trailing padding.
    const auto cell = [] (const std::u32string& line, std::size_t begin, std::size_t end)
    {
        auto text = line.substr (begin + 2, end - begin - 2);
        while (!text.empty() && text.back() == U' ')
            text.pop_back();
        return kv::modeltext::encodeUtf8 (text);
    };

    int unmeasured = 0;
    std::map<std::string, std::pair<std::string, std::string>> byName;
    for (std::size_t n = 2; n < lines.size(); ++n) // line 1 is FLAT
    {
        const auto line = kv::modeltext::decodeUtf8 (lines[n]);
        // The name runs to the end of the line untrimmed and must match a catalogue name exactly,
        // or findTargetByName returns a negative row and the assertion stops the test.
        const auto name = kv::modeltext::encodeUtf8 (line.substr (nameAt + 2));
        const int row = kv::findTargetByName (name);
        ASSERT_GE (row, 0) << name;
        const auto& p = kv::kTargetProfiles[(std::size_t) row];

        const auto measuredBy = cell (line, measuredAt, revisionAt);
        const auto revision = cell (line, revisionAt, nameAt);
        // Every row is kept by name so that two known models can be checked against literal values
        // after the loop.
        byName[name] = {measuredBy, revision};
        // Unmeasured profiles print fixed placeholders, and their count must equal
        // kNumUnmeasuredModels.
        if (!p.measured)
        {
            ++unmeasured;
            EXPECT_EQ (measuredBy, "no measurement") << name;
            EXPECT_EQ (revision, "-") << name;
            continue;
        }
        EXPECT_EQ (measuredBy, p.measurementSource) << name;
        const std::string dataset = p.measurementDataset;
        const std::string commit = p.measurementRevision;
        // A measured row reads dataset@commit, or the dataset followed by "(revision not
        // recorded)" when the commit string is empty.
        EXPECT_EQ (revision, commit.empty() ? dataset + " (revision not recorded)" : dataset + "@" + commit) << name;
    }
    EXPECT_EQ (unmeasured, kv::kNumUnmeasuredModels);

    // Two rows as the measurement index gives them.
    EXPECT_EQ (byName["Sennheiser HD 560S"],
               (std::pair<std::string, std::string>{"oratory1990", "jaakkopasanen/AutoEq@105d625"}));
    EXPECT_EQ (byName["Apple AirPods Pro 2"],
               (std::pair<std::string, std::string>{"HypetheSonics (GRAS RA0045)",
                                                    "jaakkopasanen/AutoEq (revision not recorded)"}));

    // The short listing keeps its columns; --long makes no sense with --brands.
    EXPECT_EQ (runTool ({"models", "hd 600"}).outLines()[0].find ("measured by"), std::string::npos);
    // Combining --brands with --long must fail with a nonzero exit code and print nothing on
    // stdout.
    const auto refused = runTool ({"models", "--brands", "--long"});
    EXPECT_NE (refused.exitCode, 0);
    EXPECT_TRUE (refused.out.empty());
}
