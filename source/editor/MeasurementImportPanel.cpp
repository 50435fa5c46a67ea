/*
 * Lays out a form for importing a measurement: a file description, an editable name and a choice
 * of three forms held in the member form. present fills the fields. Return in the name box or the
 * import button calls onImport, while Escape or the cancel button calls onCancel, and each call is
 * skipped when its callback is unset. form is the index of the toggled button, kept in step by
 * setForm and the buttons' click handlers.
 */
#include "MeasurementImportPanel.h"

#include "EditorPalette.h"
#include "EditorStyle.h"

namespace
{
using EditorStyle::styleLabel;

// The stored form value is an index into this list, so the order fixes what each value means.
constexpr const char* formLabels[] = {"OVER-EAR", "IN-EAR", "EARBUD"};
constexpr int formRadioGroup = 4711;
} // namespace

MeasurementImportPanel::MeasurementImportPanel()
{
    using namespace EditorPalette;
    const auto white = juce::Colours::white;

    styleLabel (caption, "IMPORT MEASUREMENT", green, 10.0f, true);
    styleLabel (fileLabel, {}, muted, 10.4f, false);
    fileLabel.setMinimumHorizontalScale (0.8f);
    styleLabel (nameCaption, "NAME", muted, 10.0f, true);
    styleLabel (formCaption, "WHAT WAS MEASURED", muted, 10.0f, true);
    styleLabel (formHint,
                "The form chooses the neutral reference the measurement is taken against, as for the "
                "catalogue's own models.",
                muted.withAlpha (0.78f), 9.5f, false);

    styleSearchEditor (nameEditor);
    // The name is capped at 120 characters.
    nameEditor.setInputRestrictions (120);
    nameEditor.onKeyPress = [this] (const juce::KeyPress& key)
    {
        // Any other key returns false and gets the text editor's normal handling.
        if (key == juce::KeyPress::returnKey && onImport != nullptr)
        {
            onImport();
            return true;
        }
        if (key == juce::KeyPress::escapeKey && onCancel != nullptr)
        {
            onCancel();
            return true;
        }
        return false;
    };

    for (std::size_t i = 0; i < formButtons.size(); ++i)
    {
        auto& button = formButtons[i];
        button.setButtonText (formLabels[i]);
        button.setClickingTogglesState (true);
        // Buttons sharing a group id act as a set, so turning one on turns the other two off.
        button.setRadioGroupId (formRadioGroup, juce::dontSendNotification);
        button.setColour (juce::TextButton::buttonColourId, panelLight);
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xFF27483Au));
        button.setColour (juce::TextButton::textColourOffId, muted);
        button.setColour (juce::TextButton::textColourOnId, white);
        button.onClick = [this, i]
        {
            // The toggle state is read so that form only ever takes the index of a button that is
            // on.
            if (formButtons[i].getToggleState())
                form = (std::uint8_t) i;
        };
    }

    importButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xFF1F362Du));
    importButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xFF27483Au));
    importButton.setColour (juce::TextButton::textColourOffId, green);
    importButton.setColour (juce::TextButton::textColourOnId, white);
    cancelButton.setColour (juce::TextButton::buttonColourId, panelLight);
    cancelButton.setColour (juce::TextButton::buttonOnColourId, panelLight.brighter (0.08f));
    cancelButton.setColour (juce::TextButton::textColourOffId, muted);
    cancelButton.setColour (juce::TextButton::textColourOnId, white);
    importButton.onClick = [this]
    {
        if (onImport != nullptr)
            onImport();
    };
    cancelButton.onClick = [this]
    {
        if (onCancel != nullptr)
            onCancel();
    };

    for (auto* child : std::initializer_list<juce::Component*>{&caption, &fileLabel, &nameCaption, &nameEditor,
                                                               &formCaption, &formHint, &importButton, &cancelButton})
        addAndMakeVisible (child);
    for (auto& button : formButtons)
        addAndMakeVisible (button);

    // The panel starts on the first form until present proposes another.
    setForm (0);
}

MeasurementImportPanel::~MeasurementImportPanel() = default;

void MeasurementImportPanel::present (const juce::String& fileDescription, const juce::String& proposedName,
                                      std::uint8_t proposedForm)
{
    fileLabel.setText (fileDescription, juce::dontSendNotification);
    nameEditor.setText (proposedName, false);
    // Selecting the proposed name lets typing replace it.
    nameEditor.selectAll();
    setForm (proposedForm);
}

void MeasurementImportPanel::setForm (std::uint8_t newForm)
{
    // Out-of-range values fall back to 0, so 5 gives the first form. No notification is sent, so
    // onClick does not run, which is why form is set here directly.
    form = newForm < formButtons.size() ? newForm : 0;
    formButtons[form].setToggleState (true, juce::dontSendNotification);
}

void MeasurementImportPanel::resized()
{
    const int w = getWidth();
    caption.setBounds (0, 0, 300, 17);
    fileLabel.setBounds (0, 20, w, 18);
    nameCaption.setBounds (0, 50, 250, 17);
    nameEditor.setBounds (0, 68, w, 36);
    formCaption.setBounds (0, 116, 250, 17);
    const int gap = 10;
    // Three buttons share the width with two 10 px gaps, and integer division leaves any remainder
    // on the right. Width 325 gives 101 px buttons at x 0, 111 and 222, ending at 323.
    const int buttonWidth = (w - 2 * gap) / 3;
    for (std::size_t i = 0; i < formButtons.size(); ++i)
        formButtons[i].setBounds ((int) i * (buttonWidth + gap), 134, buttonWidth, 36);
    formHint.setBounds (0, 174, w, 32);
    importButton.setBounds (0, 218, w, 36);
    cancelButton.setBounds (0, 264, 135, 25);
}
