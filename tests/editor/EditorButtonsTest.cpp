/*
 * Renders each of the three editor button kinds offscreen over the navy background and checks
 * sampled pixels against the expected fill, outline and text colours for every toggle and mouse
 * state. makeButton builds a button of a given kind, and shade reproduces the expected brightening
 * for hover and press. The parameterised LookCase table drives one rendering per case and saves
 * each image as a PNG. Further tests check that pressed differs from normal and hovered, that a
 * button too small for its insets draws no text, that the picker's long name stops before its find
 * mark, and that the link lays out one or two centred lines.
 */
#include "ComponentImage.h"

#include "editor/ModelModeButton.h"
#include "editor/ModelPickerButton.h"
#include "editor/WebToolLinkButton.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <memory>

namespace
{
using namespace componentimage;

// Colours the rendered pixels are compared against; navy is the background every button is
// rendered over, and the others are matched within a distance tolerance rather than exactly.
const juce::Colour navy{0xFF14181Eu};
const juce::Colour panelLight{0xFF191E25u};
const juce::Colour panelBorder{0xFF39424Eu};
const juce::Colour green{0xFF42D36Bu};
const juce::Colour muted{0xFFAAB9C8u};
const juce::Colour modeOnFill{0xFF1F3B32u};

// Selects which of the three button classes makeButton builds; its numeric value is what
// ButtonSmallerThanItsInsetsDrawsNoText prints when it fails.
enum class Kind
{
    mode,
    picker,
    link
};

// The mode and picker buttons take a fixed name and get the text through setButtonText, while the
// link takes the text in its constructor together with a fixed URL. The link case breaks out of
// the switch, so the final return also covers any value outside the enum.
std::unique_ptr<juce::Button> makeButton (Kind kind, const juce::String& text)
{
    switch (kind)
    {
        case Kind::mode:
        {
            auto b = std::make_unique<ModelModeButton> ("Listen to my headphones");
            b->setButtonText (text);
            return b;
        }
        case Kind::picker:
        {
            auto b = std::make_unique<ModelPickerButton> ("Choose my headphones");
            b->setButtonText (text);
            return b;
        }
        case Kind::link:
            break;
    }
    return std::make_unique<WebToolLinkButton> (text, juce::URL ("https://ostrelo.example/kavorin/"));
}

// Any non-normal state brightens by 0.08, and the down state is then darkened by 0.08 on top. For
// example buttonNormal gives base, buttonOver gives base.brighter (0.08), and buttonDown gives
// base.brighter (0.08).darker (0.08), which is not the base colour again.
juce::Colour shade (juce::Colour base, juce::Button::ButtonState state)
{
    if (state != juce::Button::buttonNormal)
        base = base.brighter (0.08f);
    if (state == juce::Button::buttonDown)
        base = base.darker (0.08f);
    return base;
}

// One row of the look table: the button to build, its toggle and mouse state, and the colours and
// text area the rendering must show.
struct LookCase
{
    const char* name;
    Kind kind;
    bool toggled;
    juce::Button::ButtonState state;
    // Fill before shade() applies the state; the test compares against the shaded value.
    juce::Colour baseFill;
    juce::Colour outline; // as drawn on the top edge, before blending
    // Opacity with which the outline is blended over the shaded fill through over() to give the
    // expected top-edge pixel.
    float outlineAlpha;
    juce::Colour text;
    juce::Rectangle<int> textArea; // in a 300 x 40 button
};

class ButtonLook : public ::testing::TestWithParam<LookCase>
{
};

TEST_P (ButtonLook, FillOutlineAndTextFollowTheState)
{
    const auto& c = GetParam();
    auto button = makeButton (c.kind, "AKG K371 WWW");
    // 300 x 40 is the size the textArea rectangles in the table assume.
    button->setSize (300, 40);
    // Set without notification so no click callback runs; the mode rows differ only by this flag.
    button->setToggleState (c.toggled, juce::dontSendNotification);
    button->setState (c.state);

    const auto image = render (*button, navy);
    savePng (image, juce::String ("button-") + c.name + ".png");

    const auto fill = shade (c.baseFill, c.state);
    // (7, 20) lies just inside the left edge at mid-height, away from text and outline, so it
    // shows the plain fill; 2.5 allows for rounding in the renderer.
    EXPECT_LT (distance (image.getPixelAt (7, 20), fill), 2.5) << "fill";
    // (150, 0) is the top edge at the horizontal centre; for example a toggled mode button expects
    // green at 0.85 over the shaded mode-on fill.
    EXPECT_LT (distance (image.getPixelAt (150, 0), over (fill, c.outline, c.outlineAlpha)), 4.0) << "outline";

    // The text's solid pixels carry the text colour.
    EXPECT_LT (closestDistanceIn (image, c.textArea, c.text), 30.0) << "text";
    // For non-white text, every pixel in the text area must stay more than 60 from white, so a
    // white label cannot pass as muted or green on its antialiased edges alone.
    if (c.text != juce::Colours::white)
    {
        EXPECT_GT (closestDistanceIn (image, c.textArea, juce::Colours::white), 60.0) << "text is not white";
    }
}

using S = juce::Button::ButtonState;
// Text areas per kind inside the 300 x 40 button; the picker's ends at x = 228, leaving the
// right-hand 72 pixels that PickerNameStopsBeforeTheFindMark keeps free of name text.
const juce::Rectangle<int> modeText{9, 4, 282, 32}, pickerText{12, 4, 216, 32}, linkText{12, 5, 276, 30};

// Lets GoogleTest print a case by its name instead of as a byte dump of the struct.
void PrintTo (const LookCase& testCase, std::ostream* os)
{
    *os << testCase.name;
}

// GoogleTest names may not contain '-', so each dash becomes '_', e.g. mode-off-normal becomes
// mode_off_normal.
std::string caseName (const ::testing::TestParamInfo<LookCase>& testCase)
{
    auto name = std::string (testCase.param.name);
    std::replace (name.begin(), name.end(), '-', '_');
    return name;
}

// Twelve cases: mode off and on, picker and link, each in normal, hover and down. Only a toggled
// mode button has the green outline and white text; the picker turns its outline green on hover
// and down; the link's text stays green until hovered or pressed, then turns white.
INSTANTIATE_TEST_SUITE_P (
    States, ButtonLook,
    ::testing::Values (
        LookCase{"mode-off-normal", Kind::mode, false, S::buttonNormal, panelLight, panelBorder, 1.0f, muted, modeText},
        LookCase{"mode-off-hover", Kind::mode, false, S::buttonOver, panelLight, panelBorder, 1.0f, muted, modeText},
        LookCase{"mode-off-down", Kind::mode, false, S::buttonDown, panelLight, panelBorder, 1.0f, muted, modeText},
        LookCase{"mode-on-normal", Kind::mode, true, S::buttonNormal, modeOnFill, green, 0.85f, juce::Colours::white,
                 modeText},
        LookCase{"mode-on-hover", Kind::mode, true, S::buttonOver, modeOnFill, green, 0.85f, juce::Colours::white,
                 modeText},
        LookCase{"mode-on-down", Kind::mode, true, S::buttonDown, modeOnFill, green, 0.85f, juce::Colours::white,
                 modeText},
        LookCase{"picker-normal", Kind::picker, false, S::buttonNormal, panelLight, panelBorder, 1.0f,
                 juce::Colours::white, pickerText},
        LookCase{"picker-hover", Kind::picker, false, S::buttonOver, panelLight, green, 0.85f, juce::Colours::white,
                 pickerText},
        LookCase{"picker-down", Kind::picker, false, S::buttonDown, panelLight, green, 0.85f, juce::Colours::white,
                 pickerText},
        LookCase{"link-normal", Kind::link, false, S::buttonNormal, panelLight, green, 0.86f, green, linkText},
        LookCase{"link-hover", Kind::link, false, S::buttonOver, panelLight, green, 1.0f, juce::Colours::white,
                 linkText},
        LookCase{"link-down", Kind::link, false, S::buttonDown, panelLight, green, 1.0f, juce::Colours::white,
                 linkText}),
    caseName);

TEST (EditorButtons, PressedAndHoveredIsBrightenedThenDarkened)
{
    // The pressed shade differs from both the plain and the hovered shade.
    for (const auto kind : {Kind::mode, Kind::picker, Kind::link})
    {
        // One centre pixel per state, stored in normal, over, down order.
        juce::Colour seen[3];
        int n = 0;
        for (const auto state : {S::buttonNormal, S::buttonOver, S::buttonDown})
        {
            auto button = makeButton (kind, "");
            button->setSize (120, 40);
            button->setState (state);
            // (60, 20) is the centre of a 120 x 40 button with empty text, so it shows only the
            // fill.
            seen[n++] = render (*button, navy).getPixelAt (60, 20);
        }
        EXPECT_NE (seen[0], seen[1]);
        EXPECT_NE (seen[1], seen[2]);
        // All three kinds are untoggled here and expected to share the panelLight fill, so the
        // pressed pixel must match panelLight brightened then darkened, the rule shade() encodes.
        EXPECT_LT (distance (seen[2], panelLight.brighter (0.08f).darker (0.08f)), 2.5);
    }
}

TEST (EditorButtons, ButtonSmallerThanItsInsetsDrawsNoText)
{
    for (const auto kind : {Kind::mode, Kind::picker, Kind::link})
        for (const auto size : {juce::Point<int> (10, 6), juce::Point<int> (20, 8), juce::Point<int> (1, 1)})
        {
            // A button with text and one without must render identically at each tiny size,
            // showing that the label is skipped once the insets leave no room; 1 x 1 is the
            // extreme case.
            auto withText = makeButton (kind, "Sennheiser HD 600");
            auto withoutText = makeButton (kind, "");
            withText->setSize (size.x, size.y);
            withoutText->setSize (size.x, size.y);

            const auto a = render (*withText, navy);
            const auto b = render (*withoutText, navy);
            EXPECT_EQ (maxDifferenceIn (a, b, a.getBounds()), 0) << (int) kind << " at " << size.toString();
        }
}

TEST (EditorButtons, PickerNameStopsBeforeTheFindMark)
{
    ModelPickerButton button ("Choose FLAT or headphones");
    // Six repetitions make the name far wider than the button, so it must be cut short.
    button.setButtonText (juce::String::repeatedString ("Audio-Technica ATH-M50x ", 6));
    // 532 x 35 matches the source button's size in the window layout checked by the import tests.
    button.setSize (532, 35);
    const auto image = render (button, navy);
    savePng (image, "button-picker-long-name.png");

    // All three channels above 200, so antialiased edges and green pixels do not count as white.
    const auto isWhite = [] (juce::Colour p) { return p.getRed() > 200 && p.getGreen() > 200 && p.getBlue() > 200; };
    // Name text appears in the left part, from x = 12 up to x = 460.
    EXPECT_TRUE (anyPixelIn (image, {12, 4, 448, 27}, isWhite));
    // The rightmost 72 pixels, from x = 460, hold no white, so the name ends before the mark.
    EXPECT_FALSE (anyPixelIn (image, {532 - 72, 0, 72, 35}, isWhite));

    // "FIND  >" sits in green between width - 68 and width - 13.
    EXPECT_LT (closestDistanceIn (image, {532 - 68, 0, 55, 35}, green), 30.0);
    // Nothing green in the last 12 pixels: the mark ends at width - 13, leaving the right inset
    // empty.
    EXPECT_GT (closestDistanceIn (image, {532 - 12, 0, 12, 35}, green), 60.0);
}

TEST (EditorButtons, LinkShowsOneOrTwoCentredLines)
{
    // Rows that hold green text, grouped into bands.
    auto textBands = [] (const juce::Image& image)
    {
        std::vector<std::pair<int, int>> bands;
        // Rows 5 to height - 6 are scanned, skipping the outline and inset; each row counts as
        // text when any pixel between x = 12 and width - 12 lies within 60 of green.
        for (int y = 5; y < image.getHeight() - 5; ++y)
        {
            const bool text = anyPixelIn (image, {12, y, image.getWidth() - 24, 1},
                                          [] (juce::Colour p) { return distance (p, green) < 60.0; });
            // A green row starts a new band unless it directly follows the last band's end, which
            // it then extends; e.g. green rows 9 to 15 and 22 to 28 give two bands.
            if (text && (bands.empty() || bands.back().second != y - 1))
                bands.push_back ({y, y});
            else if (text)
                bands.back().second = y;
        }
        return bands;
    };

    // The newline splits the text into the two lines the link is expected to draw.
    WebToolLinkButton twoLines ("ostrelo.example\nOPEN KAVORIN WEB TOOL",
                                juce::URL ("https://ostrelo.example/kavorin/"));
    twoLines.setSize (444, 40);
    const auto two = render (twoLines, navy);
    savePng (two, "button-link-two-lines.png");
    const auto twoBands = textBands (two);
    ASSERT_EQ (twoBands.size(), 2u);
    // The first band ends above the point where the second begins, so the lines are stacked, not
    // drawn over each other.
    EXPECT_LT (twoBands[0].second, twoBands[1].first);

    WebToolLinkButton oneLine ("OPEN KAVORIN WEB TOOL", juce::URL ("https://ostrelo.example/kavorin/"));
    oneLine.setSize (444, 40);
    const auto oneBands = textBands (render (oneLine, navy));
    ASSERT_EQ (oneBands.size(), 1u);
    // The band's centre, (first + second + 1) / 2, must lie within 2 of row 20, the middle of the
    // 40-pixel height; e.g. rows 14 to 25 give 20.
    EXPECT_NEAR ((oneBands[0].first + oneBands[0].second + 1) / 2.0, 20.0, 2.0);
}
} // namespace
