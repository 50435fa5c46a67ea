// The editor window as the processor shows it: first frame, quality notes,
// figures, the mode switch, the export warning and the link button.
#include "EditorTestProbe.h"

#include "catalogue/HeadphoneCatalogue.h"
#include "editor/EditorPalette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using Probe = KavorinAudioProcessorEditorTestProbe;

namespace
{
constexpr int airPodsMax = 86; // over-ear consumer check
constexpr int airPods2 = 339;  // earbud consumer check (also a listening reference)
// Destination indices are offset by one from the target table: 0 selects FLAT, this value reads
// kTargetProfiles[0] (see the HD 600 record below), and a table index found by name is passed as
// index + 1.
constexpr int hd600 = 1;

// Each test gets a fresh processor. An editor reads the processor's state when it is built, so
// tests either set the state before makeEditor or call timerCallback to make an existing editor
// pick up changes.
struct ShellFixture : public ::testing::Test
{
    KavorinAudioProcessor processor;

    // The editor is a local of the test, so it is destroyed before the fixture member it was built
    // against.
    std::unique_ptr<KavorinAudioProcessorEditor> makeEditor()
    {
        return std::make_unique<KavorinAudioProcessorEditor> (processor);
    }

    /** One offline block: the processor bypasses it and raises the export flag. */
    void renderOfflineBlock()
    {
        // Non-realtime mode is switched on only for this one block, so the rest of the test runs
        // as realtime. The raised flag is later read and cleared by the editor's tick (see the
        // export-warning test).
        processor.setNonRealtime (true);
        // The buffer holds two silent channels of 64 samples; its content plays no part, only the
        // offline call matters.
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        processor.setNonRealtime (false);
    }
};

// Returns the smallest Euclidean RGB distance between the colour and any pixel in the area,
// ignoring alpha. For example, pixel (10,20,30) against colour (13,24,30) gives sqrt(9+16) = 5. An
// empty area leaves 1.0e9, so a "less than" check against it fails.
double closestDistance (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    double best = 1.0e9;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            const double dr = p.getRed() - colour.getRed(), dg = p.getGreen() - colour.getGreen(),
                         db = p.getBlue() - colour.getBlue();
            best = std::min (best, std::sqrt (dr * dr + dg * dg + db * db));
        }
    return best;
}

/** First source model without a measurement, or -1 when every one has data. */
int firstUnmeasuredSource()
{
    // The scan runs in table order, so the lowest unmeasured index is returned.
    for (int i = 0; i < ostrelo::kv::kNumSourceProfiles; ++i)
        if (!ostrelo::kv::kSourceProfiles[(std::size_t) i].measured)
            return i;
    return -1;
}

std::string oneDecimal (float value)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.1f", (double) value);
    return text;
}
} // namespace

//==============================================================================
TEST_F (ShellFixture, WindowIsAFixed580By620AndThePickerStartsHidden)
{
    auto editor = makeEditor();
    Probe probe (*editor);

    EXPECT_EQ (editor->getWidth(), 580);
    EXPECT_EQ (editor->getHeight(), 620);
    EXPECT_FALSE (editor->isResizable());
    EXPECT_FALSE (probe.pickerPanel().isVisible());
    EXPECT_EQ (probe.pickerPanel().getBounds(), juce::Rectangle<int> (18, 58, 544, 547));

    // The panel lies above every main-view child, the red warning above the banner.
    EXPECT_EQ (editor->getIndexOfChildComponent (&probe.pickerPanel()), editor->getNumChildComponents() - 1);
    // In JUCE a later child index paints on top, so the warning label, which shares the banner's
    // exact bounds, hides the banner completely whenever it is visible.
    EXPECT_GT (editor->getIndexOfChildComponent (&probe.exportWarningLabel()),
               editor->getIndexOfChildComponent (&probe.monitoringLabel()));
    EXPECT_EQ (probe.exportWarningLabel().getBounds(), probe.monitoringLabel().getBounds());
}

