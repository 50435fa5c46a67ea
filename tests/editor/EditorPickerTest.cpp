// The model picker inside the editor: views, search, brand filter, keys,
// consumer-check rows, recent lists and what every choice does to the processor.
#include "EditorTestProbe.h"
#include "support/TestHome.h"

#include "catalogue/HeadphoneCatalogue.h"
#include "editor/EditorPalette.h"

#include <gtest/gtest.h>

using Probe = KavorinAudioProcessorEditorTestProbe;
using Kind = Probe::SearchKind;

namespace
{
// Builds a StringArray from a brace list of ids, for comparing against the recent lists in order.
juce::StringArray idList (std::initializer_list<juce::String> ids)
{
    juce::StringArray out;
    for (const auto& id : ids)
        out.add (id);
    return out;
}

// Placeholder when no brand is selected; choosing a brand replaces it, and going back or reopening
// restores it.
const juce::String generalPlaceholder = "Search a brand or model - HD 600, Sony, K371...";

// Fresh processor and editor with remembered models cleared, a probe into the editor's picker, and
// helpers that drive a search choice.
struct PickerFixture : public ::testing::Test
{
    // Before the editor: every picker test starts without remembered models.
    struct CleanUiState
    {
        CleanUiState() { TestHome::resetUiState(); }
    } cleanUiState;
    KavorinAudioProcessor processor;
    // Built after cleanUiState by declaration order, so the editor starts with empty recent lists.
    std::unique_ptr<KavorinAudioProcessorEditor> editor = std::make_unique<KavorinAudioProcessorEditor> (processor);
    Probe probe{*editor};

    // Catalogue id of a source model by its index.
    juce::String sourceId (int index) { return ostrelo::kv::kSourceProfiles[(std::size_t) index].id; }
    // Destination indices are one above target profile indices, index 0 being FLAT, so destination
    // 1 is kTargetProfiles[0].
    juce::String targetId (int destination) { return ostrelo::kv::kTargetProfiles[(std::size_t) destination - 1].id; }

    /** Opens the picker, types and chooses the first row. */
    void chooseBySearch (Kind kind, const juce::String& text)
    {
        probe.open (kind);
        probe.type (text);
        // An empty result list ends the helper and names the text; the calling test goes on.
        ASSERT_FALSE (probe.results().empty()) << text;
        // Row 0 is the best-ranked match.
        probe.acceptRow (0);
    }

    // True only when the brand grid and its caption show and every search-view part is hidden, so
    // a half-switched layout fails.
    bool inBrandView()
    {
        return probe.browseCaption().isVisible() && probe.brandViewport().isVisible() &&
               !probe.resultsList().isVisible() && !probe.noResultsLabel().isVisible() &&
               !probe.matchesCaption().isVisible() && !probe.backButton().isVisible();
    }
};
} // namespace

