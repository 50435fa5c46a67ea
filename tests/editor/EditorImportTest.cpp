// Importing a measurement in the window: the picker's action driven headless
// with a file in place of the chooser's answer, what the window then shows,
// the recent lists, and files that are refused with nothing changed.
#include "EditorTestProbe.h"
#include "support/MeasurementFixture.h"
#include "support/TestHome.h"

#include "catalogue/HeadphoneCatalogue.h"
#include "editor/EditorPalette.h"
#include "storage/UiStateFile.h"

#include <gtest/gtest.h>

using Probe = KavorinAudioProcessorEditorTestProbe;
using Kind = Probe::SearchKind;
namespace kv = ostrelo::kv;

namespace
{
// Each test gets a fresh processor and editor over an emptied UI state, plus a temporary folder
// for the files it writes.
struct ImportFixture : public ::testing::Test
{
    // Declared first so its constructor resets the remembered UI state before the processor and
    // editor below are built, since members are constructed in declaration order.
    struct CleanUiState
    {
        CleanUiState() { TestHome::resetUiState(); }
    } cleanUiState;
    KavorinAudioProcessor processor;
    // Held by unique_ptr so a test can destroy the editor early, as the recent-imports test does
    // before reopening.
    std::unique_ptr<KavorinAudioProcessorEditor> editor = std::make_unique<KavorinAudioProcessorEditor> (processor);
    // Initialised after editor by declaration order, so it binds to a live editor.
    Probe probe{*editor};
    // The temporary file provides only a unique path; the constructor makes a folder there and the
    // destructor deletes it with its contents.
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();

    ImportFixture() { folder.createDirectory(); }
    ~ImportFixture() override { folder.deleteRecursively(); }

    // Replaces any earlier file of that name; the explicit size keeps embedded zero bytes, which
    // the binary case relies on.
    juce::File write (const juce::String& name, const std::string& bytes)
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    /** Opens the picker of a side and imports the file, up to the page for name and form. */
    void chooseFile (Kind kind, const juce::File& file)
    {
        // The chooser's answer is set before the click, so the import action takes that file
        // without a dialog.
        probe.open (kind);
        probe.answerChooserWith (file);
        // An ASSERT in a void helper returns from the helper only and the test goes on, so callers
        // check the visible panels again themselves.
        ASSERT_TRUE (probe.importButton().isVisible());
        ASSERT_TRUE (probe.importButton().onClick != nullptr);
        probe.importButton().onClick();
    }

    // Reads the saved UI state as text, so tests can compare it before and after to show that
    // nothing was written.
    static juce::String uiStateText()
    {
        return kv::UiStateFile::fileIn (kv::UiStateFile::defaultFolder()).loadFileAsString();
    }
};

/** Orange ink (the IMPORTED tag) within an area of a rendered window. */
int orangePixelsIn (const juce::Image& image, juce::Rectangle<int> area)
{
    // Counts pixels within 60 of the palette's orange; the area's right and bottom edges are
    // exclusive.
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += componentimage::distance (image.getPixelAt (x, y), EditorPalette::orange) < 60.0 ? 1 : 0;
    return count;
}
} // namespace