TEST_F (ShellFixture, FirstFrameAlreadyShowsTheProcessorsState)
{
    // The state is set before the editor exists, so these checks prove the constructor fills every
    // control without waiting for a timer tick.
    processor.setSourceIndex (7);
    processor.setDestinationIndex (airPodsMax);
    processor.setListeningToDestination (true);

    auto editor = makeEditor();
    Probe probe (*editor);
    const auto preview = processor.getCorrectionPreview();

    EXPECT_EQ (probe.sourceButton().getButtonText(), processor.getSourceLabel());
    // While listening to the destination, the mode button shows the destination's name instead of
    // "MY HEADPHONES".
    EXPECT_EQ (probe.destinationButton().getButtonText(), "Apple AirPods Max");
    EXPECT_EQ (probe.modeButton().getButtonText(), "Apple AirPods Max");
    EXPECT_TRUE (probe.modeButton().getToggleState());
    EXPECT_EQ (probe.qualityLabel().getText(), "CONSUMER CHECK | HIGH | SAME-TYPE REFERENCE");
    // The label must equal the probe's own formatting of the same preview, and the peak must carry
    // an explicit plus sign.
    EXPECT_EQ (probe.statsLabel().getText(), Probe::figuresFor (preview));
    EXPECT_TRUE (probe.statsLabel().getText().startsWith ("Correction Peak  +"));
}

TEST_F (ShellFixture, FlatShowsFlatEverywhereAndItsOwnNote)
{
    // Destination 0 is FLAT.
    processor.setDestinationIndex (0);
    processor.setListeningToDestination (true);

    auto editor = makeEditor();
    Probe probe (*editor);

    EXPECT_EQ (probe.destinationButton().getButtonText(), "FLAT");
    EXPECT_EQ (probe.modeButton().getButtonText(), "FLAT");
    EXPECT_EQ (probe.qualityLabel().getText(), "HIGH | A-GRADE SOURCE | CONTROLLED NEUTRAL CORRECTION");

    // Whatever other flags a preview carries, FLAT's note wins.
    Probe::Preview flatWithFlags;
    // All three flags are true at once, so FLAT's note must take priority over both the
    // consumer-check and the listening-reference wording.
    flatWithFlags.isFlat = flatWithFlags.isConsumerCheck = flatWithFlags.isListeningReference = true;
    EXPECT_EQ (Probe::qualityNoteFor (flatWithFlags), "HIGH | A-GRADE SOURCE | CONTROLLED NEUTRAL CORRECTION");
}

TEST_F (ShellFixture, QualityNoteFollowsTheDestinationFlags)
{
    struct Case
    {
        bool listeningReference, consumerCheck;
        const char* note;
    };
    // The table covers all four combinations of the two flags, with isFlat left false. A listening
    // reference gives "FIT-DEPENDENT TARGET", and a consumer check adds the "CONSUMER CHECK"
    // prefix.
    const Case cases[] = {
        {true, true, "CONSUMER CHECK | LISTENING REFERENCE | FIT-DEPENDENT TARGET"},
        {true, false, "LISTENING REFERENCE | CROSS-TYPE | FIT-DEPENDENT TARGET"},
        {false, true, "CONSUMER CHECK | HIGH | SAME-TYPE REFERENCE"},
        {false, false, "HIGH | A-GRADE | SAME MEASUREMENT COLLECTION"},
    };
    for (const auto& c : cases)
    {
        Probe::Preview preview;
        preview.isListeningReference = c.listeningReference;
        preview.isConsumerCheck = c.consumerCheck;
        EXPECT_EQ (Probe::qualityNoteFor (preview), c.note);
    }

    // And through the processor, for the combinations the catalogue has.
    struct Model
    {
        int destination;
        const char* note;
    };
    const Model models[] = {{hd600, "HIGH | A-GRADE | SAME MEASUREMENT COLLECTION"},
                            {airPodsMax, "CONSUMER CHECK | HIGH | SAME-TYPE REFERENCE"},
                            {airPods2, "CONSUMER CHECK | LISTENING REFERENCE | FIT-DEPENDENT TARGET"}};
    // One editor serves all three models. Changing the processor alone does not refresh the label,
    // so each step calls timerCallback before checking.
    auto editor = makeEditor();
    Probe probe (*editor);
    for (const auto& m : models)
    {
        processor.setDestinationIndex (m.destination);
        editor->timerCallback();
        EXPECT_EQ (probe.qualityLabel().getText(), m.note) << m.destination;
    }
}

