// Loading and saving "ui-state.json": key rules, repairs and failure behaviour.
#include "storage/UiStateFile.h"
#include "storage/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace ostrelo::kv
{
namespace
{
using test::TempFolder;

// The same site as the notice tests. noticeUrl is checked against its base when loading.
const NoticeSettings site{"https://maker.test/", "https://maker.test/kavorin/", "maker.test"};

/** A state whose every field differs from the start values, to show what a load leaves alone. */
UiState touchedState()
{
    // Starts from the site's defaults so the edits below are the only differences.
    auto state = UiState::defaultsFor (site);
    state.recentSourceIds = {"old-source"};
    state.recentTargetIds = {"old-target"};
    state.noticeEnabled = false;
    state.noticeLine1 = "Old line 1";
    state.noticeLine2 = "Old line 2";
    state.noticeUrl = "https://maker.test/old";
    state.noticeLastCheckMs = 123;
    state.noticeRefreshHours = 7;
    return state;
}

void writeStateFile (const juce::File& folder, const juce::String& text)
{
    // Creates the folder first, because replaceWithText writes the file but the test folder may
    // not hold the target folder yet.
    folder.createDirectory();
    ASSERT_TRUE (UiStateFile::fileIn (folder).replaceWithText (text));
}

TEST (UiStateFile, NoFileLoadsNothingAndSaveCreatesFolderAndFile)
{
    TempFolder temp;
    // Two levels that do not exist yet, so the save below has to create both of them.
    const auto folder = temp.path().getChildFile ("Ostrelo").getChildFile ("Kavorin");

    auto state = UiState::defaultsFor (site);
    // With no file present, load changes nothing, not even the lists.
    UiStateFile::load (folder, state, site);
    EXPECT_EQ (state, UiState::defaultsFor (site));
    EXPECT_TRUE (state.recentSourceIds.isEmpty());
    EXPECT_TRUE (state.recentTargetIds.isEmpty());

    state.noticeLastCheckMs = 1700000000123;
    // A 64-bit time is set so the round trip also covers a value too large for 32 bits.
    ASSERT_TRUE (UiStateFile::save (folder, state));
    const auto file = UiStateFile::fileIn (folder);
    ASSERT_TRUE (file.existsAsFile());

    // The reload starts from a state where every field differs, so equality shows that every field
    // was read back.
    UiState reloaded = touchedState();
    UiStateFile::load (folder, reloaded, site);
    EXPECT_EQ (reloaded, state);
}

TEST (UiStateFile, SaveWritesTheEightKeysInOrderOnOneLineWithoutByteOrderMark)
{
    TempFolder temp;
    auto state = touchedState();
    state.recentSourceIds = {"a", "b"};
    state.noticeLastCheckMs = 1700000000123;
    ASSERT_TRUE (UiStateFile::save (temp.path(), state));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (UiStateFile::fileIn (temp.path()).loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 3u);
    // 0xEF is the first byte of a UTF-8 byte-order mark.
    EXPECT_NE ((unsigned char) bytes[0], 0xEF) << "no UTF-8 byte-order mark";

    const auto text = bytes.toString();
    // With neither CR nor LF present, the text is a single line.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.startsWith ("{"));

    // The eight key names, in the order save must write them.
    const char* keys[] = {"\"recentSource\"", "\"recentTarget\"", "\"noticeEnabled\"",     "\"noticeLine1\"",
                          "\"noticeLine2\"",  "\"noticeUrl\"",    "\"noticeLastCheckMs\"", "\"noticeRefreshHours\""};
    int previous = -1;
    for (auto* key : keys)
    {
        const auto at = text.indexOf (key);
        // The first position of each key must come after the previous one. A missing key gives -1
        // and fails.
        EXPECT_GT (at, previous) << key;
        previous = at;
    }

    auto object = juce::JSON::parse (text);
    ASSERT_TRUE (object.isObject());
    EXPECT_TRUE (object["recentSource"].isArray());
    EXPECT_TRUE (object["noticeEnabled"].isBool());
    // 1700000000123 does not fit in 32 bits, so it must be stored as a 64-bit integer.
    EXPECT_TRUE (object["noticeLastCheckMs"].isInt64());
    EXPECT_EQ (static_cast<juce::int64> (object["noticeLastCheckMs"]), 1700000000123);
    EXPECT_TRUE (object["noticeRefreshHours"].isInt());
}

struct LoadCase
{
    const char* name;
    const char* fileText;
    std::function<void (UiState&)> expect; // edits touchedState() into what the load must give
};

class UiStateLoad : public ::testing::TestWithParam<LoadCase>
{
};

// Each case writes its own text, loads it over touchedState() and compares the result with
// touchedState() after that case's edits.
TEST_P (UiStateLoad, GivesTheRepairedState)
{
    TempFolder temp;
    writeStateFile (temp.path(), GetParam().fileText);

    auto loaded = touchedState();
    UiStateFile::load (temp.path(), loaded, site);

    auto expected = touchedState();
    GetParam().expect (expected);
    // The lists are joined with "|" so a failure shows both lists as readable text.
    EXPECT_EQ (loaded.recentSourceIds.joinIntoString ("|"), expected.recentSourceIds.joinIntoString ("|"));
    EXPECT_EQ (loaded.recentTargetIds.joinIntoString ("|"), expected.recentTargetIds.joinIntoString ("|"));
    EXPECT_EQ (loaded.noticeEnabled, expected.noticeEnabled);
    EXPECT_EQ (loaded.noticeLine1, expected.noticeLine1);
    EXPECT_EQ (loaded.noticeLine2, expected.noticeLine2);
    EXPECT_EQ (loaded.noticeUrl, expected.noticeUrl);
    EXPECT_EQ (loaded.noticeLastCheckMs, expected.noticeLastCheckMs);
    EXPECT_EQ (loaded.noticeRefreshHours, expected.noticeRefreshHours);
}

// A file that holds an object always empties both lists first, so every object
// case below also clears the lists it does not name.
void clearLists (UiState& s)
{
    s.recentSourceIds.clear();
    s.recentTargetIds.clear();
}

// Rules shown by these cases. Null counts as absent. A blank line1 or an empty line2 leaves the
// old value. Unknown keys are ignored. A URL outside the site's base, including http on an https
// base, is ignored. Anything that is not a complete object leaves the whole state untouched, lists
// included. A number the parser cannot hold rejects the whole file, so "x" in the exponent case is
// not applied.
const LoadCase loadCases[] = {
    {"EmptyObjectEmptiesListsAndKeepsTheRest", "{}", clearLists},
    {"RecentListTrimsSkipsEmptyAndRepeatsAndStopsAtSix",
     R"({"recentSource":["  hd600 ","hd600","",7,"a","  ","b","c","d","e","f"]})",
     [] (UiState& s)
     {
         clearLists (s);
         // Trace of the case: "  hd600 " trims to hd600, the second hd600 repeats it, "" is
         // skipped, 7 becomes "7", and "a" is taken. "  " is blank, then b, c and d bring the list
         // to six, so e and f are dropped.
         s.recentSourceIds = {"hd600", "7", "a", "b", "c", "d"};
     }},
    {"RecentIdsCompareCaseSensitively", R"({"recentTarget":["Hd600","hd600","HD600"]})",
     [] (UiState& s)
     {
         clearLists (s);
         // Three entries that differ only in case all stay, because repeats are found by exact
         // comparison.
         s.recentTargetIds = {"Hd600", "hd600", "HD600"};
     }},
    {"RecentListThatIsNotAnArrayIsEmpty", R"({"recentSource":"hd600","recentTarget":{"a":1}})", clearLists},
    {"RecentIdsUnknownToTheCatalogueAreKept", R"({"recentTarget":["no-such-model","sennheiser-hd-600"]})",
     [] (UiState& s)
     {
         clearLists (s);
         // Entries are kept whether or not the catalogue knows them.
         s.recentTargetIds = {"no-such-model", "sennheiser-hd-600"};
     }},
    {"HoursZeroReadsAsOne", R"({"noticeRefreshHours":0})",
     [] (UiState& s)
     {
         clearLists (s);
         s.noticeRefreshHours = 1;
     }},
    {"NegativeHoursReadAsOne", R"({"noticeRefreshHours":-3})",
     [] (UiState& s)
     {
         clearLists (s);
         s.noticeRefreshHours = 1;
     }},
    {"HoursAbove24ReadAs24", R"({"noticeRefreshHours":100})",
     [] (UiState& s)
     {
         clearLists (s);
         s.noticeRefreshHours = 24;
     }},
    {"HugeHoursSaturateInsteadOfWrapping", R"({"noticeRefreshHours":4294967297})",
     [] (UiState& s)
     {
         clearLists (s);
         // The value is 2^32 + 1. Cut to 32 bits it would read as 1; instead it clamps to 24.
         s.noticeRefreshHours = 24;
     }},
    {"HoursInRangeAreTaken", R"({"noticeRefreshHours":12})",
     [] (UiState& s)
     {
         clearLists (s);
         s.noticeRefreshHours = 12;
     }},
    {"ForeignNoticeUrlIsIgnored", R"({"noticeUrl":"https://elsewhere.test/kavorin/"})", clearLists},
    {"LookAlikeHostIsForeign", R"({"noticeUrl":"https://maker.test.evil.test/"})", clearLists},
    {"HttpUrlOnAnHttpsSiteIsForeign", R"({"noticeUrl":"http://maker.test/kavorin/"})", clearLists},
    {"NoticeUrlUnderTheSiteIsTakenTrimmedIgnoringCase", R"({"noticeUrl":"  HTTPS://Maker.Test/news  "})",
     [] (UiState& s)
     {
         clearLists (s);
         // The prefix test ignores case, but the kept URL keeps the file's case with only its
         // blanks trimmed.
         s.noticeUrl = "HTTPS://Maker.Test/news";
     }},
    {"BlankLine1IsIgnored", R"({"noticeLine1":"   ","noticeLine2":""})", clearLists},
    {"LinesAreTrimmed", R"({"noticeLine1":"  New 1 ","noticeLine2":"\tNew 2"})",
     [] (UiState& s)
     {
         clearLists (s);
         s.noticeLine1 = "New 1";
         s.noticeLine2 = "New 2";
     }},
    {"NoticeEnabledAbsentLeavesIt", R"({"noticeLine1":"x"})",
     [] (UiState& s)
     {
         clearLists (s);
         s.noticeLine1 = "x";
     }},
    {"NoticeEnabledTrueIsTaken", R"({"noticeEnabled":true})",
     [] (UiState& s)
     {
         clearLists (s);
         s.noticeEnabled = true;
     }},
    {"NoticeEnabledNumberIsItsTruth", R"({"noticeEnabled":2})",
     [] (UiState& s)
     {
         clearLists (s);
         // A non-zero number reads as true.
         s.noticeEnabled = true;
     }},
    {"NullCountsAsAbsent",
     R"({"noticeEnabled":null,"noticeLine1":null,"noticeUrl":null,"noticeLastCheckMs":null,"noticeRefreshHours":null})",
     clearLists},
    {"LastCheckIsA64BitInteger", R"({"noticeLastCheckMs":1700000000123})",
     [] (UiState& s)
     {
         clearLists (s);
         // The full 64-bit value is taken, with no cut to 32 bits.
         s.noticeLastCheckMs = 1700000000123;
     }},
    {"UnknownKeysAreIgnored", R"({"somethingElse":[1,2,3],"noticeLine2":"kept"})",
     [] (UiState& s)
     {
         clearLists (s);
         s.noticeLine2 = "kept";
     }},
    {"JsonArrayLoadsNothing", R"([{"noticeLine1":"x"}])", [] (UiState&) {}},
    {"BrokenTextLoadsNothing", R"({"recentSource":["a",)", [] (UiState&) {}},
    {"EmptyFileLoadsNothing", "", [] (UiState&) {}},
    {"PlainValueLoadsNothing", "42", [] (UiState&) {}},
    {"ExponentTooLongForTheParserLoadsNothing", R"({"noticeLastCheckMs":1e3222222222,"noticeLine1":"x"})",
     [] (UiState&) {}},
    {"IntegerTooLongFor64BitsLoadsNothing", R"({"noticeLastCheckMs":123456789012345678901234567890})",
     [] (UiState&) {}},
};

// Each case is named after its name field, which must therefore be a valid test-name identifier.
INSTANTIATE_TEST_SUITE_P (Cases, UiStateLoad, ::testing::ValuesIn (loadCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (UiStateFile, DeeplyNestedTextLoadsNothingWithoutExhaustingTheStack)
{
    TempFolder temp;
    // 200000 nested arrays. This must be rejected without running out of stack.
    writeStateFile (temp.path(),
                    juce::String::repeatedString ("[", 200000) + juce::String::repeatedString ("]", 200000));

    auto state = touchedState();
    UiStateFile::load (temp.path(), state, site);
    // The state is entirely unchanged, as with any other file that cannot be read.
    EXPECT_EQ (state, touchedState());
}

TEST (UiStateFile, InvalidFileIsReplacedByAValidObjectOnTheNextSave)
{
    // An array, broken text and an empty file each load nothing, and the next save replaces them.
    for (const char* invalid : {"[1,2,3]", "{not json", ""})
    {
        TempFolder temp;
        writeStateFile (temp.path(), invalid);

        auto state = UiState::defaultsFor (site);
        UiStateFile::load (temp.path(), state, site);
        state.recentSourceIds = {"after"};
        ASSERT_TRUE (UiStateFile::save (temp.path(), state));

        // The saved file parses as an object, and reloading it gives back exactly the saved state.
        EXPECT_TRUE (juce::JSON::parse (UiStateFile::fileIn (temp.path()).loadFileAsString()).isObject()) << invalid;
        auto reloaded = touchedState();
        UiStateFile::load (temp.path(), reloaded, site);
        EXPECT_EQ (reloaded, state) << invalid;
    }
}

TEST (UiStateFile, CharactersBeyondTheBasicPlaneSurviveASaveAndALoad)
{
    // The writer escapes them as UTF-16 pairs, which the toolkit's reader alone would split.
    TempFolder temp;
    auto state = touchedState();
    // A four-byte UTF-8 character in a notice line.
    state.noticeLine1 = juce::String::fromUTF8 ("Party \xf0\x9f\x8e\x89");
    // A four-byte UTF-8 character in a recent id, so the list writer is covered too.
    state.recentSourceIds = {juce::String::fromUTF8 ("id-\xf0\x9d\x84\x9e")};
    ASSERT_TRUE (UiStateFile::save (temp.path(), state));

    auto reloaded = UiState::defaultsFor (site);
    UiStateFile::load (temp.path(), reloaded, site);
    EXPECT_EQ (reloaded, state);
}

TEST (UiStateFile, UnknownRecentIdsAreWrittenBack)
{
    TempFolder temp;
    writeStateFile (temp.path(), R"({"recentTarget":["retired-model","x"]})");

    auto state = UiState::defaultsFor (site);
    UiStateFile::load (temp.path(), state, site);
    // Saving the loaded state must keep ids that the catalogue does not know.
    ASSERT_TRUE (UiStateFile::save (temp.path(), state));

    auto reloaded = UiState::defaultsFor (site);
    UiStateFile::load (temp.path(), reloaded, site);
    EXPECT_EQ (reloaded.recentTargetIds, juce::StringArray ({"retired-model", "x"}));
}

// The models the user imported travel with the recent lists that name them;
// the key is written only when there are any, so other files keep their form.
TEST (UiStateFile, ImportedModelsAreKeptAndDamagedEntriesSkipped)
{
    StoredImportedModel model;
    // A well-formed model of 121 points. This is the length accepted below, since a 120-point
    // curve is skipped.
    model.id = "imported-0123456789abcdef";
    model.name = "My HD 650 \xE2\x80\x93 pads";
    model.form = "in-ear";
    // Values on 0.01 steps, such as i = 0 giving -1.17 and i = 1 giving (37 - 117) / 100 = -0.80,
    // so the round trip can compare them exactly.
    for (int i = 0; i < 121; ++i)
        model.responseDb.push_back ((double) ((i * 37) % 400 - 117) / 100.0);

    TempFolder temp;
    auto state = touchedState();
    state.recentSourceIds = {model.id};
    state.importedModels = {model};
    ASSERT_TRUE (UiStateFile::save (temp.path(), state));
    auto reloaded = UiState::defaultsFor (site);
    UiStateFile::load (temp.path(), reloaded, site);
    EXPECT_EQ (reloaded, state);
    ASSERT_EQ (reloaded.importedModels.size(), 1u);
    EXPECT_EQ (reloaded.importedModels[0].responseDb, model.responseDb);

    // Builds a JSON array of count copies of value. For example, curve (3, "1") splits "1 1 1 "
    // into three tokens and gives "[1,1,1]".
    const auto curve = [] (int count, const juce::String& value)
    {
        return "[" +
               juce::StringArray::fromTokens (juce::String::repeatedString (value + " ", count), false)
                   .joinIntoString (",") +
               "]";
    };
    // Skipped entries: a string, null, 120 points, quoted numbers, 1e300 values, and a missing id.
    // Of the two "good" entries, only the first is kept.
    writeStateFile (temp.path(), "{\"importedModels\": [\"text\", null,"
                                 " {\"id\": \"short\", \"name\": \"a\", \"form\": \"in-ear\", \"responseDb\": " +
                                     curve (120, "1") +
                                     "},"
                                     " {\"id\": \"words\", \"name\": \"b\", \"form\": \"in-ear\", \"responseDb\": " +
                                     curve (121, "\"1\"") +
                                     "},"
                                     " {\"id\": \"huge\", \"name\": \"c\", \"form\": \"in-ear\", \"responseDb\": " +
                                     curve (121, "1e300") +
                                     "},"
                                     " {\"name\": \"no id\", \"form\": \"in-ear\", \"responseDb\": " +
                                     curve (121, "1") +
                                     "},"
                                     " {\"id\": \"good\", \"name\": \"d\", \"form\": \"earbud\", \"responseDb\": " +
                                     curve (121, "1.234") +
                                     "},"
                                     " {\"id\": \"good\", \"name\": \"again\", \"form\": \"earbud\", \"responseDb\": " +
                                     curve (121, "2") + "}]}");
    auto damaged = UiState::defaultsFor (site);
    UiStateFile::load (temp.path(), damaged, site);
    // Only the first "good" entry survives. The repeat of its id, named "again", is dropped.
    ASSERT_EQ (damaged.importedModels.size(), 1u);
    EXPECT_EQ (damaged.importedModels[0].name, "d");
    // Values are stored on 0.01 dB steps, so 1.234 reads back as 1.23.
    EXPECT_EQ (damaged.importedModels[0].responseDb, std::vector<double> (121, 1.23)) << "on 0.01 dB steps";

    // Without imports the file has its eight keys only.
    EXPECT_FALSE (UiStateFile::toText (touchedState()).contains ("importedModels"));
}

TEST (UiStateFile, FolderInPlaceOfTheFileLoadsNothing)
{
    TempFolder temp;
    // A folder stands where the state file should be.
    ASSERT_TRUE (UiStateFile::fileIn (temp.path()).createDirectory());

    auto state = touchedState();
    UiStateFile::load (temp.path(), state, site);
    EXPECT_EQ (state, touchedState());
}

TEST (UiStateFile, SaveThatCannotReplaceTheFileLeavesWhatWasThere)
{
    // Tests run as root, so permissions cannot make a save fail; paths of the wrong kind do.
    {
        TempFolder temp;
        const auto blocker = UiStateFile::fileIn (temp.path());
        // The file's path is taken by a folder with content, so the save cannot replace it.
        ASSERT_TRUE (blocker.createDirectory());
        ASSERT_TRUE (blocker.getChildFile ("keep.txt").replaceWithText ("keep"));

        EXPECT_FALSE (UiStateFile::save (temp.path(), touchedState()));
        EXPECT_TRUE (blocker.isDirectory());
        EXPECT_EQ (blocker.getChildFile ("keep.txt").loadFileAsString(), "keep");
        // Counts files only, so the blocking folder is not counted and any stray temporary file
        // would be.
        EXPECT_EQ (temp.path().getNumberOfChildFiles (juce::File::findFiles, "*"), 0)
            << "no temporary file left behind";
    }
    {
        TempFolder temp;
        // The folder path is taken by a plain file, so the save cannot create the folder.
        const auto notAFolder = temp.path().getChildFile ("Kavorin");
        ASSERT_TRUE (notAFolder.replaceWithText ("plain file"));

        // The save reports failure and leaves the plain file's text as it was.
        EXPECT_FALSE (UiStateFile::save (notAFolder, touchedState()));
        EXPECT_TRUE (notAFolder.existsAsFile());
        EXPECT_EQ (notAFolder.loadFileAsString(), "plain file");
    }
}

TEST (UiStateFile, SaveReplacesAnExistingFileAsAWhole)
{
    TempFolder temp;
    writeStateFile (temp.path(), juce::String::repeatedString ("x", 5000));

    const auto state = touchedState();
    ASSERT_TRUE (UiStateFile::save (temp.path(), state));
    // The file holds exactly toText(state), so nothing of the longer old content remains after it.
    EXPECT_EQ (UiStateFile::fileIn (temp.path()).loadFileAsString(), UiStateFile::toText (state));
    // Only the state file is left in the folder, with no temporary file beside it.
    EXPECT_EQ (temp.path().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
}

TEST (UiStateFile, DefaultFolderIsOstreloKavorinUnderTheUsersApplicationData)
{
    const auto folder = UiStateFile::defaultFolder();
    EXPECT_EQ (folder.getFileName(), "Kavorin");
    EXPECT_EQ (folder.getParentDirectory().getFileName(), "Ostrelo");
    // Ostrelo/Kavorin directly under the user's application data folder.
    EXPECT_EQ (folder.getParentDirectory().getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
}
} // namespace
} // namespace ostrelo::kv
