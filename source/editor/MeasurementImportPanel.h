#pragma once

#include "SearchTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>

/** The picker's page for a measurement file the user chose: what was read,
    the name the model gets and the form it was measured as (which chooses
    the neutral reference). It only collects the answers; the picker imports. */
class MeasurementImportPanel : public juce::Component
{
public:
    MeasurementImportPanel();
    ~MeasurementImportPanel() override;

    /** Fills the page for a file: its description line, the proposed name and form. */
    void present (const juce::String& fileDescription, const juce::String& proposedName, std::uint8_t proposedForm);

    juce::String getModelName() const { return nameEditor.getText(); }
    std::uint8_t getForm() const noexcept { return form; }
    void setForm (std::uint8_t newForm);
    void focusName() { nameEditor.grabKeyboardFocus(); }

    /** Asked to import with the name and form shown. */
    std::function<void()> onImport;
    /** Asked to go back without importing. */
    std::function<void()> onCancel;

    void resized() override;

private:
    juce::Label caption, fileLabel, nameCaption, formCaption, formHint;
    SearchTextEditor nameEditor;
    std::array<juce::TextButton, 3> formButtons;
    juce::TextButton importButton{"IMPORT"};
    juce::TextButton cancelButton{"CANCEL"};
    std::uint8_t form = 0;

    friend struct KavorinAudioProcessorEditorTestProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeasurementImportPanel)
};