TEST_F (ShellFixture, FiguresLineHasOneDecimalAndDoubleBlanks)
{
    Probe::Preview preview;
    // The peak of 6.84 prints as "+6.8", with its plus added. The dip of -2.56 prints as "-2.6"
    // from its own sign. The positive 6.0 attenuation is shown with a leading minus as "-6.0". The
    // labels are separated by double blanks.
    preview.peakDb = 6.84f;
    preview.dipDb = -2.56f;
    preview.safetyAttenuationDb = 6.0f;
    EXPECT_EQ (Probe::figuresFor (preview),
               "Correction Peak  +6.8 dB | Correction Dip  -2.6 dB | Safety Attenuation  -6.0 dB");

    // A zero peak still gets its "+", while a zero dip prints a bare "0.0".
    preview.peakDb = 0.0f;
    preview.dipDb = 0.0f;
    preview.safetyAttenuationDb = 0.5f;
    EXPECT_EQ (Probe::figuresFor (preview),
               "Correction Peak  +0.0 dB | Correction Dip  0.0 dB | Safety Attenuation  -0.5 dB");

    // 1234567 is below 2^24, so it is exact in a float and must print in full as "1234567.0".
    preview.peakDb = 1234567.0f; // never in exponent form
    EXPECT_TRUE (Probe::figuresFor (preview).startsWith ("Correction Peak  +1234567.0 dB"))
        << Probe::figuresFor (preview);

    // The live line for several pairs, against an independent formatting.
    auto editor = makeEditor();
    Probe probe (*editor);
    // The pairs include a FLAT destination and an earbud destination. The expected text is built
    // with snprintf rather than figuresFor, so a fault shared by the probe and the editor would
    // still show.
    for (const auto& [source, destination] : {std::pair{0, hd600}, std::pair{12, airPods2}, std::pair{40, 0}})
    {
        processor.setSourceIndex (source);
        processor.setDestinationIndex (destination);
        editor->timerCallback();
        const auto p = processor.getCorrectionPreview();
        // The fixed "+" and "-" mirror the prefixes seen in the literal cases above; oneDecimal
        // supplies only the digits.
        const auto expected = "Correction Peak  +" + oneDecimal (p.peakDb) + " dB | Correction Dip  " +
                              oneDecimal (p.dipDb) + " dB | Safety Attenuation  -" +
                              oneDecimal (p.safetyAttenuationDb) + " dB";
        EXPECT_EQ (probe.statsLabel().getText().toStdString(), expected);
    }
}

//==============================================================================
TEST_F (ShellFixture, ModeButtonSwitchesTheProcessorAndMirrorsItOnTheNextTick)
{
    processor.setDestinationIndex (hd600);
    auto editor = makeEditor();
    Probe probe (*editor);
    // The counter records the gesture begins and ends the processor reports for "mode"; they are
    // checked at the end of the test.
    GestureCounter gestures (processor);

    EXPECT_EQ (probe.modeButton().getButtonText(), "MY HEADPHONES");
    EXPECT_FALSE (probe.modeButton().getToggleState());
    // The button does not toggle itself when clicked; its toggle state is written only from the
    // processor's state on a tick.
    EXPECT_FALSE (probe.modeButton().getClickingTogglesState());

    // Calling onClick directly runs the handler without a mouse event. The processor changes at
    // once, while the button waits for the next tick.
    probe.modeButton().onClick();
    EXPECT_TRUE (processor.isListeningToDestination());
    EXPECT_FALSE (probe.modeButton().getToggleState()) << "the button follows the processor, not the click";
    EXPECT_EQ (probe.modeButton().getButtonText(), "MY HEADPHONES");

    editor->timerCallback();
    EXPECT_TRUE (probe.modeButton().getToggleState());
    EXPECT_EQ (probe.modeButton().getButtonText(), "Sennheiser HD 600");

    probe.modeButton().onClick();
    editor->timerCallback();
    EXPECT_FALSE (processor.isListeningToDestination());
    EXPECT_FALSE (probe.modeButton().getToggleState());

    // Two clicks must each produce exactly one begin/end pair, and the value must never change
    // outside a gesture.
    EXPECT_EQ (gestures["mode"].begins, 2);
    EXPECT_EQ (gestures["mode"].ends, 2);
    EXPECT_FALSE (gestures["mode"].changedOutsideGesture);
}