//==============================================================================
TEST_F (ImportFixture, TheImportActionBringsAFileInAsEitherModel)
{
    const auto file = write ("My Headphones.csv", measurementfixture::text());
    // Catalogue indices set before importing, so the test can check that an import leaves them as
    // they were.
    processor.setSourceIndex (3);
    processor.setDestinationIndex (25);
    processor.setListeningToDestination (false);

    struct Case
    {
        Kind kind;
        int form;
        const char* name;
        const char* formWord;
    };
    // The source keeps the proposed name and form 0; the destination is renamed and given form 1.
    // Both run on one processor, so at the end each side holds an import.
    for (const auto& c : {Case{Kind::source, 0, "", "over-ear"}, Case{Kind::destination, 1, "Studio Buds", "in-ear"}})
    {
        SCOPED_TRACE (c.formWord);
        chooseFile (c.kind, file);

        // The page for the name and the form, with the file's name proposed.
        ASSERT_TRUE (probe.importPanel().isVisible());
        EXPECT_FALSE (probe.searchEditor().isVisible());
        EXPECT_EQ (probe.importNameEditor().getText(), "My Headphones");
        EXPECT_EQ (probe.importPanel().getForm(), 0);
        // The label reports the point count and frequency span read from the fixture's text.
        EXPECT_EQ (probe.importFileLabel().getText(), "My Headphones.csv | 240 points, 20 Hz - 20.0 kHz");

        // An empty name in the case means the proposed file name is kept.
        if (juce::String (c.name).isNotEmpty())
            probe.importNameEditor().setText (c.name);
        probe.clickForm (c.form);
        probe.confirmImportButton().onClick();

        const auto name = juce::String (c.name).isNotEmpty() ? juce::String (c.name) : juce::String ("My Headphones");
        // The expected profile comes from importing the same text directly with the same form and
        // name, so the window's result must equal the direct import's.
        const auto expected =
            kv::importMeasurement (measurementfixture::text(), (std::uint8_t) c.form, name.toStdString()).profile;
        const auto imported =
            c.kind == Kind::source ? processor.getImportedSource() : processor.getImportedDestination();
        ASSERT_NE (imported, nullptr);
        EXPECT_EQ (imported->name(), name.toStdString());
        EXPECT_EQ (imported->formFactor(), c.form);
        EXPECT_EQ (imported->profile().responseDb, expected->profile().responseDb);
        EXPECT_EQ (imported->profile().bandLevelsDb, expected->profile().bandLevelsDb);

        // The parameters keep their values; a destination is heard at once.
        EXPECT_EQ (processor.getSourceIndex(), 3);
        EXPECT_EQ (processor.getDestinationIndex(), 25);
        // Only a destination import switches listening on; the source case leaves it false as set
        // above.
        EXPECT_EQ (processor.isListeningToDestination(), c.kind == Kind::destination);
        EXPECT_FALSE (probe.pickerPanel().isVisible());

        // It joined the side's recent list by its content id.
        const auto& recent = c.kind == Kind::source ? probe.recentSourceIds() : probe.recentTargetIds();
        ASSERT_FALSE (recent.isEmpty());
        // The import joins the recent list by content id, not by catalogue index.
        EXPECT_EQ (recent[0], juce::String (imported->contentId()));
    }

    // Labels refresh on the timer tick, so it is called directly before reading the buttons and
    // tags.
    editor->timerCallback();
    EXPECT_EQ (probe.sourceButton().getButtonText(), "My Headphones");
    EXPECT_EQ (probe.destinationButton().getButtonText(), "Studio Buds");
    EXPECT_EQ (probe.sourceTag(), "IMPORTED");
    EXPECT_EQ (probe.destinationTag(), "IMPORTED");
    EXPECT_EQ (probe.sourceInfoLabel().getText(), "Imported measurement (over-ear reference)");
    EXPECT_EQ (probe.destinationInfoLabel().getText(), "Imported measurement (in-ear reference)");
    EXPECT_EQ (probe.qualityLabel().getText(),
               "IMPORTED MEASUREMENT | MY HEADPHONES + STUDIO BUDS | FIT-DEPENDENT TARGET");
    saveEditorSnapshot (renderEditor (*editor), "main-imported-both.png");
}

TEST_F (ImportFixture, RecentImportsComeBackAndACatalogueChoiceEndsTheImport)
{
    const auto file = write ("My Headphones.csv", measurementfixture::text());
    chooseFile (Kind::source, file);
    // Confirming without edits imports under the file's name with form 0.
    probe.confirmImportButton().onClick();
    const auto imported = processor.getImportedSource();
    ASSERT_NE (imported, nullptr);

    // A catalogue model chosen in the window returns to the catalogue.
    probe.open (Kind::source);
    probe.type ("hd 650");
    // Accepting a catalogue row clears the imported source.
    probe.acceptRow (0);
    EXPECT_EQ (processor.getImportedSource(), nullptr);
    editor->timerCallback();
    EXPECT_EQ (probe.sourceTag(), "");
    EXPECT_EQ (probe.sourceButton().getButtonText(), "Sennheiser HD 650");

    // The strip offers the import, marked, after the newer catalogue choice.
    probe.open (Kind::source);
    // Opened again, the strip lists the newer catalogue choice first and the import second with
    // its "(imported)" label.
    ASSERT_TRUE (probe.recentStrip().isVisible());
    const auto& items = probe.recentStrip().items;
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].label, "Sennheiser HD 650");
    EXPECT_EQ (items[1].label, "My Headphones (imported)");
    // Choosing the import from the strip restores the same content and puts its id back at the
    // front.
    probe.chooseRecent (items[1].modelIndex);
    ASSERT_NE (processor.getImportedSource(), nullptr);
    EXPECT_EQ (processor.getImportedSource()->contentId(), imported->contentId());
    EXPECT_EQ (probe.recentSourceIds()[0], juce::String (imported->contentId()));

    // The destination side never lists it: it was imported as a source.
    probe.open (Kind::destination);
    // The strip stays hidden because the destination's recent list is empty.
    EXPECT_FALSE (probe.recentStrip().isVisible());
    probe.closeButton().onClick();

    // The next window offers it too: the import is kept with the recent lists.
    editor.reset();
    KavorinAudioProcessor another;
    KavorinAudioProcessorEditor reopened (another);
    Probe again (reopened);
    again.open (Kind::source);
    ASSERT_FALSE (again.recentStrip().items.empty());
    EXPECT_EQ (again.recentStrip().items[0].label, "My Headphones (imported)");
    again.chooseRecent (again.recentStrip().items[0].modelIndex);
    ASSERT_NE (another.getImportedSource(), nullptr);
    // The reopened processor gets the same levels back.
    EXPECT_EQ (another.getImportedSource()->profile().responseDb, imported->profile().responseDb);
}

