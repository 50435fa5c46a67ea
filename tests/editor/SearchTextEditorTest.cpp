/*
 * Checks how SearchTextEditor shares key presses with its optional onKeyPress hook, and how the
 * styled field looks. Each parameterised case starts from the text "hd 60" with the caret at its
 * end, presses one key with the hook unset, passing, or consuming, and compares the return value,
 * text and caret, plus the key the hook received. A consuming hook still reports the key as
 * handled but leaves text and caret as they were. A separate test renders the styled field on
 * black and checks its colours and where white text may appear.
 */
#include "ComponentImage.h"

#include "editor/SearchTextEditor.h"

#include <gtest/gtest.h>

#include <ostream>

#include <optional>

namespace
{
using namespace componentimage;

// unset leaves onKeyPress null; passes returns false from the hook; consumes returns true.
enum class Hook
{
    unset,
    passes,
    consumes
};

// One row of the table: the key to press, the hook's behaviour, and the expected keyPressed
// result, text and caret afterwards.
struct KeyCase
{
    const char* name;
    Hook hook;
    juce::KeyPress key;
    bool expectHandled;
    const char* expectText;
    int expectCaret;
};

class SearchTextEditorKeys : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P (SearchTextEditorKeys, HookSeesTheKeyFirst)
{
    const auto& c = GetParam();
    SearchTextEditor editor;
    editor.setSize (512, 36);
    editor.setText ("hd 60", false);
    // Caret 5 is the end of "hd 60", so a typed character appends and Left moves to 4.
    editor.setCaretPosition (5);

    std::optional<juce::KeyPress> seen;
    if (c.hook != Hook::unset)
        editor.onKeyPress = [&] (const juce::KeyPress& key)
        {
            seen = key;
            // The lambda captures by reference, so the case and the optional must outlive the call
            // to keyPressed below.
            return c.hook == Hook::consumes;
        };

    // For example TypingConsumed: the hook returns true, so keyPressed reports true while the text
    // stays "hd 60" with the caret at 5.
    EXPECT_EQ (editor.keyPressed (c.key), c.expectHandled);
    EXPECT_EQ (editor.getText(), juce::String (c.expectText));
    EXPECT_EQ (editor.getCaretPosition(), c.expectCaret);
    if (c.hook != Hook::unset)
    {
        ASSERT_TRUE (seen.has_value());
        EXPECT_EQ (*seen, c.key);
    }
}

// Carries the text character '0' as well as the key code, so the field inserts a digit when the
// key reaches it.
const juce::KeyPress typed0{'0', juce::ModifierKeys(), '0'};

// Found by argument-dependent lookup, so gtest prints a failing case by its name instead of raw
// bytes.
void PrintTo (const KeyCase& testCase, std::ostream* os)
{
    *os << testCase.name;
}

// The case name becomes the test name suffix, so each name must be unique and a valid identifier.
std::string caseName (const ::testing::TestParamInfo<KeyCase>& testCase)
{
    return testCase.param.name;
}

INSTANTIATE_TEST_SUITE_P (
    Keys, SearchTextEditorKeys,
    ::testing::Values (
        KeyCase{"TypingWithoutHook", Hook::unset, typed0, true, "hd 600", 6},
        KeyCase{"TypingPassedOn", Hook::passes, typed0, true, "hd 600", 6},
        KeyCase{"TypingConsumed", Hook::consumes, typed0, true, "hd 60", 5},
        KeyCase{"CaretMovesWhenPassed", Hook::passes, juce::KeyPress (juce::KeyPress::leftKey), true, "hd 60", 4},
        KeyCase{"CaretStaysWhenConsumed", Hook::consumes, juce::KeyPress (juce::KeyPress::leftKey), true, "hd 60", 5},
        KeyCase{"DeletePassedOn", Hook::passes, juce::KeyPress (juce::KeyPress::backspaceKey), true, "hd 6", 4},
        KeyCase{"ReturnConsumed", Hook::consumes, juce::KeyPress (juce::KeyPress::returnKey), true, "hd 60", 5},
        // A key the field has no use for stays unhandled so the window may see it.
        KeyCase{"UnusedKeyPassedOn", Hook::passes, juce::KeyPress (juce::KeyPress::F5Key), false, "hd 60", 5}),
    caseName);

TEST (SearchTextEditor, StyledFieldIsAOneLineDarkPanel)
{
    SearchTextEditor editor;
    styleSearchEditor (editor);
    editor.setSize (512, 36);
    editor.setText ("Sony", false);
    editor.insertTextAtCaret ("\nK371"); // one line: the line break is dropped
    EXPECT_FALSE (editor.isMultiLine());
    EXPECT_FALSE (editor.getText().containsChar ('\n'));

    const auto image = render (editor, juce::Colours::black);
    savePng (image, "search-field.png");

    const juce::Colour panelLight{0xFF191E25u};
    // A pixel near the lower left corner must be the field's light panel colour, within 2 units of
    // distance.
    EXPECT_LT (distance (image.getPixelAt (4, 30), panelLight), 2.0);
    EXPECT_LT (distance (image.getPixelAt (256, 0), juce::Colour (0xFF39424Eu)), 2.0);

    // White text, starting after the left indent and never in the top indent.
    const auto isText = [] (juce::Colour p) { return p.getRed() > 200 && p.getGreen() > 200 && p.getBlue() > 200; };
    // White text must appear inside the box from x 11, y 7, and nowhere in the left 11 columns or
    // the top 7 rows.
    EXPECT_TRUE (anyPixelIn (image, {11, 7, 60, 24}, isText));
    EXPECT_FALSE (anyPixelIn (image, {0, 0, 11, 36}, isText));
    EXPECT_FALSE (anyPixelIn (image, {0, 0, 512, 7}, isText));
}
} // namespace