//==============================================================================
TEST_F (PickerFixture, OpensInTheBrandViewWithItsSummaryAndFlatOnlyForTheDestination)
{
    // Per side: the header texts, the brand count, whether FLAT shows, and how far FLAT pushes the
    // rows below it.
    struct Case
    {
        Kind kind;
        const char* kindText;
        const char* title;
        const char* summary;
        std::size_t brands;
        bool flat;
        int shift;
    };
    const Case cases[] = {
        {Kind::source, "MY HEADPHONES", "Find the headphones you are wearing",
         "328 verified over-ear models | 2 without data | 92 manufacturers", 92, false, 0},
        {Kind::destination, "HEADPHONES TO EXPERIENCE", "Choose FLAT or find a target model",
         "408 target models | 4 without data | 97 manufacturers", 97, true, 40},
    };

    for (const auto& c : cases)
    {
        probe.open (c.kind);
        EXPECT_TRUE (probe.pickerPanel().isVisible());
        EXPECT_EQ (probe.pickerKindLabel().getText(), c.kindText);
        EXPECT_EQ (probe.pickerTitleLabel().getText(), c.title);
        EXPECT_EQ (probe.summaryLabel().getText(), c.summary);
        EXPECT_EQ (probe.brandGrid().brands.size(), c.brands);
        // Four brands per 34-pixel row, rounded up: 92 brands give 23 rows or 782 pixels; 97 give
        // 25 rows or 850.
        EXPECT_EQ (probe.brandGrid().getHeight(), 34 * (int) ((c.brands + 3) / 4));
        EXPECT_TRUE (inBrandView());
        EXPECT_EQ (probe.flatButton().isVisible(), c.flat);
        EXPECT_EQ (probe.searchEditor().getTextToShowWhenEmpty(), generalPlaceholder);

        // Without recent models the strip is hidden and only FLAT shifts the rows.
        EXPECT_FALSE (probe.recentStrip().isVisible());
        EXPECT_EQ (probe.searchEditor().getY(), 96);
        EXPECT_EQ (probe.summaryLabel().getY(), 143 + c.shift);
        // The brand view starts at 189 plus FLAT's 40 and shrinks by the same amount, so its
        // bottom stays at 477.
        EXPECT_EQ (probe.brandViewport().getBounds(), juce::Rectangle<int> (16, 189 + c.shift, 512, 288 - c.shift));
        // The results list takes the same bounds, so the two views swap in one place.
        EXPECT_EQ (probe.resultsList().getBounds(), probe.brandViewport().getBounds());
        probe.closeButton().onClick();
        EXPECT_FALSE (probe.pickerPanel().isVisible());
    }
}

TEST_F (PickerFixture, SearchNarrowsRanksAndSummarises)
{
    probe.open (Kind::source);

    struct Case
    {
        const char* text;
        juce::StringArray labels; // empty: only the count is checked
        int count;
    };
    // Word order, letter case and extra spaces do not change the match; text with no match gives
    // zero results.
    const Case cases[] = {
        {"hd 600", {"Sennheiser HD 600"}, 1},
        {"600 hd", {"Sennheiser HD 600"}, 1},
        {"HD  600 ", {"Sennheiser HD 600"}, 1},
        {"zzzz", {}, 0},
    };
    for (const auto& c : cases)
    {
        probe.type (c.text);
        EXPECT_EQ (probe.results().size(), (std::size_t) c.count) << c.text;
        // Labels are compared only when a match is expected.
        if (c.count > 0)
        {
            EXPECT_EQ (probe.resultLabels(), c.labels) << c.text;
        }
        // The summary reads "<n> matching models", including when n is 0.
        EXPECT_EQ (probe.summaryLabel().getText(), juce::String (c.count) + " matching models");
        EXPECT_EQ (probe.resultsList().isVisible(), c.count > 0);
        EXPECT_EQ (probe.noResultsLabel().isVisible(), c.count == 0);
        EXPECT_TRUE (probe.backButton().isVisible());
        EXPECT_TRUE (probe.matchesCaption().isVisible());
        EXPECT_FALSE (probe.brandViewport().isVisible());
        // The list box model's row count follows the results.
        EXPECT_EQ (probe.resultsList().getModel()->getNumRows(), c.count);
    }

    // Sony: every label with sony in it, starters first, each group alphabetical.
    probe.type ("sony");
    const auto sony = probe.resultLabels();
    ASSERT_EQ (sony.size(), 15);
    for (int i = 0; i < sony.size(); ++i)
    {
        EXPECT_TRUE (sony[i].startsWithIgnoreCase ("sony")) << sony[i];
        if (i > 0)
        {
            // Each label sorts strictly before the next ignoring case, so the list is alphabetical
            // with no duplicates.
            EXPECT_LT (sony[i - 1].compareIgnoreCase (sony[i]), 0);
        }
    }

    // Only spaces: back to the brand view, the text is trimmed first.
    probe.type ("    ");
    EXPECT_TRUE (inBrandView());
    // The summary returns to the side's totals.
    EXPECT_EQ (probe.summaryLabel().getText(), "328 verified over-ear models | 2 without data | 92 manufacturers");
}