TEST_F (ShellFixture, ExportWarningLastsThirtyTwoQuietTicksAndRestartsOnEachReport)
{
    auto editor = makeEditor();
    Probe probe (*editor);
    EXPECT_FALSE (probe.exportWarningLabel().isVisible());

    renderOfflineBlock();
    editor->timerCallback();
    EXPECT_TRUE (probe.exportWarningLabel().isVisible());
    // The tick consumes the processor's flag, so a second read returns false until another offline
    // block runs.
    EXPECT_FALSE (processor.consumeExportBypassed()) << "the tick clears the processor's flag";

    // The reporting tick sets the count to 32, and each quiet tick lowers it by one. After 31
    // quiet ticks one remains, so the warning stays up; the 32nd tick brings it to 0 and hides it.
    for (int tick = 1; tick <= 31; ++tick)
    {
        editor->timerCallback();
        ASSERT_TRUE (probe.exportWarningLabel().isVisible()) << "quiet tick " << tick;
    }
    editor->timerCallback();
    EXPECT_FALSE (probe.exportWarningLabel().isVisible()) << "hidden by the 32nd quiet tick";
    EXPECT_EQ (probe.exportWarningTicks(), 0);

    // Reports every few ticks keep it up without a gap; each restarts the count.
    renderOfflineBlock();
    editor->timerCallback();
    // Each round has 20 quiet ticks, which only bring the count down to 12. The next report then
    // resets it to 32, so the label never drops between reports.
    for (int round = 0; round < 5; ++round)
    {
        for (int tick = 0; tick < 20; ++tick)
        {
            editor->timerCallback();
            ASSERT_TRUE (probe.exportWarningLabel().isVisible());
        }
        renderOfflineBlock();
        editor->timerCallback();
        EXPECT_EQ (probe.exportWarningTicks(), 32);
    }
    // Exactly 32 quiet ticks drain the last count from 32 to 0.
    for (int tick = 0; tick < 32; ++tick)
        editor->timerCallback();
    EXPECT_FALSE (probe.exportWarningLabel().isVisible());
}

TEST_F (ShellFixture, ExportWarningCoversTheBannerInRed)
{
    auto editor = makeEditor();
    Probe probe (*editor);
    const juce::Rectangle<int> banner (24, 539, 532, 22);
    const juce::Colour red (0xFFA82B2Cu);

    // Only exact matches with the red are counted, so antialiased edges do not count. That is why
    // the check below asks for more than half of the 532 × 22 = 11704 banner pixels (over 5852),
    // not all of them.
    auto countRed = [&] (const juce::Image& image)
    {
        int n = 0;
        for (int y = banner.getY(); y < banner.getBottom(); ++y)
            for (int x = banner.getX(); x < banner.getRight(); ++x)
                n += image.getPixelAt (x, y) == red ? 1 : 0;
        return n;
    };

    // Before any offline block, not a single banner pixel is exactly this red.
    EXPECT_EQ (countRed (renderEditor (*editor)), 0);
    renderOfflineBlock();
    editor->timerCallback();
    const auto shown = renderEditor (*editor);
    EXPECT_GT (countRed (shown), banner.getWidth() * banner.getHeight() / 2);
    saveEditorSnapshot (shown, "main-export-warning.png");
}

