/*
 * Tests the built-in headphone tables, kSourceProfiles and kTargetProfiles, against rules restated
 * here from scratch: how ids are made from names, which rows each table holds and in what order,
 * the flags and grades per form factor, brand prefixes, the lookup functions and the frequency
 * grid. The helpers in the anonymous namespace restate each rule without using the table
 * generator, so a change to the tables or to the generator shows up as a failed expectation. Many
 * tests pin exact counts and row numbers, so adding, removing or reordering profiles means
 * updating these numbers together.
 */
#include "catalogue/HeadphoneCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace ostrelo::kv;

namespace
{

// Written independently of the generator: lower case, every run of other
// characters becomes one '-', no '-' at either end.
std::string slugOf (const std::string& name)
{
    // pendingDash is only set once something has been written, so leading separators vanish, and
    // it only acts when the next kept character arrives, so trailing ones vanish too: " T+A!"
    // gives "t-a".
    std::string out;
    bool pendingDash = false;
    for (unsigned char c : name)
    {
        const char lower = static_cast<char> (std::tolower (c));
        // Only ASCII letters and digits are kept; every byte of a multi-byte character fails this
        // test, so a non-ASCII letter inside a name turns into a dash.
        const bool keep = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9');
        if (!keep)
        {
            pendingDash = !out.empty();
            continue;
        }
        if (pendingDash)
            out += '-';
        pendingDash = false;
        out += lower;
    }
    return out;
}

const char* formWord (std::uint8_t formFactor)
{
    // The codes follow the formFactor values the tests below rely on: 0 over-ear, 1 in-ear, 2
    // earbud; any other value yields "?", which makes the id prefix test fail for that row.
    switch (formFactor)
    {
        case 0:
            return "over-ear";
        case 1:
            return "in-ear";
        case 2:
            return "earbud";
        default:
            return "?";
    }
}

std::string lowerCase (std::string s)
{
    // The cast through unsigned char keeps bytes above 127 from reaching tolower as negative
    // values, which it does not accept.
    for (auto& c : s)
        c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    return s;
}

template <std::size_t N>
std::set<std::string> distinctBrands (const std::array<HeadphoneProfile, N>& table)
{
    // Brands are compared without case, so spellings that differ only in case count as one.
    std::set<std::string> brands;
    for (const auto& p : table)
        brands.insert (lowerCase (p.brand));
    return brands;
}

// Target rows that have no source twin.
const std::vector<int> targetOnlyOverEarRows{137, 151, 153, 161, 162, 165, 178, 184};

bool sameText (const char* a, const char* b)
{
    return std::strcmp (a, b) == 0;
}

} // namespace

TEST (CatalogueSlug, FollowsTheSlugRule)
{
    const struct
    {
        const char* name;
        const char* slug;
    } cases[] = {
        {"Sennheiser HD 600", "sennheiser-hd-600"},
        {"RØDE NTH-100", "r-de-nth-100"},
        {"Creative Aurvana Live!", "creative-aurvana-live"},
        {"T+A Solitaire P", "t-a-solitaire-p"},
        {"Beats Studio Buds +", "beats-studio-buds"},
        {"Steven Slate Audio VSX (passive plugin inactive))", "steven-slate-audio-vsx-passive-plugin-inactive"},
        {"Stax SR-007A v2.9", "stax-sr-007a-v2-9"},
    };
    // The cases cover a run of separators inside a name, trailing "+" and ")" that vanish, and a
    // dot between digits that becomes a dash.
    for (const auto& c : cases)
        EXPECT_EQ (slugOf (c.name), c.slug) << c.name;
}

