/*
 * Checks the model search and lookup functions against the built-in catalogue. The source side
 * numbers its models from 0. The destination side keeps 0 for FLAT and puts record i−1 at index i.
 * Labels, brands and flags clamp out-of-range indices to the nearest end, while model ids exist
 * only for in-range records. Further tests cover the brand lists, splitting a query into words,
 * case-insensitive text handling and UTF-8. The last group checks the results of searchModels:
 * matching words, prefix-first ordering and the brand filter. Many expectations name catalogue
 * contents (record and brand counts, particular labels), so they must change with the catalogue.
 */
#include "catalogue/ModelSearch.h"
#include "catalogue/HeadphoneCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

using namespace ostrelo::kv;

namespace
{

// Turns result indices into their labels in the same order, so a search's ranking can be compared
// as strings.
std::vector<std::string> labelsOf (ModelSide side, const std::vector<int>& indices)
{
    std::vector<std::string> out;
    for (const int i : indices)
        out.emplace_back (labelForResult (side, i));
    return out;
}

// ASCII-only lower-casing, enough for the catalogue names these checks touch.
std::string asciiLower (std::string text)
{
    // The unsigned char cast keeps bytes above 0x7F from becoming negative values, which
    // std::tolower does not accept.
    for (auto& c : text)
        c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    return text;
}

// Split into two literals because a hex escape consumes every following hex digit, so "\x98DE"
// would be read as one escape.
const std::string roede = "R\xC3\x98"
                          "DE";

} // namespace

//==============================================================================
TEST (ModelSearchIndices, FollowTheProcessorsChoiceNumbering)
{
    // Source indices run from 0 to 329 (330 records). Destination indices run from 1 to 408, with
    // 0 taken by FLAT.
    EXPECT_EQ (firstModelIndex (ModelSide::source), 0);
    EXPECT_EQ (lastModelIndex (ModelSide::source), 329);
    EXPECT_EQ (firstModelIndex (ModelSide::destination), 1);
    EXPECT_EQ (lastModelIndex (ModelSide::destination), 408);

    // Destination index i names kTargetProfiles[i−1], while source index i names
    // kSourceProfiles[i].
    EXPECT_STREQ (labelForResult (ModelSide::destination, 1), kTargetProfiles[0].name);
    EXPECT_STREQ (labelForResult (ModelSide::destination, 408), kTargetProfiles[407].name);
    EXPECT_STREQ (labelForResult (ModelSide::source, 5), kSourceProfiles[5].name);

    EXPECT_EQ (modelIdForResult (ModelSide::destination, 1), kTargetProfiles[0].id);
    EXPECT_EQ (modelIdForResult (ModelSide::source, 0), kSourceProfiles[0].id);
}

