// An imported model as a record: its name, its form, and what a saved project
// may hand back in place of a curve.
#include "catalogue/ImportedProfile.h"
#include "catalogue/HeadphoneCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ostrelo::kv;

namespace
{
// Copies the record's fixed-size response array into a vector, the shape fromStored takes, so a
// test can rebuild an import from catalogue data and alter single points of it.
std::vector<double> curveOf (const HeadphoneProfile& record)
{
    return {record.responseDb.begin(), record.responseDb.end()};
}
} // namespace

// An import rebuilt from a catalogue curve must come back with the given name, an empty id and
// both the imported and measured flags set. Its curve and band levels must equal the catalogue's
// exactly, with no tolerance.
TEST (ImportedProfile, IsARecordLikeTheCataloguesMarkedAsImported)
{
    const auto& hd650 = kTargetProfiles[(std::size_t) findTargetByName ("Sennheiser HD 650")];
    const auto imported = ImportedProfile::fromStored ("My HD 650", 0, curveOf (hd650));
    ASSERT_NE (imported, nullptr);
    const auto& p = imported->profile();

    EXPECT_STREQ (p.name, "My HD 650");
    EXPECT_STREQ (p.id, "");
    EXPECT_TRUE (p.imported);
    EXPECT_TRUE (p.measured);
    EXPECT_EQ (p.responseDb, hd650.responseDb);
    EXPECT_EQ (p.bandLevelsDb, hd650.bandLevelsDb) << "band levels follow from the curve as in the catalogue";
    // Form 0 must not count as a listening reference, and form 1 must; formFromWord maps these
    // numbers to over-ear and in-ear.
    EXPECT_FALSE (isListeningReference (p));

    const auto inEar = ImportedProfile::fromStored ("Buds", 1, curveOf (hd650));
    ASSERT_NE (inEar, nullptr);
    EXPECT_TRUE (isListeningReference (inEar->profile()));
}