//==============================================================================
TEST_F (ShellFixture, LinkButtonStartsWithTheDefaultNoticeAndAppliesNewOnes)
{
    auto editor = makeEditor();
    Probe probe (*editor);
    // A reference to the same button is kept, since every later notice is applied to it in place.
    auto& button = probe.webToolButton();

    EXPECT_TRUE (button.isVisible());
    EXPECT_EQ (button.getButtonText(), juce::String (kDefaultNoticeLine1) + "\nOPEN KAVORIN WEB TOOL");
    EXPECT_EQ (button.getURL().toString (false), kProductPageUrl);
    EXPECT_EQ (button.getTooltip(), "Open the current Ostrelo notice or Kavorin page");
    // Constructing the editor already sets the notice check time, so the first check counts as
    // done.
    EXPECT_GT (probe.noticeLastCheckMs(), 0) << "a first opening is due for a notice check";

    const juce::String base (kNoticeBaseUrl);
    struct Case
    {
        bool enabled;
        juce::String line1, line2, url;
        int hours;
        juce::String shownText, shownUrl;
        int storedHours;
    };
    // Case two shows that empty lines fall back to the default text, that an uppercased base URL
    // is still accepted, and that 0 hours is stored as 1. Case three shows that a link to another
    // host is replaced by the product page and that 48 hours is stored as 24. Case four shows that
    // the http form of the base is also replaced by the product page, while its text is still
    // applied.
    const Case cases[] = {
        {true, "Spring sale", "SEE THE OFFER", base + "sale/", 6, "Spring sale\nSEE THE OFFER", base + "sale/", 6},
        {true, "", "", base.toUpperCase() + "X", 0, juce::String (kDefaultNoticeLine1) + "\nOPEN KAVORIN WEB TOOL",
         base.toUpperCase() + "X", 1},
        {true, "Elsewhere", "GO", "https://elsewhere.example/", 48, "Elsewhere\nGO", kProductPageUrl, 24},
        {true, "Plain", "HTTP", "http://" + base.fromFirstOccurrenceOf ("://", false, false), 3, "Plain\nHTTP",
         kProductPageUrl, 3},
    };
    for (const auto& c : cases)
    {
        probe.applyNotice (c.enabled, c.line1, c.line2, c.url, c.hours);
        EXPECT_TRUE (button.isVisible());
        EXPECT_EQ (button.getButtonText(), c.shownText);
        EXPECT_EQ (button.getURL().toString (false), c.shownUrl);
        EXPECT_EQ (probe.noticeRefreshHours(), c.storedHours);
    }

    // A disabled notice hides the button and leaves its old text and link.
    probe.applyNotice (false, "Hidden", "LINES", base + "hidden/", 2);
    EXPECT_FALSE (button.isVisible());
    EXPECT_EQ (button.getButtonText(), "Plain\nHTTP");
    EXPECT_EQ (probe.noticeLine1(), "Hidden");
    EXPECT_EQ (probe.noticeUrl(), base + "hidden/");
}