TEST_F (PickerFixture, ContainedMatchesComeAfterPrefixMatches)
{
    // Labels that contain the word further in come after those that start with it; here the only
    // such label sorts last.
    probe.open (Kind::destination);
    probe.type ("akg");
    const auto labels = probe.resultLabels();
    ASSERT_GE (labels.size(), 2);
    EXPECT_EQ (labels[labels.size() - 1], "Samsung AKG EO-IG955");
    EXPECT_TRUE (labels[0].startsWith ("AKG"));
}

TEST_F (PickerFixture, BrandFilterThenWordsNarrowTheBrandsModels)
{
    probe.open (Kind::source);
    // Text typed before a brand is chosen; choosing it clears the field.
    probe.type ("something");
    ASSERT_TRUE (probe.brandGrid().onBrandChosen != nullptr);
    // Calls the grid's callback as a click on a brand would.
    probe.brandGrid().onBrandChosen ("Sony");

    EXPECT_EQ (probe.selectedBrand(), "Sony");
    EXPECT_TRUE (probe.searchEditor().getText().isEmpty());
    EXPECT_EQ (probe.searchEditor().getTextToShowWhenEmpty(), "Search Sony models...");
    // The summary starts with the brand and counts only its models.
    EXPECT_EQ (probe.summaryLabel().getText(), "Sony | 15 matching models");
    EXPECT_TRUE (probe.resultsList().isVisible());
    EXPECT_TRUE (probe.backButton().isVisible());

    // Words now filter within the brand only.
    probe.type ("1000");
    EXPECT_EQ (probe.resultLabels(), juce::StringArray ({"Sony MDR-1000X", "Sony WH-1000XM2", "Sony WH-1000XM3",
                                                         "Sony WH-1000XM4", "Sony WH-1000XM5"}));
    EXPECT_EQ (probe.summaryLabel().getText(), "Sony | 5 matching models");

    probe.type ("   ");
    EXPECT_EQ (probe.results().size(), 15u) << "spaces after a brand list the whole brand";
    EXPECT_FALSE (inBrandView());

    // Back clears the brand and restores the general view.
    probe.backButton().onClick();
    EXPECT_TRUE (probe.selectedBrand().isEmpty());
    EXPECT_TRUE (inBrandView());
    EXPECT_EQ (probe.searchEditor().getTextToShowWhenEmpty(), generalPlaceholder);

    // Reopening after a brand starts clean.
    probe.brandGrid().onBrandChosen ("Sony");
    probe.closeButton().onClick();
    // Closing and reopening resets the brand.
    probe.open (Kind::source);
    EXPECT_TRUE (probe.selectedBrand().isEmpty());
    EXPECT_TRUE (inBrandView());
    EXPECT_EQ (probe.searchEditor().getTextToShowWhenEmpty(), generalPlaceholder);
}