// cleanName trims the ends and turns each newline or tab into one space. When nothing printable is
// left it falls back to defaultName, and it cuts by characters: 79 letters plus two two-byte
// characters make 81 characters, which come back as 80.
TEST (ImportedProfile, KeepsNamesPrintableAndShort)
{
    struct Case
    {
        std::string given, kept;
    };
    // The non-ASCII literal is split into two adjacent strings because a hex escape takes in every
    // hex digit that follows it, so the letters after it would otherwise join the escape.
    const Case cases[] = {
        {"  My HD 650 ", "My HD 650"},
        {"Line\nbreak\ttab", "Line break tab"},
        {"", ImportedProfile::defaultName},
        {"\n\t ", ImportedProfile::defaultName},
        {"R\xC3\x98"
         "DE NTH-100",
         "R\xC3\x98"
         "DE NTH-100"},
        {std::string (200, 'x'), std::string (ImportedProfile::maxNameLength, 'x')},
        // 79 characters and a two-byte one: cut by characters, not bytes.
        {std::string (79, 'a') + "\xC3\xA9\xC3\xA9", std::string (79, 'a') + "\xC3\xA9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (ImportedProfile::cleanName (c.given), c.kept) << c.given;
}

TEST (ImportedProfile, StoredPartsThatAreNoCurveAreRefused)
{
    // Catalogue row 0 serves as a valid curve; each variant below changes one point, so a refusal
    // can only come from that point.
    const auto good = curveOf (kTargetProfiles[0]);
    auto withNan = good;
    withNan[60] = std::numeric_limits<double>::quiet_NaN();
    auto tooHigh = good;
    // 40 dB lies above 27.7 dB, and -11.74 one 0.01 dB step below -11.73 dB; these are the bounds
    // the catalogue's own curves are checked against.
    tooHigh[3] = 40.0;
    auto tooLow = good;
    tooLow[3] = -11.74;
    auto unrounded = good;
    unrounded[5] = 1.234567;

    EXPECT_NE (ImportedProfile::fromStored ("ok", 2, good), nullptr);
    EXPECT_EQ (ImportedProfile::fromStored ("form", 3, good), nullptr);
    EXPECT_EQ (ImportedProfile::fromStored ("form", -1, good), nullptr);
    EXPECT_EQ (ImportedProfile::fromStored ("short", 0, std::vector<double> (good.begin(), good.end() - 1)), nullptr);
    EXPECT_EQ (ImportedProfile::fromStored ("nan", 0, withNan), nullptr);
    EXPECT_EQ (ImportedProfile::fromStored ("high", 0, tooHigh), nullptr);
    EXPECT_EQ (ImportedProfile::fromStored ("low", 0, tooLow), nullptr);

    // Values between the 0.01 dB steps are put back on them.
    const auto rounded = ImportedProfile::fromStored ("rounded", 0, unrounded);
    ASSERT_NE (rounded, nullptr);
    // 1.234567 lies between the steps 1.23 and 1.24, nearer 1.23, and exactly that value is
    // expected back.
    EXPECT_EQ (rounded->profile().responseDb[5], 1.23);
}

TEST (ImportedProfile, NamesAndFormsFromFilesAndWords)
{
    // Directories are stripped for both slash styles and only the last extension goes; a name with
    // no extension, or with only a leading dot, stays whole. formFromWord ignores case and gives
    // nullopt for an unknown word.
    EXPECT_EQ (nameFromFilePath ("/home/me/Measurements/My HD 650.csv"), "My HD 650");
    EXPECT_EQ (nameFromFilePath ("C:\\Users\\me\\buds.v2.txt"), "buds.v2");
    EXPECT_EQ (nameFromFilePath ("noextension"), "noextension");
    EXPECT_EQ (nameFromFilePath (".hidden"), ".hidden");

    EXPECT_EQ (formFromWord ("over-ear"), std::optional<std::uint8_t> (0));
    EXPECT_EQ (formFromWord ("In-Ear"), std::optional<std::uint8_t> (1));
    EXPECT_EQ (formFromWord ("earbud"), std::optional<std::uint8_t> (2));
    EXPECT_EQ (formFromWord ("open"), std::nullopt);
    EXPECT_STREQ (formWord (1), "in-ear");

    const auto refused = importMeasurement ("20,1\n", 0, "x");
    EXPECT_EQ (refused.profile, nullptr);
    EXPECT_NE (refused.error.find ("at least 64"), std::string::npos) << refused.error;
}

// The recent lists name an import by this id: it must come back the same for
// the same import and differ when any part of it differs.
TEST (ImportedProfile, ContentIdFollowsNameFormAndCurve)
{
    const auto& hd650 = kTargetProfiles[(std::size_t) findTargetByName ("Sennheiser HD 650")];
    auto curve = curveOf (hd650);
    // The id follows the name as cleanName keeps it, so the trailing space in others[0] gives the
    // same id. A changed character, another form or one 0.01 dB step at point 60 each give a
    // different id.
    const auto id = ImportedProfile::fromStored ("My HD 650", 0, curve)->contentId();
    EXPECT_TRUE (ImportedProfile::isContentId (id)) << id;
    EXPECT_EQ (ImportedProfile::fromStored ("My HD 650", 0, curve)->contentId(), id);

    auto moved = curve;
    moved[60] += 0.01;
    const std::string others[] = {
        ImportedProfile::fromStored ("My HD 650 ", 0, curve)->contentId(), // the same name once kept
        ImportedProfile::fromStored ("My HD 651", 0, curve)->contentId(),
        ImportedProfile::fromStored ("My HD 650", 1, curve)->contentId(),
        ImportedProfile::fromStored ("My HD 650", 0, moved)->contentId(),
    };
    EXPECT_EQ (others[0], id);
    for (std::size_t i = 1; i < std::size (others); ++i)
        EXPECT_NE (others[i], id) << i;

    // Refused here: a catalogue id, uppercase hex, 15 or 17 hex digits after the prefix, the bare
    // prefix and the empty string.
    for (const char* text : {hd650.id, "imported-0123456789ABCDEF", "imported-0123456789abcde", "", "imported-",
                             "imported-0123456789abcdef0"})
        EXPECT_FALSE (ImportedProfile::isContentId (text)) << text;
}