//==============================================================================
TEST_F (ShellFixture, SnapshotsOfTheMainView)
{
    struct Shot
    {
        int source, destination;
        bool listening;
        const char* file;
        const char* note;
    };
    // The three shots cover FLAT, a measured over-ear pair and an earbud consumer check. A fresh
    // editor is built for each, so every shot goes through the constructor path.
    const Shot shots[] = {
        {0, 0, true, "main-flat.png", "HIGH | A-GRADE SOURCE | CONTROLLED NEUTRAL CORRECTION"},
        {0, hd600, false, "main-hd600.png", "HIGH | A-GRADE | SAME MEASUREMENT COLLECTION"},
        {5, airPods2, true, "main-consumer-check-earbud.png",
         "CONSUMER CHECK | LISTENING REFERENCE | FIT-DEPENDENT TARGET"},
    };

    for (const auto& shot : shots)
    {
        processor.setSourceIndex (shot.source);
        processor.setDestinationIndex (shot.destination);
        processor.setListeningToDestination (shot.listening);
        auto editor = makeEditor();
        Probe probe (*editor);
        EXPECT_EQ (probe.qualityLabel().getText(), shot.note);

        const auto image = renderEditor (*editor);
        saveEditorSnapshot (image, shot.file);

        // Window background, the green maker name and the graph's own background.
        EXPECT_EQ (image.getPixelAt (4, 4), EditorPalette::navy);
        EXPECT_EQ (image.getPixelAt (34, 504), juce::Colour (0xFF11151Au)) << shot.file;
        // A distance under 40 allows for antialiased text; the area must contain at least one
        // pixel close to the green.
        EXPECT_LT (closestDistance (image, {24, 16, 130, 19}, EditorPalette::green), 40.0) << shot.file;
    }
}

//==============================================================================
// Choosing a model without data must not look like a verified correction: the
// picture carries the warning in place of the verdict, the info line says why,
// and the graph draws no curve for the model.
TEST_F (ShellFixture, UnmeasuredSourceShowsItsNoteInTheWindowAndNoCurve)
{
    const int unmeasured = firstUnmeasuredSource();
    // The test is skipped, not failed, when the catalogue has no unmeasured source model.
    if (unmeasured < 0)
        GTEST_SKIP() << "every source model has a measurement";
    const juce::String name = juce::String::fromUTF8 (ostrelo::kv::kSourceProfiles[(std::size_t) unmeasured].name);
    const juce::String note = "NO MEASUREMENT | " + name.toUpperCase() + " | CORRECTION OFF";

    const juce::Rectangle<int> noteArea{24, 258, 532, 18};
    const juce::Rectangle<int> plotArea{24 + 42, 299 + 36, 472, 149};
    // This is the colour the source curve should leave on the plot: the curve colour combined over
    // the graph background with 0.92.
    const auto sourceCurve = componentimage::over (juce::Colour (0xFF11151Au), juce::Colour (0xFFFF465Bu), 0.92f);

    struct Shot
    {
        int source;
        const char* file;
    };
    // The unmeasured model runs first and source 0 runs as the measured control. Both use the FLAT
    // destination and listen to it, so only the source differs between them.
    for (const auto& shot : {Shot{unmeasured, "main-unmeasured-source.png"}, Shot{0, "main-measured-source.png"}})
    {
        processor.setSourceIndex (shot.source);
        processor.setDestinationIndex (0);
        processor.setListeningToDestination (true);
        auto editor = makeEditor();
        Probe probe (*editor);
        const auto image = renderEditor (*editor);
        saveEditorSnapshot (image, shot.file);

        const bool off = shot.source == unmeasured;
        const juce::String expectedNote = off ? note : "HIGH | A-GRADE SOURCE | CONTROLLED NEUTRAL CORRECTION";
        EXPECT_EQ (probe.qualityLabel().getText(), expectedNote);

        // The note as the picture shows it: the label drawn alone, in the warning
        // colour for a pair without data, matches the window pixel for pixel.
        juce::Label reference;
        // The label is rendered alone on navy and compared with the window pixel by pixel. Any
        // change to the note's font, size, colour, justification or position makes some pixel
        // differ.
        reference.setText (expectedNote, juce::dontSendNotification);
        reference.setFont (juce::Font (10.2f, juce::Font::bold));
        reference.setJustificationType (juce::Justification::centred);
        reference.setColour (juce::Label::textColourId, off ? EditorPalette::orange : EditorPalette::green);
        reference.setSize (noteArea.getWidth(), noteArea.getHeight());
        const auto alone = componentimage::render (reference, EditorPalette::navy);
        int differing = 0;
        for (int y = 0; y < noteArea.getHeight(); ++y)
            for (int x = 0; x < noteArea.getWidth(); ++x)
                differing += image.getPixelAt (noteArea.getX() + x, noteArea.getY() + y) != alone.getPixelAt (x, y);
        EXPECT_EQ (differing, 0) << shot.file;
        // This check is separate from the exact match: orange text must appear for the unmeasured
        // model and must be absent for the measured one.
        const bool orangeText = componentimage::anyPixelIn (
            image, noteArea,
            [] (juce::Colour c) { return componentimage::distance (c, EditorPalette::orange) < 30.0; });
        EXPECT_EQ (orangeText, off) << shot.file;

        EXPECT_EQ (probe.sourceInfoLabel().getText(),
                   off ? "No measurement - correction off"
                       : "Measured by " + juce::String (ostrelo::kv::kSourceProfiles[0].measurementSource));
        EXPECT_EQ (probe.destinationInfoLabel().getText(), "Neutral reference");

        // No red curve anywhere on the plot for a model without data; a measured one has one.
        const double closest = componentimage::closestDistanceIn (image, plotArea, sourceCurve);
        if (off)
            EXPECT_GT (closest, 60.0) << shot.file;
        else
            EXPECT_LT (closest, 10.0) << shot.file;

        // The correction is off: nothing but the trim.
        const auto preview = processor.getCorrectionPreview();
        // With correction off, both peak and dip are exactly 0. The measured control against FLAT
        // must show a non-zero peak or dip.
        EXPECT_EQ (preview.peakDb == 0.0f && preview.dipDb == 0.0f, off);
    }
}