//==============================================================================
TEST_F (PickerFixture, ReturnChoosesTheFirstVisibleRowAndEscapeClosesWithoutChanges)
{
    // Counts host gestures on the processor's parameters from here on.
    GestureCounter gestures (processor);
    const int sourceBefore = processor.getSourceIndex();

    // Escape: closed, nothing sent to the host.
    probe.open (Kind::source);
    probe.type ("hd 600");
    // press returns whether the key was used; Escape closes and leaves no kind active.
    EXPECT_TRUE (probe.press (juce::KeyPress::escapeKey));
    EXPECT_FALSE (probe.pickerPanel().isVisible());
    EXPECT_EQ (probe.activeKind(), Kind::none);
    EXPECT_EQ (gestures.totalGestures(), 0);

    // Return with no results is left to the text field and changes nothing.
    probe.open (Kind::source);
    probe.type ("zzzz");
    // hookTakes reports whether the editor's own key handling claims the key ahead of the text
    // field; with no results it declines Return.
    EXPECT_FALSE (probe.hookTakes (juce::KeyPress::returnKey));
    probe.press (juce::KeyPress::returnKey);
    EXPECT_TRUE (probe.pickerPanel().isVisible());

    // Results of an earlier search linger while the brand view hides them;
    // Return must not choose a model nobody can see.
    probe.type ("hd 600");
    // Clearing the text returns to the brand view while the earlier results are kept.
    probe.type ("");
    ASSERT_FALSE (probe.results().empty());
    EXPECT_FALSE (probe.resultsList().isVisible());
    EXPECT_FALSE (probe.hookTakes (juce::KeyPress::returnKey));
    probe.press (juce::KeyPress::returnKey);
    EXPECT_TRUE (probe.pickerPanel().isVisible());
    EXPECT_EQ (processor.getSourceIndex(), sourceBefore);
    EXPECT_EQ (gestures.totalGestures(), 0);

    // Other keys go to the field.
    EXPECT_FALSE (probe.hookTakes ('a'));
    // A plain character reaches the field and is typed into it.
    EXPECT_TRUE (probe.pressCharacter ('a'));
    EXPECT_EQ (probe.searchEditor().getText(), "a");

    probe.type ("hd 600");
    // With results visible, Return chooses the first row and closes.
    EXPECT_TRUE (probe.press (juce::KeyPress::returnKey));
    EXPECT_FALSE (probe.pickerPanel().isVisible());
    EXPECT_EQ (processor.getSourceLabel(), "Sennheiser HD 600");
}

TEST_F (PickerFixture, DestinationChoicesSwitchListeningAndSourceChoicesDoNot)
{
    struct Case
    {
        Kind kind;
        const char* text;
        bool listeningBefore;
        bool listeningAfter;
        const char* source;
        const char* destination;
    };
    // A source choice leaves listening as it was; a destination choice switches it on, even when
    // it was already on. nullptr means that side keeps its earlier label.
    const Case cases[] = {
        {Kind::source, "hd 600", false, false, "Sennheiser HD 600", nullptr},
        {Kind::source, "k371", true, true, "AKG K371", nullptr},
        {Kind::destination, "k371", false, true, nullptr, "AKG K371"},
        {Kind::destination, "hd 600", true, true, nullptr, "Sennheiser HD 600"},
    };

    for (const auto& c : cases)
    {
        processor.setListeningToDestination (c.listeningBefore);
        const auto sourceBefore = processor.getSourceLabel();
        const auto destinationBefore = processor.getDestinationLabel();

        // A fresh counter per case, so the counts belong to one choice.
        GestureCounter gestures (processor);
        chooseBySearch (c.kind, c.text);

        EXPECT_EQ (processor.isListeningToDestination(), c.listeningAfter) << c.text;
        EXPECT_EQ (processor.getSourceLabel(), c.source ? juce::String (c.source) : sourceBefore);
        EXPECT_EQ (processor.getDestinationLabel(), c.destination ? juce::String (c.destination) : destinationBefore);
        EXPECT_FALSE (probe.pickerPanel().isVisible());

        // Each choice is a complete host gesture per parameter it sets.
        const char* id = c.kind == Kind::source ? "source" : "destination";
        EXPECT_EQ (gestures[id].begins, 1);
        EXPECT_EQ (gestures[id].ends, 1);
        EXPECT_EQ (gestures[id].changes, 1);
        // No change is sent outside a begin and end pair.
        EXPECT_FALSE (gestures[id].changedOutsideGesture);
        // A destination choice adds a gesture on the mode parameter to switch listening on, so it
        // totals two gestures and a source choice one.
        EXPECT_EQ (gestures["mode"].begins, c.kind == Kind::destination ? 1 : 0);
        EXPECT_EQ (gestures["mode"].ends, gestures["mode"].begins);
        EXPECT_EQ (gestures.totalGestures(), c.kind == Kind::destination ? 2 : 1);
    }

    // The next tick shows the choice.
    editor->timerCallback();
    EXPECT_EQ (probe.destinationButton().getButtonText(), "Sennheiser HD 600");
}