TEST (ModelSearchIndices, LabelAndBrandLookupsClampButIdsDoNot)
{
    struct Case
    {
        ModelSide side;
        int index;
        const HeadphoneProfile* record; // nullptr: FLAT
        bool hasId;
    };
    // Below the range, the source side falls to record 0 and the destination side to FLAT. Above
    // the range, both fall to their last record. Only an in-range record index has a model id, so
    // neither a clamped index nor FLAT can be stored as one.
    const Case cases[] = {
        {ModelSide::source, -3, &kSourceProfiles[0], false},
        {ModelSide::source, 330, &kSourceProfiles[329], false},
        {ModelSide::source, 329, &kSourceProfiles[329], true},
        {ModelSide::destination, 0, nullptr, false},
        {ModelSide::destination, -7, nullptr, false},
        {ModelSide::destination, 409, &kTargetProfiles[407], false},
        {ModelSide::destination, 408, &kTargetProfiles[407], true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        // A null record means FLAT, whose label is kFlatResultLabel and whose brand is "FLAT".
        EXPECT_STREQ (labelForResult (c.side, c.index), c.record ? c.record->name : kFlatResultLabel);
        EXPECT_STREQ (brandForResult (c.side, c.index), c.record ? c.record->brand : "FLAT");
        EXPECT_EQ (modelIdForResult (c.side, c.index).empty(), !c.hasId);
    }
}

TEST (ModelSearchIndices, ModelIdsRoundTripAndUnknownIdsGiveMinusOne)
{
    // Every in-range index must map to an id that maps back to the same index, so ids are unique
    // on each side.
    for (const auto side : {ModelSide::source, ModelSide::destination})
        for (int i = firstModelIndex (side); i <= lastModelIndex (side); ++i)
            ASSERT_EQ (resultIndexForModelId (side, modelIdForResult (side, i)), i);

    EXPECT_EQ (resultIndexForModelId (ModelSide::source, ""), -1);
    EXPECT_EQ (resultIndexForModelId (ModelSide::destination, ""), -1);
    // FLAT has no id, so "FLAT" must not resolve to destination index 0.
    EXPECT_EQ (resultIndexForModelId (ModelSide::destination, "FLAT"), -1);
    EXPECT_EQ (resultIndexForModelId (ModelSide::source, "no-such-model"), -1);
    // Ids are case-sensitive.
    EXPECT_EQ (resultIndexForModelId (ModelSide::source, asciiLower (kSourceProfiles[3].id) + "X"), -1);
}

TEST (ModelSearchIndices, ConsumerCheckOnlyForFlaggedDestinations)
{
    int flagged = 0;
    for (int i = 1; i <= 408; ++i)
    {
        // Destination index i reads the flag of kTargetProfiles[i−1].
        EXPECT_EQ (isConsumerCheckResult (ModelSide::destination, i),
                   kTargetProfiles[(std::size_t) i - 1].consumerCheck);
        flagged += isConsumerCheckResult (ModelSide::destination, i) ? 1 : 0;
    }
    // At least one destination must be flagged, or the per-index comparison above would prove
    // nothing.
    EXPECT_GT (flagged, 0);
    EXPECT_FALSE (isConsumerCheckResult (ModelSide::destination, 0));

    // Source twins of consumer-check targets carry no flag, and the side rules anyway.
    for (int i = 0; i < 330; ++i)
        EXPECT_FALSE (isConsumerCheckResult (ModelSide::source, i));
}

// The measured flag follows each record. measuredModelCount must equal the number of records so
// flagged.
TEST (ModelSearchIndices, MeasuredFollowsTheRecordAndFlatCountsAsMeasured)
{
    int sourceMeasured = 0, targetMeasured = 0;
    for (int i = 0; i < 330; ++i)
    {
        EXPECT_EQ (isMeasuredResult (ModelSide::source, i), kSourceProfiles[(std::size_t) i].measured) << i;
        sourceMeasured += kSourceProfiles[(std::size_t) i].measured;
    }
    for (int i = 1; i <= 408; ++i)
    {
        EXPECT_EQ (isMeasuredResult (ModelSide::destination, i), kTargetProfiles[(std::size_t) i - 1].measured) << i;
        targetMeasured += kTargetProfiles[(std::size_t) i - 1].measured;
    }
    EXPECT_EQ (measuredModelCount (ModelSide::source), sourceMeasured);
    EXPECT_EQ (measuredModelCount (ModelSide::destination), targetMeasured);
    // The catalogue must hold an unmeasured target; otherwise a flag that always reads true would
    // pass.
    EXPECT_LT (targetMeasured, 408) << "the catalogue has models without data; this test needs one";

    // FLAT is the neutral reference itself; out-of-range indices clamp like the labels do.
    EXPECT_TRUE (isMeasuredResult (ModelSide::destination, 0));
    // A negative index clamps to FLAT, which counts as measured. Above the range, the flag comes
    // from the last record.
    EXPECT_TRUE (isMeasuredResult (ModelSide::destination, -4));
    EXPECT_EQ (isMeasuredResult (ModelSide::destination, 999), kTargetProfiles[407].measured);
    EXPECT_EQ (isMeasuredResult (ModelSide::source, -1), kSourceProfiles[0].measured);
}

//==============================================================================
TEST (ModelSearchBrands, AreDistinctSortedAndCounted)
{
    struct Case
    {
        ModelSide side;
        std::size_t count;
    };
    // Brands must come in strictly increasing compareIgnoreCase order, so no brand repeats, not
    // even in another case. The counts 92 and 97 follow the catalogue.
    for (const auto& c : {Case{ModelSide::source, 92}, Case{ModelSide::destination, 97}})
    {
        const auto brands = brandsFor (c.side);
        EXPECT_EQ (brands.size(), c.count);

        for (std::size_t i = 1; i < brands.size(); ++i)
            EXPECT_LT (modeltext::compareIgnoreCase (brands[i - 1], brands[i]), 0)
                << brands[i - 1] << " / " << brands[i];

        // Every record's brand is listed, and nothing else is.
        for (int i = firstModelIndex (c.side); i <= lastModelIndex (c.side); ++i)
            EXPECT_EQ (std::count (brands.begin(), brands.end(), brandForResult (c.side, i)), 1)
                << brandForResult (c.side, i);

        // FLAT is not a brand on either side, although brandForResult returns "FLAT" for
        // destination index 0.
        EXPECT_EQ (std::count (brands.begin(), brands.end(), "FLAT"), 0);
    }

    const auto destination = brandsFor (ModelSide::destination);
    // A brand with a non-ASCII letter must be listed in its UTF-8 form.
    EXPECT_NE (std::find (destination.begin(), destination.end(), roede), destination.end());
}

//==============================================================================
TEST (ModelSearchTokens, SplitAtSpacesOnlyAndDropBlankWords)
{
    struct Case
    {
        const char* text;
        std::vector<std::u32string> tokens;
    };
    // Only the space splits words. A tab stays inside a word ("hd\t600"), but a word made of a
    // lone tab is dropped as blank, as in "a \t b". Quotes stay part of their words. Words are
    // lower-cased through non-ASCII letters as well.
    const Case cases[] = {
        {"", {}},
        {"     ", {}},
        {"  HD 600 ", {U"hd", U"600"}},
        {"hd    600", {U"hd", U"600"}},
        {"hd\t600", {U"hd\t600"}},
        {"\"hd 600\"", {U"\"hd", U"600\""}},
        {"R\xC3\x98"
         "DE Nth",
         {U"r\u00F8de", U"nth"}},
        {"a \t b", {U"a", U"b"}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (modeltext::searchTokens (c.text), c.tokens) << c.text;
}

TEST (ModelSearchText, CaseMappingCoversLatinLettersWhateverTheLocale)
{
    struct Case
    {
        const char* a;
        const char* b;
        int sign;
    };
    // Case is ignored beyond ASCII. A prefix sorts before the longer text ("akg" before "AKG
    // K371"), and "b" sorts after "A" despite the upper-case A.
    const Case cases[] = {
        {"sony", "SONY", 0},
        {"R\xC3\x98"
         "DE",
         "r\xC3\xB8"
         "de",
         0},
        {"\xC3\x89tymotic", "\xC3\xA9TYMOTIC", 0},
        {"Razer",
         "R\xC3\x98"
         "DE",
         -1},
        {"akg", "AKG K371", -1},
        {"b", "A", 1},
        {"", "", 0},
    };

    for (const auto& c : cases)
    {
        const int r = modeltext::compareIgnoreCase (c.a, c.b);
        // Only the sign of the comparison is fixed: (r > 0) − (r < 0) reduces any result to −1, 0
        // or 1.
        EXPECT_EQ ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
        // Swapping the arguments must negate the exact result, not just its sign.
        EXPECT_EQ (modeltext::compareIgnoreCase (c.b, c.a), -r) << c.b << " / " << c.a;
    }

    EXPECT_EQ (modeltext::toLower (U'\u00D8'), U'\u00F8');
    EXPECT_EQ (modeltext::toUpper (U'\u00F8'), U'\u00D8');
    // U+00D7 lies among the Latin-1 capital letters, yet it must map to itself.
    EXPECT_EQ (modeltext::toLower (U'\u00D7'), U'\u00D7'); // multiplication sign has no case
    // Latin Extended-A letters map too, not only Latin-1 ones.
    EXPECT_EQ (modeltext::toLower (U'\u0141'), U'\u0142');
    EXPECT_EQ (modeltext::toUpper (U'\u0142'), U'\u0141');
}

TEST (ModelSearchText, Utf8RoundTripsAndSurvivesBrokenBytes)
{
    const std::string text = "R\xC3\x98"
                             "DE \xE2\x82\xAC \xF0\x9F\x8E\xA7";
    // Two-, three- and four-byte sequences must decode to single code points and encode back to
    // the same bytes.
    const auto decoded = modeltext::decodeUtf8 (text);
    EXPECT_EQ (decoded, U"R\u00D8DE \u20AC \U0001F3A7");
    EXPECT_EQ (modeltext::encodeUtf8 (decoded), text);

    // A truncated sequence keeps its bytes and the text after it.
    EXPECT_EQ (modeltext::decodeUtf8 ("a\xC3"), U"a\u00C3");
    EXPECT_EQ (modeltext::decodeUtf8 ("\xE2\x82x"), U"\u00E2\u0082x");
}

//==============================================================================
TEST (ModelSearchResults, SonyListsEveryLabelContainingItPrefixFirstThenAlphabetical)
{
    // Over the whole catalogue, the result set must equal every label that contains "sony"
    // ignoring ASCII case, computed independently by scanning all indices.
    for (const auto side : {ModelSide::source, ModelSide::destination})
    {
        const auto results = searchModels (side, "sony", "");

        std::vector<int> expected;
        for (int i = firstModelIndex (side); i <= lastModelIndex (side); ++i)
            if (asciiLower (labelForResult (side, i)).find ("sony") != std::string::npos)
                expected.push_back (i);

        auto sortedResults = results;
        std::sort (sortedResults.begin(), sortedResults.end());
        EXPECT_EQ (sortedResults, expected);
        ASSERT_FALSE (results.empty());

        for (std::size_t k = 1; k < results.size(); ++k)
        {
            const auto a = asciiLower (labelForResult (side, results[k - 1]));
            const auto b = asciiLower (labelForResult (side, results[k]));
            // rfind with start position 0 tests whether the label begins with the query.
            const bool aFirst = a.rfind ("sony", 0) == 0;
            const bool bFirst = b.rfind ("sony", 0) == 0;
            // As bools, aFirst >= bFirst forbids a label that only contains the query from
            // preceding one that starts with it.
            EXPECT_TRUE (aFirst >= bFirst) << a << " / " << b;
            if (aFirst == bFirst)
            {
                EXPECT_LT (modeltext::compareIgnoreCase (a, b), 0) << a << " / " << b;
            }
        }
    }

    // An upper-case query gives the same ranking. The first two names follow from the alphabetical
    // order within the prefix group.
    const auto source = labelsOf (ModelSide::source, searchModels (ModelSide::source, "SONY", ""));
    ASSERT_GE (source.size(), 3u);
    EXPECT_EQ (source[0], "Sony MDR-1000X");
    EXPECT_EQ (source[1], "Sony MDR-7506");
}

TEST (ModelSearchResults, LabelsThatOnlyContainTheQueryComeAfterThoseStartingWithIt)
{
    // Spaces around the query are ignored. The one label that merely contains AKG must come after
    // every label that starts with it.
    const auto labels = labelsOf (ModelSide::destination, searchModels (ModelSide::destination, " AKG ", ""));
    ASSERT_GE (labels.size(), 2u);
    EXPECT_EQ (labels.back(), "Samsung AKG EO-IG955");
    for (std::size_t k = 0; k + 1 < labels.size(); ++k)
        EXPECT_EQ (labels[k].rfind ("AKG", 0), 0u) << labels[k];
}

TEST (ModelSearchResults, EveryWordMustMatchInAnyOrder)
{
    struct Case
    {
        ModelSide side;
        const char* text;
        std::vector<std::string> labels;
    };
    // Each word must match somewhere in the label, in any order and with any spacing. An unmatched
    // word empties the result, and "flat" finds no source model.
    const Case cases[] = {
        {ModelSide::source, "hd 600", {"Sennheiser HD 600"}},
        {ModelSide::source, "600 hd", {"Sennheiser HD 600"}},
        {ModelSide::source, "  HD   600  ", {"Sennheiser HD 600"}},
        {ModelSide::destination, "hd 600", {"Sennheiser HD 600"}},
        {ModelSide::destination, "k371", {"AKG K371"}},
        {ModelSide::source, "hd 600 zzz", {}},
        {ModelSide::destination,
         "r\xC3\xB8"
         "de",
         {"R\xC3\x98"
          "DE NTH-100"}},
        {ModelSide::source, "flat", {}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (labelsOf (c.side, searchModels (c.side, c.text, "")), c.labels) << c.text;
}

TEST (ModelSearchResults, NoWordsListsEveryModelAlphabeticallyAndNeverFlat)
{
    for (const auto side : {ModelSide::source, ModelSide::destination})
    {
        for (const char* text : {"", "   "})
        {
            // A blank query lists every model of the side. FLAT (destination index 0) never
            // appears, while source index 0 is an ordinary model and appears once. EXPECT_LE lets
            // equal labels sit side by side.
            const auto results = searchModels (side, text, "");
            ASSERT_EQ ((int) results.size(), modelCount (side));
            EXPECT_EQ (std::count (results.begin(), results.end(), 0), side == ModelSide::source ? 1 : 0);
            for (std::size_t k = 1; k < results.size(); ++k)
                EXPECT_LE (modeltext::compareIgnoreCase (labelForResult (side, results[k - 1]),
                                                         labelForResult (side, results[k])),
                           0);
        }
    }
}

TEST (ModelSearchResults, BrandFilterIgnoresCaseAndCombinesWithWords)
{
    const std::vector<std::string> sonyThousands = {"Sony MDR-1000X", "Sony WH-1000XM2", "Sony WH-1000XM3",
                                                    "Sony WH-1000XM4", "Sony WH-1000XM5"};

    // The brand filter ignores case. With the words "1000" it narrows the results to the five Sony
    // models listed.
    for (const char* brand : {"Sony", "SONY", "sony"})
    {
        EXPECT_EQ (labelsOf (ModelSide::source, searchModels (ModelSide::source, "1000", brand)), sonyThousands)
            << brand;

        // Only spaces: no words, every model of the brand.
        const auto all = searchModels (ModelSide::source, "   ", brand);
        // A query of only spaces has no words, so it must equal the empty query and list all 15
        // Sony source models.
        EXPECT_EQ (all, searchModels (ModelSide::source, "", brand));
        EXPECT_EQ (all.size(), 15u);
        for (const int i : all)
            EXPECT_STREQ (brandForResult (ModelSide::source, i), "Sony");
    }

    // HIFIMAN HE1000 models contain 1000 but are not Sony.
    EXPECT_GT (searchModels (ModelSide::source, "1000", "").size(), sonyThousands.size());

    // A lower-case non-ASCII brand filter must match the upper-case brand.
    EXPECT_EQ (labelsOf (ModelSide::destination, searchModels (ModelSide::destination, "",
                                                               "r\xC3\xB8"
                                                               "de")),
               std::vector<std::string> ({"R\xC3\x98"
                                          "DE NTH-100"}));
    // An unknown brand filters everything out, even with no words.
    EXPECT_TRUE (searchModels (ModelSide::source, "", "No Such Brand").empty());
}