TEST (CatalogueIds, AreRebuiltFromNameFormAndDigitsAndUnique)
{
    // Each id must be the name's slug, the form word and exactly 8 lowercase hex digits, joined by
    // '-'; ASSERT_EQ on the length ends that table's check before substr or the iterator
    // arithmetic could run past a short id.
    const auto check = [] (const auto& table, const char* tableName)
    {
        std::set<std::string> ids, names;
        for (std::size_t row = 0; row < table.size(); ++row)
        {
            const auto& p = table[row];
            SCOPED_TRACE (std::string (tableName) + " row " + std::to_string (row) + " " + p.name);
            const std::string id = p.id;
            const std::string prefix = slugOf (p.name) + "-" + formWord (p.formFactor) + "-";
            ASSERT_EQ (id.size(), prefix.size() + 8) << id;
            EXPECT_EQ (id.substr (0, prefix.size()), prefix);
            EXPECT_TRUE (std::all_of (id.end() - 8, id.end(),
                                      [] (char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
                << id;
            ids.insert (id);
            names.insert (p.name);
        }
        // Equal set and table sizes show that no id and no name repeats within a table.
        EXPECT_EQ (ids.size(), table.size());
        EXPECT_EQ (names.size(), table.size());
    };
    check (kSourceProfiles, "source");
    check (kTargetProfiles, "target");
}

TEST (CatalogueTables, OrderAndEnds)
{
    EXPECT_STREQ (kSourceProfiles.front().name, "Sennheiser HD 600");
    EXPECT_STREQ (kSourceProfiles.back().name, "Stax SR-X9000");
    EXPECT_STREQ (kTargetProfiles.front().name, "Sennheiser HD 600");
    EXPECT_STREQ (kTargetProfiles.back().name, "OnePlus Buds 3");
    EXPECT_STREQ (kTargetProfiles[24].name, "Sony MDR-7506");
    EXPECT_STREQ (kSourceProfiles[24].name, "Sony MDR-7506");

    int inEar = 0, earbud = 0;
    for (std::size_t row = 0; row < kTargetProfiles.size(); ++row)
    {
        const auto form = kTargetProfiles[row].formFactor;
        // Over-ear rows are exactly the first 338 target rows; with 408 rows in all, the 70 that
        // follow must split into 62 in-ear and 8 earbud, which leaves no room for any other form.
        EXPECT_EQ (form == 0, row < 338) << "row " << row;
        inEar += form == 1;
        earbud += form == 2;
    }
    EXPECT_EQ (inEar, 62);
    EXPECT_EQ (earbud, 8);
}

TEST (CatalogueTables, SourceRowsAreTheOverEarTargetsInOrderMinusEight)
{
    std::vector<int> expectedTargetRows;
    // Taking the eight target-only rows out of the first 338 leaves 330, which must be the source
    // table's size; source row s is then the s-th row left.
    for (int row = 0; row < 338; ++row)
        if (std::find (targetOnlyOverEarRows.begin(), targetOnlyOverEarRows.end(), row) == targetOnlyOverEarRows.end())
            expectedTargetRows.push_back (row);
    ASSERT_EQ (expectedTargetRows.size(), kSourceProfiles.size());

    for (std::size_t s = 0; s < kSourceProfiles.size(); ++s)
        EXPECT_STREQ (kSourceProfiles[s].id, kTargetProfiles[static_cast<std::size_t> (expectedTargetRows[s])].id)
            << "source " << s;

    // The first gap shifts every later source index.
    EXPECT_STREQ (kSourceProfiles[136].id, kTargetProfiles[136].id);
    // Row 137 is the first target-only row, so source 137 is target 138, and all eight gaps
    // together move the last source row, 329, to target 337.
    EXPECT_STREQ (kSourceProfiles[137].id, kTargetProfiles[138].id);
    EXPECT_STREQ (kSourceProfiles[329].id, kTargetProfiles[337].id);
}

TEST (CatalogueTables, TwinsDifferOnlyInConsumerCheck)
{
    for (std::size_t s = 0; s < kSourceProfiles.size(); ++s)
    {
        const auto& src = kSourceProfiles[s];
        // Twins are matched by id, so a source id missing from the targets fails here and stops
        // the test.
        const int row = findTargetById (src.id);
        ASSERT_GE (row, 0) << src.id;
        const auto& tgt = kTargetProfiles[static_cast<std::size_t> (row)];
        SCOPED_TRACE (src.id);
        EXPECT_TRUE (sameText (src.name, tgt.name));
        EXPECT_TRUE (sameText (src.brand, tgt.brand));
        EXPECT_TRUE (sameText (src.measurementSource, tgt.measurementSource));
        EXPECT_TRUE (sameText (src.measurementRig, tgt.measurementRig));
        EXPECT_EQ (src.grade, tgt.grade);
        EXPECT_EQ (src.formFactor, tgt.formFactor);
        EXPECT_EQ (src.listeningReference, tgt.listeningReference);
        EXPECT_EQ (src.bandLevelsDb, tgt.bandLevelsDb);
        EXPECT_EQ (src.responseDb, tgt.responseDb);
        // consumerCheck is the only field allowed to differ, and a source row must never have it
        // set; target row 85 in the next test is a checked twin.
        EXPECT_FALSE (src.consumerCheck);
    }
}

TEST (CatalogueTables, TellingRows)
{
    const struct
    {
        bool sourceTable;
        int row;
        const char* id;
        const char* name;
        const char* brand;
        char grade;
        int form;
        bool reference;
        bool check;
        const char* rig;
    } cases[] = {
        {true, 0, "sennheiser-hd-600-over-ear-7068c21c", "Sennheiser HD 600", "Sennheiser", 'A', 0, false, false, ""},
        {false, 0, "sennheiser-hd-600-over-ear-7068c21c", "Sennheiser HD 600", "Sennheiser", 'A', 0, false, false, ""},
        {true, 24, "sony-mdr-7506-over-ear-13120e7e", "Sony MDR-7506", "Sony", 'A', 0, false, false, ""},
        {false, 24, "sony-mdr-7506-over-ear-13120e7e", "Sony MDR-7506", "Sony", 'A', 0, false, false, ""},
        {false, 85, "apple-airpods-max-over-ear-75478074", "Apple AirPods Max", "Apple", 'A', 0, false, true, ""},
        {true, 85, "apple-airpods-max-over-ear-75478074", "Apple AirPods Max", "Apple", 'A', 0, false, false, ""},
        {false, 338, "apple-airpods-2-earbud-5efbe967", "Apple AirPods 2", "Apple", 'B', 2, true, true, ""},
        {false, 342, "apple-airpods-pro-2-in-ear-09140f6c", "Apple AirPods Pro 2", "Apple", 'A', 1, true, true,
         "GRAS RA0045"},
        {false, 407, "oneplus-buds-3-in-ear-f7d1156f", "OnePlus Buds 3", "OnePlus", 'B', 1, true, true, ""},
        {true, 43, "r-de-nth-100-over-ear-acec48c0",
         "R\xC3\x98"
         "DE NTH-100",
         "R\xC3\x98"
         "DE",
         'A', 0, false, false, ""},
    };
    for (const auto& c : cases)
    {
        // Each case pins one row in full; the same model at row 85 is checked in the target table
        // and unchecked in the source table.
        const auto& p = c.sourceTable ? kSourceProfiles[static_cast<std::size_t> (c.row)]
                                      : kTargetProfiles[static_cast<std::size_t> (c.row)];
        SCOPED_TRACE (std::string (c.sourceTable ? "source " : "target ") + std::to_string (c.row));
        EXPECT_STREQ (p.id, c.id);
        EXPECT_STREQ (p.name, c.name);
        EXPECT_STREQ (p.brand, c.brand);
        EXPECT_EQ (p.grade, c.grade);
        EXPECT_EQ (p.formFactor, c.form);
        EXPECT_EQ (p.listeningReference, c.reference);
        EXPECT_EQ (p.consumerCheck, c.check);
        EXPECT_STREQ (p.measurementRig, c.rig);
    }
}

TEST (CatalogueBrands, NamesStartWithTheLongestMatchingBrand)
{
    // Counted without case, the target table has five brands the source table lacks.
    EXPECT_EQ (distinctBrands (kSourceProfiles).size(), 92u);
    EXPECT_EQ (distinctBrands (kTargetProfiles).size(), 97u);

    std::set<std::string> brands;
    for (const auto& p : kTargetProfiles)
        brands.insert (p.brand);
    for (const auto& p : kTargetProfiles)
    {
        const std::string name = p.name;
        const std::string brand = p.brand;
        // rfind at position 0 tests for a prefix: each name must start with its own brand followed
        // by a blank.
        EXPECT_EQ (name.rfind (brand + " ", 0), 0u) << name;
        for (const auto& other : brands)
        {
            // No longer brand from the table may also prefix the name, so the brand chosen is the
            // longest match; this set keeps case, unlike distinctBrands.
            const bool longerBrandMatches = other.size() > brand.size() && name.rfind (other + " ", 0) == 0;
            EXPECT_FALSE (longerBrandMatches) << name << " should have brand " << other;
        }
    }

    // Names where a shorter brand wins or a multi-word brand must not be cut.
    EXPECT_STREQ (kTargetProfiles[289].brand, "Sivga");
    EXPECT_STREQ (kTargetProfiles[353].brand, "Samsung");
    EXPECT_STREQ (kTargetProfiles[76].brand, "Dan Clark Audio");
    EXPECT_STREQ (kTargetProfiles[287].brand, "Rosson Audio Design");
}

TEST (CatalogueFlags, CountsAndPlacement)
{
    // The 23 over-ear rows expected to carry consumerCheck, in the row order the loop collects
    // them in.
    const std::vector<int> consumerOverEars{85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95, 114,
                                            157, 158, 172, 230, 243, 244, 245, 247, 258, 270, 333};
    int references = 0, gradeB = 0;
    std::vector<int> checkedOverEars;
    std::map<std::string, int> rigs;
    for (std::size_t row = 0; row < kTargetProfiles.size(); ++row)
    {
        const auto& p = kTargetProfiles[row];
        SCOPED_TRACE ("target " + std::to_string (row));
        const bool inEarOrEarbud = p.formFactor != 0;
        // listeningReference follows the form factor exactly, set on every in-ear and earbud row
        // and clear on every over-ear row, and every in-ear or earbud row must also be checked.
        EXPECT_EQ (p.listeningReference, inEarOrEarbud);
        if (inEarOrEarbud)
            EXPECT_TRUE (p.consumerCheck);
        else if (p.consumerCheck)
            checkedOverEars.push_back (static_cast<int> (row));
        references += p.listeningReference;
        // Grade B is only allowed on in-ear and earbud rows; every other row must be grade A.
        if (p.grade == 'B')
        {
            ++gradeB;
            EXPECT_TRUE (inEarOrEarbud);
        }
        else
            EXPECT_EQ (p.grade, 'A');
        ++rigs[p.measurementRig];
    }
    // The 70 references are the 70 rows past 338, and 388 + 10 + 5 + 3 + 2 = 408 rigs gives one
    // per target row.
    EXPECT_EQ (references, 70);
    EXPECT_EQ (checkedOverEars, consumerOverEars);
    EXPECT_EQ (gradeB, 35);
    EXPECT_EQ (rigs, (std::map<std::string, int>{
                         {"", 388}, {"Bruel & Kjaer 5128", 10}, {"GRAS RA0045", 5}, {"711", 3}, {"HMS II.3", 2}}));

    // Every source row is an over-ear row with no flags, grade A and no rig.
    for (const auto& p : kSourceProfiles)
    {
        EXPECT_EQ (p.formFactor, 0) << p.id;
        EXPECT_FALSE (p.listeningReference || p.consumerCheck) << p.id;
        EXPECT_EQ (p.grade, 'A') << p.id;
        EXPECT_STREQ (p.measurementRig, "") << p.id;
    }
}

TEST (CatalogueFlags, FormFactorAloneMakesAListeningReference)
{
    // The test works on a copy, so the table is untouched; in-ear and earbud forms make a
    // reference on their own, while for an over-ear copy the listeningReference field decides.
    HeadphoneProfile p = kTargetProfiles[0];
    EXPECT_FALSE (isListeningReference (p));
    p.formFactor = 1;
    EXPECT_TRUE (isListeningReference (p));
    p.formFactor = 2;
    EXPECT_TRUE (isListeningReference (p));
    p.formFactor = 0;
    p.listeningReference = true;
    EXPECT_TRUE (isListeningReference (p));

    for (std::size_t row = 338; row < kTargetProfiles.size(); ++row)
        EXPECT_TRUE (isListeningReference (kTargetProfiles[row])) << row;
}

TEST (CatalogueLookups, IndicesAreClamped)
{
    // sourceProfile clamps its index to 0..329, so -5 and 1000 give the first and the last row
    // instead of failing.
    EXPECT_EQ (&sourceProfile (-5), &kSourceProfiles[0]);
    EXPECT_STREQ (sourceProfile (-5).name, "Sennheiser HD 600");
    EXPECT_EQ (&sourceProfile (0), &kSourceProfiles[0]);
    EXPECT_EQ (&sourceProfile (137), &kSourceProfiles[137]);
    EXPECT_EQ (&sourceProfile (329), &kSourceProfiles[329]);
    EXPECT_EQ (&sourceProfile (1000), &kSourceProfiles[329]);

    // targetProfile counts from 1, with 0 and below meaning none (null); destination n is row n -
    // 1, and anything past 408 gives the last row.
    EXPECT_EQ (targetProfile (0), nullptr);
    EXPECT_EQ (targetProfile (-1), nullptr);
    EXPECT_EQ (targetProfile (1), &kTargetProfiles[0]);
    EXPECT_EQ (targetProfile (25), &kTargetProfiles[24]);
    EXPECT_EQ (targetProfile (408), &kTargetProfiles[407]);
    EXPECT_EQ (targetProfile (409), &kTargetProfiles[407]);
}

TEST (CatalogueLookups, FindByIdAndName)
{
    const std::string sonyId = kTargetProfiles[24].id;
    const std::string inEarId = kTargetProfiles[342].id;
    const std::string targetOnlyOverEar = kTargetProfiles[137].id;
    const struct
    {
        std::string text;
        int sourceRow;
        int targetRow;
    } byId[] = {
        {sonyId, 24, 24},
        {kTargetProfiles[138].id, 137, 138},
        {kTargetProfiles[407].id, -1, 407},
        {inEarId, -1, 342},
        {targetOnlyOverEar, -1, 137},
        {"", -1, -1},
        {"FLAT", -1, -1},
        {"SONY-MDR-7506-OVER-EAR-13120E7E", -1, -1},
        {sonyId.substr (0, sonyId.size() - 1), -1, -1},
        {sonyId + " ", -1, -1},
        {"Sony MDR-7506", -1, -1},
    };
    // Ids match only exactly: other case, a missing last character, a trailing blank or a display
    // name all give -1, and a target-only id gives -1 from findSourceById.
    for (const auto& c : byId)
    {
        EXPECT_EQ (findSourceById (c.text), c.sourceRow) << '"' << c.text << '"';
        EXPECT_EQ (findTargetById (c.text), c.targetRow) << '"' << c.text << '"';
    }

    // Names also match only exactly, case included, and an id is not taken for a name.
    EXPECT_EQ (findTargetByName ("Sony MDR-7506"), 24);
    EXPECT_EQ (findTargetByName ("OnePlus Buds 3"), 407);
    EXPECT_EQ (findTargetByName ("sony mdr-7506"), -1);
    EXPECT_EQ (findTargetByName (""), -1);
    EXPECT_EQ (findTargetByName (sonyId), -1);

    // A new instance (and the web tool) starts on Sony MDR-7506, destination 25.
    EXPECT_EQ (defaultDestinationIndex(), 25);

    // Every record is found at its own row, through a view that is not
    // null-terminated at the id's end.
    for (std::size_t row = 0; row < kTargetProfiles.size(); ++row)
    {
        // The 'x' right after the id makes any lookup that reads past the view's length see a
        // different id and miss the row.
        const std::string padded = std::string (kTargetProfiles[row].id) + "x";
        EXPECT_EQ (findTargetById (std::string_view (padded.data(), padded.size() - 1)), static_cast<int> (row));
    }
}

TEST (CatalogueFrequencies, TwelfthOctaveGridRoundedToHundredths)
{
    for (std::size_t i = 0; i < kResponseFrequenciesHz.size(); ++i)
    {
        // Point i lies i twelfths of an octave above 20 Hz; for i = 1, 20 * 2^(1/12) is about
        // 21.189, which rounds to 21.19.
        const double exact = 20.0 * std::pow (2.0, static_cast<double> (i) / 12.0);
        EXPECT_NEAR (kResponseFrequenciesHz[i], std::round (exact * 100.0) / 100.0, 1e-9) << i;
    }
    // Every twelfth point is an exact doubling with nothing to round: 20 * 2^5 = 640 at point 60,
    // 20 * 2^9 = 10240 at 108 and 20 * 2^10 = 20480 at 120.
    EXPECT_EQ (kResponseFrequenciesHz[0], 20.0);
    EXPECT_EQ (kResponseFrequenciesHz[1], 21.19);
    EXPECT_EQ (kResponseFrequenciesHz[12], 40.0);
    EXPECT_EQ (kResponseFrequenciesHz[60], 640.0);
    EXPECT_EQ (kResponseFrequenciesHz[108], 10240.0);
    EXPECT_EQ (kResponseFrequenciesHz[120], 20480.0);
}