TEST_F (PickerFixture, FlatIsChosenOnlyInTheDestinationPickerAndNeverRemembered)
{
    GestureCounter gestures (processor);

    probe.open (Kind::source);
    // FLAT belongs to the destination only; selecting it in the source picker does nothing.
    probe.selectFlat();
    EXPECT_TRUE (probe.pickerPanel().isVisible()) << "no FLAT for my headphones";
    EXPECT_EQ (gestures.totalGestures(), 0);
    probe.closeButton().onClick();

    probe.open (Kind::destination);
    // FLAT still works while a search shows results.
    probe.type ("sony");
    probe.flatButton().onClick();
    EXPECT_FALSE (probe.pickerPanel().isVisible());
    EXPECT_EQ (processor.getDestinationIndex(), 0);
    EXPECT_TRUE (processor.isListeningToDestination());
    EXPECT_EQ (gestures["destination"].begins, 1);
    EXPECT_EQ (gestures["mode"].begins, 1);
    // FLAT is not stored as a recent model, so the destination strip stays hidden on reopening.
    EXPECT_TRUE (probe.recentTargetIds().isEmpty());

    probe.open (Kind::destination);
    EXPECT_FALSE (probe.recentStrip().isVisible());
}

//==============================================================================
TEST_F (PickerFixture, RecentListsMoveToFrontKeepSixAndFeedTheStrip)
{
    // Seven distinct source models, then the second one again.
    const int picks[] = {0, 1, 2, 3, 4, 5, 6};
    // Each pick searches by the model's full name and accepts the row holding that exact index,
    // since a name can match more than one model.
    for (const int i : picks)
    {
        probe.open (Kind::source);
        probe.type (juce::String::fromUTF8 (ostrelo::kv::kSourceProfiles[(std::size_t) i].name));
        ASSERT_FALSE (probe.results().empty());
        const auto it = std::find (probe.results().begin(), probe.results().end(), i);
        ASSERT_NE (it, probe.results().end());
        probe.acceptRow ((int) (it - probe.results().begin()));
    }
    // Most recent first and capped at six: the first pick, index 0, has dropped out.
    EXPECT_EQ (probe.recentSourceIds(),
               idList ({sourceId (6), sourceId (5), sourceId (4), sourceId (3), sourceId (2), sourceId (1)}));

    probe.open (Kind::source);
    ASSERT_TRUE (probe.recentStrip().isVisible());
    ASSERT_EQ (probe.recentStrip().items.size(), 6u);
    EXPECT_EQ (probe.recentStrip().items[0].modelIndex, 6);
    EXPECT_EQ (probe.recentStrip().items[0].label, juce::String::fromUTF8 (ostrelo::kv::kSourceProfiles[6].name));
    // The strip pushes the rows below it down by 42.
    EXPECT_EQ (probe.recentStrip().getBounds(), juce::Rectangle<int> (16, 94, 512, 39));
    // The strip, 39 high from y = 94, moves the search field from 96 to 138.
    EXPECT_EQ (probe.searchEditor().getY(), 96 + 42);
    EXPECT_EQ (probe.summaryLabel().getY(), 143 + 42);

    // A recent item chooses its model and moves it to the front without a duplicate.
    ASSERT_TRUE (probe.recentStrip().onModelChosen != nullptr);
    // Choosing index 3 from the strip moves it to the front and removes its older entry, so the
    // list still holds six ids.
    probe.recentStrip().onModelChosen (3);
    EXPECT_EQ (processor.getSourceIndex(), 3);
    EXPECT_FALSE (probe.pickerPanel().isVisible());
    EXPECT_EQ (probe.recentSourceIds(),
               idList ({sourceId (3), sourceId (6), sourceId (5), sourceId (4), sourceId (2), sourceId (1)}));

    // The destination list is separate; ids the catalogue lacks stay but are not shown.
    EXPECT_TRUE (probe.recentTargetIds().isEmpty());
    // An id the catalogue lacks, added by hand to the destination list.
    probe.recentTargetIds().add ("retired-model-id");
    chooseBySearch (Kind::destination, "hd 600");
    // The new choice goes to the front; the unknown id is kept behind it.
    EXPECT_EQ (probe.recentTargetIds(), idList ({targetId (1), "retired-model-id"}));
    probe.open (Kind::destination);
    // Only ids the catalogue knows become strip items, so there is one.
    ASSERT_EQ (probe.recentStrip().items.size(), 1u);
    EXPECT_EQ (probe.recentStrip().items[0].modelIndex, 1);
    // Both shifts apply in the destination picker.
    EXPECT_EQ (probe.summaryLabel().getY(), 143 + 42 + 40);
    // FLAT's button sits below the strip, moved down by its 42 pixels.
    EXPECT_EQ (probe.flatButton().getY(), 141 + 42);

    // Recent destination items switch listening on; index 0 (never stored) is refused.
    processor.setListeningToDestination (false);
    // A recent destination turns listening on, as a searched one does.
    probe.recentStrip().onModelChosen (1);
    EXPECT_TRUE (processor.isListeningToDestination());
    probe.open (Kind::destination);
    GestureCounter gestures (processor);
    // Index 0, FLAT, chosen from the strip sends no gesture but still closes the picker.
    probe.chooseRecent (0);
    EXPECT_EQ (gestures.totalGestures(), 0);
    EXPECT_FALSE (probe.pickerPanel().isVisible());
}