TEST_F (ImportFixture, CancellingTheChooserOrThePageChangesNothing)
{
    // Taken before anything happens, to show that cancelling writes nothing.
    const auto before = uiStateText();
    probe.open (Kind::destination);
    // Answering with no file, as a cancelled chooser does, leaves the picker open without the
    // import page.
    probe.answerChooserWith ({});
    probe.importButton().onClick();
    EXPECT_FALSE (probe.importPanel().isVisible());
    EXPECT_TRUE (probe.pickerPanel().isVisible());

    chooseFile (Kind::destination, write ("x.csv", measurementfixture::text()));
    ASSERT_TRUE (probe.importPanel().isVisible());
    // Cancelling the page returns to the picker's brand view, with no import and the destination
    // index still at its starting value of 25.
    probe.cancelImportButton().onClick();
    EXPECT_FALSE (probe.importPanel().isVisible());
    EXPECT_TRUE (probe.searchEditor().isVisible());
    EXPECT_TRUE (probe.browseCaption().isVisible()) << "back in the brand view";
    EXPECT_TRUE (probe.pickerPanel().isVisible());
    EXPECT_EQ (processor.getImportedDestination(), nullptr);
    EXPECT_EQ (processor.getDestinationIndex(), 25);
    EXPECT_EQ (uiStateText(), before);
}

