// The editor reads and writes the per-user UI state file: what one window
// remembers, the next one shows. Each test program runs with a home folder of
// its own (tests/support/TestHome.h), so the real user's file is never touched.
#include "EditorTestProbe.h"

#include "storage/UiStateFile.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace
{
using Probe = KavorinAudioProcessorEditorTestProbe;
using SearchKind = Probe::SearchKind;

// Each test gets a fresh processor and starts with the state folder deleted; TearDown restores the
// test home's UI state after the test.
class EditorStorage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = ostrelo::kv::UiStateFile::defaultFolder();
        // The path check comes before the delete: if it fails, the assertion returns from SetUp
        // and the recursive delete below never runs.
        ASSERT_TRUE (folder.getFullPathName().startsWith ("/tmp/kavorin-test-home-"))
            << "tests must never write the real user's state: " << folder.getFullPathName();
        folder.deleteRecursively();
    }

    void TearDown() override { TestHome::resetUiState(); }

    // Creates the folder and writes raw JSON as the state file, so a test can stage any stored
    // state before constructing an editor.
    void writeState (const juce::String& json)
    {
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (stateFile().replaceWithText (json));
    }

    juce::File stateFile() const { return ostrelo::kv::UiStateFile::fileIn (folder); }

    juce::var readState() const { return juce::JSON::parse (stateFile().loadFileAsString()); }

    // Yields a JSON member, not a whole object, for splicing into the text given to writeState;
    // storing the current time makes the notice check not yet due.
    static juce::String notDueNow()
    {
        return "\"noticeLastCheckMs\": " + juce::String (juce::Time::currentTimeMillis());
    }

    juce::File folder;
    KavorinAudioProcessor processor;
};

// Comparing StringArrays checks order as well as names, so the file must hold exactly these eight
// keys in this order.
TEST_F (EditorStorage, FirstWindowCreatesTheFileWithItsEightKeys)
{
    ASSERT_FALSE (stateFile().exists());

    {
        // A fresh file would make a fetch due; point the stored time at now first.
        writeState ("{" + notDueNow() + "}");
        // The inner scope destroys the editor before the file is read, so anything written on
        // teardown is included.
        KavorinAudioProcessorEditor editor (processor);
    }

    const auto state = readState();
    ASSERT_TRUE (state.isObject());
    const juce::StringArray expectedKeys{"recentSource", "recentTarget", "noticeEnabled",     "noticeLine1",
                                         "noticeLine2",  "noticeUrl",    "noticeLastCheckMs", "noticeRefreshHours"};
    juce::StringArray keys;
    for (const auto& property : state.getDynamicObject()->getProperties())
        keys.add (property.name.toString());
    EXPECT_EQ (keys, expectedKeys);
}

TEST_F (EditorStorage, RecentChoicesOutliveTheWindow)
{
    writeState ("{" + notDueNow() + "}");
    {
        KavorinAudioProcessorEditor editor (processor);
        Probe probe (editor);
        probe.open (SearchKind::destination);
        probe.type ("hd 650");
        // Guards acceptRow (0) below, which would otherwise run with no rows.
        ASSERT_FALSE (probe.results().empty());
        probe.acceptRow (0);
    }

    KavorinAudioProcessorEditor reopened (processor);
    Probe probe (reopened);
    ASSERT_EQ (probe.recentTargetIds().size(), 1);
    // The first match for "hd 650" is expected to be this id, and it must survive into a second
    // editor built on the same processor.
    EXPECT_EQ (probe.recentTargetIds()[0], "sennheiser-hd-650-over-ear-00c65cf8");
    EXPECT_TRUE (probe.recentSourceIds().isEmpty());
}

TEST_F (EditorStorage, StoredStateShapesTheFirstFrame)
{
    writeState ("{\"recentSource\": [\"sony-mdr-7506-over-ear-13120e7e\", \"no-such-model\"],"
                " \"noticeEnabled\": false, \"noticeLine1\": \"Stored line\", " +
                notDueNow() + "}");

    KavorinAudioProcessorEditor editor (processor);
    Probe probe (editor);
    // Stored order is kept and an id with no known model is still listed.
    EXPECT_EQ (probe.recentSourceIds(), juce::StringArray ({"sony-mdr-7506-over-ear-13120e7e", "no-such-model"}));
    EXPECT_FALSE (probe.webToolButton().isVisible()) << "a disabled notice hides the button from the first frame";
    EXPECT_EQ (probe.noticeLine1(), "Stored line");

    // The application at construction writes the state back, unknown ids included.
    const auto saved = readState();
    // The file is rewritten at construction, so the false value read back comes from the
    // application, not just from the staged text.
    EXPECT_FALSE ((bool) saved["noticeEnabled"]);
    ASSERT_TRUE (saved["recentSource"].isArray());
    EXPECT_EQ (saved["recentSource"].size(), 2);
}

TEST_F (EditorStorage, AFreshNoticeTimeMeansNoFetchAndNoNewTime)
{
    // One second old: recent enough that no fetch is due.
    const auto stored = juce::Time::currentTimeMillis() - 1000;
    writeState ("{\"noticeLastCheckMs\": " + juce::String (stored) + "}");

    KavorinAudioProcessorEditor editor (processor);
    Probe probe (editor);
    EXPECT_EQ (probe.noticeLastCheckMs(), stored);
    // Both the in-memory value and the rewritten file keep the exact stored time, showing that no
    // check stamped a new one.
    EXPECT_EQ ((juce::int64) readState()["noticeLastCheckMs"], stored);
}
} // namespace