//==============================================================================
TEST_F (PickerFixture, ConsumerCheckRowsShowTheMarkAndExplainItFromTheirRightEdge)
{
    probe.open (Kind::destination);
    probe.type ("apple airpods");
    const auto labels = probe.resultLabels();
    ASSERT_TRUE (labels.contains ("Apple AirPods Pro 2"));

    // Rows are painted offscreen at the list's width and the 34-pixel row height.
    const int width = probe.resultsList().getWidth();
    const int rowHeight = 34;
    // Counts orange pixels (high red, middle green, low blue) from width - 139 to width - 14,
    // where the mark sits.
    auto orangeInMarkZone = [&] (int row)
    {
        juce::Image image (juce::Image::RGB, width, rowHeight, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xFF151A20u));
        probe.paintRow (row, g, width, rowHeight, false);
        int orange = 0;
        for (int y = 0; y < rowHeight; ++y)
            for (int x = width - 139; x < width - 13; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                orange += (p.getRed() > 150 && p.getGreen() > 80 && p.getGreen() < 150 && p.getBlue() < 90) ? 1 : 0;
            }
        return orange;
    };

    const int checkRow = labels.indexOf ("Apple AirPods Pro 2");
    EXPECT_GT (orangeInMarkZone (checkRow), 20);

    // An over-ear model that is not a consumer check shows its brand in grey instead.
    probe.type ("hd 600");
    // A model without the mark draws no orange there.
    EXPECT_EQ (orangeInMarkZone (0), 0);

    struct Click
    {
        const char* text;
        int x;
        bool infoShown;
    };
    // The info zone starts at width - 151: clicks there and at the right edge open the info as
    // well as choosing, one pixel further left only chooses, and a row without the mark never
    // opens it.
    const Click clicks[] = {
        {"apple airpods pro 2", width - 151, true},
        {"apple airpods pro 2", width - 1, true},
        {"apple airpods pro 2", width - 152, false},
        {"hd 600", width - 1, false},
    };
    for (const auto& c : clicks)
    {
        probe.open (Kind::destination);
        probe.type (c.text);
        // Each text must give exactly one result, so the click lands on row 0.
        ASSERT_EQ (probe.results().size(), 1u) << c.text;
        const int chosen = probe.results()[0];
        const int before = probe.consumerCheckInfoRequests();

        auto* rowComponent = &probe.resultsList();
        const auto now = juce::Time::getCurrentTime();
        // A synthetic mouse event at the case's x and y = 10 on the results list, passed straight
        // to the list model's click handler.
        const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(),
                                      juce::Point<float> ((float) c.x, 10.0f), juce::ModifierKeys(), 1.0f, 0.0f, 0.0f,
                                      0.0f, 0.0f, rowComponent, rowComponent, now,
                                      juce::Point<float> ((float) c.x, 10.0f), now, 1, false);
        probe.resultsList().getModel()->listBoxItemClicked (0, click);

        // Every click chooses the row's model and closes the picker, whether or not the info
        // opens.
        EXPECT_EQ (processor.getDestinationIndex(), chosen) << c.text << " at " << c.x;
        EXPECT_FALSE (probe.pickerPanel().isVisible());
        EXPECT_EQ (probe.consumerCheckInfoRequests() - before, c.infoShown ? 1 : 0) << c.text << " at " << c.x;
    }

    // Rows outside the results are ignored everywhere.
    probe.open (Kind::destination);
    probe.type ("hd 600");
    const auto destinationBefore = processor.getDestinationIndex();
    // Rows 5 and -1 lie outside the single result and are ignored: the index stays and the picker
    // stays open.
    probe.acceptRow (5);
    probe.acceptRow (-1);
    EXPECT_EQ (processor.getDestinationIndex(), destinationBefore);
    EXPECT_TRUE (probe.pickerPanel().isVisible());
}