TEST_F (ImportFixture, BadFilesAreRefusedInThePickerWithNothingChanged)
{
    // A catalogue source chosen beforehand, to show that a refused file leaves it in place.
    processor.setSourceIndex (5);
    const auto stateBefore = uiStateText();

    struct Case
    {
        const char* file;
        std::string bytes;
        const char* says;
    };
    // find locates the start of the 20.00 row, and its first five characters are replaced by a
    // 1000 Hz row followed by 20.00, so a 1000 Hz row now comes before 20 Hz and the frequencies
    // fall.
    auto spl = measurementfixture::text();
    spl.replace (spl.find ("\n20.00,") + 1, 5, "1000.00,0.0\n20.00");
    // One case per refusal: too few points, binary data, oversize, falling frequencies, a
    // non-finite level and levels out of range; each gives the file name and a phrase the message
    // must contain.
    const Case cases[] = {
        {"short.csv", "frequency,raw\n20,0\n1000,0\n20000,0\n", "the file holds 3 points of measurement; at least 64"},
        {"sound.wav", std::string ("RIFF\0\0\0\0WAVEfmt data", 20), "the file is not text"},
        {"huge.txt", std::string (kv::kMaxMeasurementFileBytes + 10, '#'), "larger than 2 MB"},
        {"order.csv", spl, "frequencies must increase"},
        {"nan.csv", "frequency,raw\n20,nan\n" + measurementfixture::text().substr (40), "not a finite number"},
        {"spl.csv", measurementfixture::text (240, 90.0), "levels must lie within"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        // The same picker is reused for each case; every refusal must leave it on the search view
        // with the message in the hint's place.
        chooseFile (Kind::source, write (c.file, c.bytes));
        EXPECT_FALSE (probe.importPanel().isVisible());
        EXPECT_TRUE (probe.pickerPanel().isVisible());
        EXPECT_TRUE (probe.searchEditor().isVisible());
        ASSERT_TRUE (probe.importMessageLabel().isVisible());
        EXPECT_FALSE (probe.pickerHintLabel().isVisible()) << "the message takes the hint's line";
        const auto message = probe.importMessageLabel().getText();
        EXPECT_TRUE (message.startsWith ("Not imported: " + juce::String (c.file) + ": ")) << message;
        EXPECT_TRUE (message.contains (c.says)) << message;
        EXPECT_FALSE (message.containsChar ('\n'));

        EXPECT_EQ (processor.getImportedSource(), nullptr);
        EXPECT_EQ (processor.getSourceIndex(), 5);
        EXPECT_TRUE (probe.recentSourceIds().isEmpty());
        // Nothing is stored either: the recent ids stay empty and the UI state file is unchanged.
        EXPECT_EQ (uiStateText(), stateBefore);
    }

    // A folder or a file gone by the time it is read.
    chooseFile (Kind::source, folder);
    EXPECT_TRUE (probe.importMessageLabel().getText().endsWith ("it is a folder"));
    chooseFile (Kind::source, folder.getChildFile ("gone.csv"));
    EXPECT_TRUE (probe.importMessageLabel().getText().endsWith ("the file does not exist"));

    // The message goes with the next search or opening.
    probe.type ("sony");
    EXPECT_FALSE (probe.importMessageLabel().isVisible());
    EXPECT_TRUE (probe.pickerHintLabel().isVisible());
}

//==============================================================================
// An import with HD 650's levels draws exactly HD 650's curves; the button
// names it, and the button and the graph's legend carry the IMPORTED tag.
TEST_F (ImportFixture, TheWindowShowsTheImportedModelLikeAnyOther)
{
    // The catalogue profile gives an import with identical levels, so only the import's marks
    // should differ.
    const auto& hd650 = kv::kTargetProfiles[(std::size_t) kv::findTargetByName ("Sennheiser HD 650")];
    processor.setDestinationIndex (0);
    processor.setListeningToDestination (true);
    // Form 0 with the catalogue model's response, stored under another name.
    processor.setImportedSource (kv::ImportedProfile::fromStored (
        "My HD 650", 0, std::vector<double> (hd650.responseDb.begin(), hd650.responseDb.end())));
    editor->timerCallback();
    const auto imported = renderEditor (*editor);
    saveEditorSnapshot (imported, "main-imported.png");

    // A second processor with the catalogue model chosen gives the reference rendering.
    KavorinAudioProcessor catalogue;
    catalogue.setSourceIndex (kv::findSourceById (hd650.id));
    catalogue.setDestinationIndex (0);
    catalogue.setListeningToDestination (true);
    KavorinAudioProcessorEditor catalogueEditor (catalogue);
    const auto reference = renderEditor (catalogueEditor);

    // The curves are the catalogue model's; the legend's row marks the import.
    const juce::Rectangle<int> legend (24, 299, 532, 26), plot (24, 325, 532, 184), figures (24, 512, 532, 18),
        sourceButton (24, 89, 532, 35);
    // Plot and figures must match pixel for pixel.
    EXPECT_EQ (componentimage::maxDifferenceIn (imported, reference, plot), 0);
    EXPECT_EQ (componentimage::maxDifferenceIn (imported, reference, figures), 0);
    // The import adds more than 40 orange pixels to the legend beyond the reference's own, for its
    // tag.
    EXPECT_GT (orangePixelsIn (imported, legend), orangePixelsIn (reference, legend) + 40) << "the graph's tag";
    EXPECT_GT (orangePixelsIn (imported, sourceButton), 40) << "the button's tag";
    EXPECT_EQ (orangePixelsIn (reference, sourceButton), 0);
    EXPECT_EQ (probe.qualityLabel().getText(), "IMPORTED MEASUREMENT | MY HD 650 | CONTROLLED NEUTRAL CORRECTION");

    // The picker's page for a file, and a refusal, for people to look at.
    chooseFile (Kind::source, write ("My Headphones.csv", measurementfixture::text()));
    const auto page = renderEditor (*editor);
    saveEditorSnapshot (page, "picker-import-page.png");
    // The pixel at (26, 358) must show the overlay's fill, so the import page covers the main view
    // there.
    EXPECT_EQ (page.getPixelAt (18 + 8, 58 + 300), juce::Colour (0xFF161B22u));
    probe.cancelImportButton().onClick();
    // A single-row file, refused for too few points.
    chooseFile (Kind::source, write ("short.csv", "20,1\n"));
    const auto refused = renderEditor (*editor);
    saveEditorSnapshot (refused, "picker-import-refused.png");
    // The refusal message must put orange ink in the strip 512 wide and 18 high from (34, 563).
    EXPECT_GT (orangePixelsIn (refused, {18 + 16, 58 + 505, 512, 18}), 20) << "the message, in orange";
}