TEST_F (ShellFixture, InfoLinesAndTooltipsNameTheMeasurementOfEachSide)
{
    // Source 0 and destination hd600 both read this record, so both info lines must name the same
    // measurement source.
    const auto& hd600Record = ostrelo::kv::kTargetProfiles[0];
    processor.setSourceIndex (0);
    processor.setDestinationIndex (hd600);
    auto editor = makeEditor();
    Probe probe (*editor);

    const juce::String measuredBy = "Measured by " + juce::String (hd600Record.measurementSource);
    EXPECT_EQ (probe.sourceInfoLabel().getText(), measuredBy);
    EXPECT_EQ (probe.destinationInfoLabel().getText(), measuredBy);

    // The tooltip (and the help text screen readers announce) adds the dataset revision.
    const juce::String revision = ostrelo::kv::datasetRevisionOf (hd600Record);
    // The revision must be non-empty; otherwise the "contains" checks below could pass on an empty
    // string.
    ASSERT_TRUE (revision.isNotEmpty());
    for (auto* button : {&probe.sourceButton(), &probe.destinationButton()})
    {
        EXPECT_TRUE (button->getTooltip().contains (hd600Record.measurementSource)) << button->getTooltip();
        EXPECT_TRUE (button->getTooltip().contains (hd600Record.measurementDataset)) << button->getTooltip();
        // The help text must equal the tooltip exactly, so screen readers announce the same text.
        EXPECT_EQ (button->getHelpText(), button->getTooltip());
    }

    // A model whose data names its commit shows it.
    const int withCommit = ostrelo::kv::findTargetByName ("Sennheiser HD 560S");
    ASSERT_GE (withCommit, 0);
    const auto& record = ostrelo::kv::kTargetProfiles[(std::size_t) withCommit];
    ASSERT_STRNE (record.measurementRevision, "");
    processor.setDestinationIndex (withCommit + 1);
    editor->timerCallback();
    EXPECT_TRUE (probe.destinationButton().getTooltip().contains (record.measurementRevision))
        << probe.destinationButton().getTooltip();
    EXPECT_TRUE (probe.destinationInfoLabel().getText().startsWith ("Measured by "));

    // Info lines sit in the caption rows, right of the captions.
    EXPECT_EQ (probe.sourceInfoLabel().getBounds(), juce::Rectangle<int> (256, 72, 300, 17));
    EXPECT_EQ (probe.destinationInfoLabel().getBounds(), juce::Rectangle<int> (256, 133, 300, 17));
}