//==============================================================================
// Models without data keep their place and index (projects store them) but are
// marked wherever the picker lists them: search results and a brand's list.
TEST_F (PickerFixture, UnmeasuredModelsStayListedWithADimmedNoDataSuffix)
{
    // Finds the first source model without data and a measured one of the same brand for
    // comparison; the test is skipped when every model has data.
    int unmeasured = -1, measuredSameBrand = -1;
    for (int i = 0; i < ostrelo::kv::kNumSourceProfiles && unmeasured < 0; ++i)
        if (!ostrelo::kv::kSourceProfiles[(std::size_t) i].measured)
            unmeasured = i;
    if (unmeasured < 0)
        GTEST_SKIP() << "every source model has a measurement";
    const auto& record = ostrelo::kv::kSourceProfiles[(std::size_t) unmeasured];
    for (int i = 0; i < ostrelo::kv::kNumSourceProfiles && measuredSameBrand < 0; ++i)
        if (ostrelo::kv::kSourceProfiles[(std::size_t) i].measured &&
            juce::String (ostrelo::kv::kSourceProfiles[(std::size_t) i].brand) == record.brand)
            measuredSameBrand = i;
    ASSERT_GE (measuredSameBrand, 0);
    const juce::String name = juce::String::fromUTF8 (record.name);

    const int width = 512, rowHeight = 34;
    // Paints one result row offscreen at 512 x 34 over the row background colour.
    const auto rowImage = [&] (int row)
    {
        juce::Image image (juce::Image::RGB, width, rowHeight, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xFF151A20u));
        probe.paintRow (row, g, width, rowHeight, false);
        return image;
    };
    // Rightmost column left of the brand that holds anything brighter than the row background.
    const auto inkEnd = [&] (const juce::Image& image)
    {
        // Scans only left of the rightmost 110 pixels and above the bottom two rows.
        int last = -1;
        for (int x = 0; x < width - 110; ++x)
            for (int y = 0; y < rowHeight - 2; ++y)
                if (image.getPixelAt (x, y).getBrightness() > 0.3f)
                    last = x;
        return last;
    };
    const auto brightest = [&] (const juce::Image& image)
    {
        float best = 0.0f;
        for (int x = 0; x < width - 110; ++x)
            for (int y = 0; y < rowHeight - 2; ++y)
                best = std::max (best, image.getPixelAt (x, y).getBrightness());
        return best;
    };
    // The font the row label is assumed to use, for estimating where the name's ink ends.
    const juce::Font labelFont (12.8f, juce::Font::bold);

    // The row is checked both in search results and in the brand's list.
    for (const bool byBrand : {false, true})
    {
        probe.open (Kind::source);
        if (byBrand)
            probe.brandGrid().onBrandChosen (juce::String::fromUTF8 (record.brand));
        else
            probe.type (name);

        const auto& results = probe.results();
        const auto at = std::find (results.begin(), results.end(), unmeasured);
        ASSERT_NE (at, results.end()) << name << (byBrand ? " in its brand's list" : " in the search results");
        const int row = (int) (at - results.begin());

        // Only the model without data gets the suffix.
        EXPECT_EQ (probe.suffixForResult (unmeasured), "no data");
        EXPECT_EQ (probe.suffixForResult (measuredSameBrand), "");

        // Ink runs past the end of the name (the suffix), and the row is dimmer
        // than a measured model's.
        const auto image = rowImage (row);
        // Ink reaches more than 10 pixels past the name's width from the 12-pixel inset, so
        // something is drawn after the name.
        EXPECT_GT (inkEnd (image), 12 + (int) labelFont.getStringWidthFloat (name) + 10) << name;
        // No pixel brighter than 0.75, so the whole row is dimmed.
        EXPECT_LT (brightest (image), 0.75f) << name;

        if (byBrand)
        {
            const auto measuredAt = std::find (results.begin(), results.end(), measuredSameBrand);
            ASSERT_NE (measuredAt, results.end());
            const auto measuredImage = rowImage ((int) (measuredAt - results.begin()));
            // A measured row has text brighter than 0.85 and ink ending within 2 pixels of its
            // name, with no suffix.
            EXPECT_GT (brightest (measuredImage), 0.85f);
            const juce::String measuredName =
                juce::String::fromUTF8 (ostrelo::kv::kSourceProfiles[(std::size_t) measuredSameBrand].name);
            EXPECT_LE (inkEnd (measuredImage), 12 + (int) labelFont.getStringWidthFloat (measuredName) + 2);
        }
    }

    // Chosen all the same, by its own index.
    probe.open (Kind::source);
    probe.type (name);
    const auto& results = probe.results();
    // Accepting its row sets the source to that model's own index.
    probe.acceptRow ((int) (std::find (results.begin(), results.end(), unmeasured) - results.begin()));
    EXPECT_EQ (processor.getSourceIndex(), unmeasured);
}

//==============================================================================
TEST_F (PickerFixture, SnapshotsOfThePicker)
{
    // Three recent destination ids, so the destination snapshots include the strip.
    probe.recentTargetIds().addArray ({targetId (1), targetId (86), targetId (339)});

    struct Shot
    {
        Kind kind;
        const char* text;
        const char* file;
    };
    // Brand views of both sides, a destination search with results and a source search with none.
    const Shot shots[] = {
        {Kind::source, "", "picker-source-brands.png"},
        {Kind::destination, "", "picker-destination-brands.png"},
        {Kind::destination, "airpods", "picker-destination-results.png"},
        {Kind::source, "no such model", "picker-source-no-results.png"},
    };
    for (const auto& shot : shots)
    {
        probe.open (shot.kind);
        if (juce::String (shot.text).isNotEmpty())
            probe.type (shot.text);
        const auto image = renderEditor (*editor);
        saveEditorSnapshot (image, shot.file);

        // The overlay's own fill covers the main view around (40, 80).
        EXPECT_EQ (image.getPixelAt (18 + 8, 58 + 300), juce::Colour (0xFF161B22u)) << shot.file;
        // Closed after each shot so the next one opens fresh.
        probe.closeButton().onClick();
    }
}
