/*
 * Builds the fixed-size plug-in window, loads the UI state and the notice, then mirrors the
 * processor into the widgets eight times a second. The picker reaches the window through the Host
 * overrides. Choices go to the processor's setters, and the next timer tick shows them. Each
 * change to a recent list saves the UI state. A report of export bypass from the processor shows a
 * red banner. The banner covers the monitoring line until a tick countdown runs out.
 */
#include "PluginEditor.h"

#include "QualityNote.h"

#include "EditorPalette.h"
#include "EditorStyle.h"

namespace
{
// resized() places every child by absolute pixels inside this size, which is why the window is not
// resizable.
constexpr int editorWidth = 580;
constexpr int editorHeight = 620;
// exportWarningLifeTicks counts ticks of this timer, so changing the rate changes how long the
// export warning stays up.
constexpr int timerHz = 8;

// Ticks the export warning stays up after the last report: four seconds at 8 Hz.
constexpr int exportWarningLifeTicks = 32;

const juce::Colour exportWarningBackground{0xFFA82B2Cu};

using EditorStyle::styleLabel;
} // namespace

//==============================================================================
KavorinAudioProcessorEditor::KavorinAudioProcessorEditor (KavorinAudioProcessor& p) :
    AudioProcessorEditor (p), processorRef (p)
{
    setSize (editorWidth, editorHeight);
    setResizable (false, false);

    // The picker hands focus back to the window itself when it closes, so that no
    // button is left focused to catch a stray Return or space.
    setWantsKeyboardFocus (true);

    // applyRemoteNotice receives the notice fields as loadUiState leaves them, so the state is
    // loaded first.
    setUpMainView();

    loadUiState();
    applyRemoteNotice (noticeEnabled, noticeLine1, noticeLine2, noticeUrl, noticeRefreshHours);
    loadRemoteNoticeIfNeeded();

    for (auto* child : std::initializer_list<juce::Component*>{
             &makerLabel, &titleLabel, &sourceCaption, &destinationCaption, &sourceInfoLabel, &destinationInfoLabel,
             &listenCaption, &sourcePickerButton, &destinationPickerButton, &modeButton, &qualityLabel, &graphCaption,
             &correctionGraph, &correctionStatsLabel, &monitoringLabel, &exportWarningLabel, &webToolButton})
        addAndMakeVisible (child);

    // The warning uses the same bounds as monitoringLabel and is added after it, so it draws over
    // the monitoring line. It stays hidden until an export is reported.
    exportWarningLabel.setVisible (false);
    // The link button shows only while the notice is enabled.
    webToolButton.setVisible (noticeEnabled);

    // Above every main-view child; hidden until a picker button opens it.
    addChildComponent (modelPicker);

    startTimerHz (timerHz);
    // Runs one tick at once, so the widgets show the processor's state before the first timer
    // tick, which comes 125 ms later.
    timerCallback();
}

KavorinAudioProcessorEditor::~KavorinAudioProcessorEditor() = default;

void KavorinAudioProcessorEditor::setUpMainView()
{
    using namespace EditorPalette;
    const auto white = juce::Colours::white;

    styleLabel (makerLabel, "Ostrelo", green, 13.0f, true);
    styleLabel (titleLabel, "Kavorin", white, 23.0f, true);
    styleLabel (sourceCaption, "MY HEADPHONES", muted, 10.5f, true);
    styleLabel (destinationCaption, "FLAT OR HEADPHONES TO EXPERIENCE", muted, 10.5f, true);
    styleLabel (listenCaption, "LISTEN", muted, 10.5f, true);
    for (auto* info : {&sourceInfoLabel, &destinationInfoLabel})
    {
        // Info labels sit right-aligned and may squeeze text to 80% width before they cut it.
        styleLabel (*info, {}, muted.withAlpha (0.8f), 9.5f, false, juce::Justification::centredRight);
        info->setMinimumHorizontalScale (0.8f);
    }
    styleLabel (qualityLabel, {}, green, 10.2f, true, juce::Justification::centred);
    styleLabel (graphCaption, "HEADPHONE RESPONSE AND APPLIED CORRECTION | 20 Hz - 20 kHz", muted, 10.5f, true);
    styleLabel (correctionStatsLabel, {}, muted, 10.2f, false, juce::Justification::centred);
    styleLabel (monitoringLabel, "MONITORING ONLY - TURN OFF BEFORE EXPORT", orange, 11.2f, true,
                juce::Justification::centred);

    // The mode button only mirrors the processor; the timer sets its toggle state.
    modeButton.setClickingTogglesState (false);

    // A picker button only opens the picker on its side. The choice returns later through
    // modelChosen or importedModelChosen.
    sourcePickerButton.onClick = [this] { modelPicker.open (SearchKind::source); };
    destinationPickerButton.onClick = [this] { modelPicker.open (SearchKind::destination); };
    // Flips the processor's listening flag. The button's lit state follows on the next tick, up to
    // 125 ms later.
    modeButton.onClick = [this] { processorRef.setListeningToDestination (!processorRef.isListeningToDestination()); };

    exportWarningLabel.setText ("EXPORT DETECTED - AUDIO WAS AUTO-BYPASSED", juce::dontSendNotification);
    exportWarningLabel.setColour (juce::Label::textColourId, white);
    exportWarningLabel.setColour (juce::Label::backgroundColourId, exportWarningBackground);
    exportWarningLabel.setJustificationType (juce::Justification::centred);

    webToolButton.setTooltip (kWebToolTooltip);
}

//==============================================================================
void KavorinAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (EditorPalette::navy);
}

void KavorinAudioProcessorEditor::resized()
{
    makerLabel.setBounds (24, 16, 130, 19);
    titleLabel.setBounds (23, 34, 340, 32);
    // Each caption and the row below it repeat 61 pixels apart: the captions sit at 72 and 133,
    // and the buttons at 89 and 150.
    sourceCaption.setBounds (24, 72, 240, 17);
    destinationCaption.setBounds (24, 133, 330, 17);
    // Right-aligned in the caption rows, clear of the captions' text.
    sourceInfoLabel.setBounds (256, 72, 300, 17);
    destinationInfoLabel.setBounds (256, 133, 300, 17);
    listenCaption.setBounds (24, 194, 120, 17);
    sourcePickerButton.setBounds (24, 89, 532, 35);
    destinationPickerButton.setBounds (24, 150, 532, 35);
    modeButton.setBounds (24, 211, 532, 43);
    qualityLabel.setBounds (24, 258, 532, 18);
    graphCaption.setBounds (24, 282, 500, 17);
    correctionGraph.setBounds (24, 299, 532, 210);
    correctionStatsLabel.setBounds (24, 512, 532, 18);
    monitoringLabel.setBounds (24, 539, 532, 22);
    // Same rectangle as monitoringLabel; the two are told apart only by the warning's visibility.
    exportWarningLabel.setBounds (24, 539, 532, 22);
    webToolButton.setBounds (68, 566, 444, 40);
    // The picker covers the window from just below the title down to the link button.
    modelPicker.setBounds (18, 58, 544, 547);
}

//==============================================================================
void KavorinAudioProcessorEditor::modelChosen (SearchKind kind, int index)
{
    // A source choice only sets the index. A destination choice also switches listening on.
    if (kind == SearchKind::source)
    {
        processorRef.setSourceIndex (index);
        return;
    }

    // Choosing what to experience means wanting to hear it.
    processorRef.setDestinationIndex (index);
    processorRef.setListeningToDestination (true);
}

// The imported profile goes to the processor as a shared pointer, and the side's index parameter
// is left as it was.
void KavorinAudioProcessorEditor::importedModelChosen (SearchKind kind,
                                                       std::shared_ptr<const ostrelo::kv::ImportedProfile> imported)
{
    // The parameter keeps its value; the import plays over it.
    if (kind == SearchKind::source)
    {
        processorRef.setImportedSource (std::move (imported));
        return;
    }

    processorRef.setImportedDestination (std::move (imported));
    processorRef.setListeningToDestination (true);
}

void KavorinAudioProcessorEditor::recentModelsChanged()
{
    saveUiState();
}

void KavorinAudioProcessorEditor::pickerClosed()
{
    // No button is left focused to catch a stray Return or space.
    grabKeyboardFocus();
}

//==============================================================================
juce::String KavorinAudioProcessorEditor::qualityNoteFor (const KavorinAudioProcessor::CorrectionPreview& preview,
                                                          const juce::String& sourceLabel,
                                                          const juce::String& destinationLabel)
{
    // Bridges to the shared std::string version, passing the labels as UTF-8 and reading the
    // result back as UTF-8.
    return juce::String::fromUTF8 (
        ::qualityNoteFor (preview, sourceLabel.toStdString(), destinationLabel.toStdString()).c_str());
}

// Checks run in this order: null means the neutral reference, then an import, then a model without
// a measurement. An imported profile is therefore described as imported whatever its measured flag
// says.
juce::String KavorinAudioProcessorEditor::measurementLineFor (const ostrelo::kv::HeadphoneProfile* profile)
{
    if (profile == nullptr)
        return "Neutral reference";
    if (profile->imported)
        return juce::String ("Imported measurement (") + ostrelo::kv::formWord (profile->formFactor) + " reference)";
    if (!profile->measured)
        return "No measurement - correction off";
    return "Measured by " + juce::String::fromUTF8 (profile->measurementSource);
}

juce::String KavorinAudioProcessorEditor::measurementTooltipFor (const ostrelo::kv::HeadphoneProfile* profile)
{
    if (profile == nullptr)
        return "FLAT is the neutral reference itself; it needs no measurement.";
    if (profile->imported)
        return juce::String::fromUTF8 (profile->name) +
               ": your own measurement, imported from a file and taken against the " +
               ostrelo::kv::formWord (profile->formFactor) +
               " neutral reference. It is saved with the project; the file is not needed again.";
    if (!profile->measured)
        return juce::String::fromUTF8 (profile->name) +
               " has no published measurement yet, so Kavorin applies no correction while it is chosen.";

    // A missing revision is written as "(revision not recorded)" rather than left blank.
    const juce::String revision = profile->measurementRevision;
    return juce::String::fromUTF8 (profile->name) + ": measured by " +
           juce::String::fromUTF8 (profile->measurementSource) + "; data from " +
           juce::String::fromUTF8 (profile->measurementDataset) +
           (revision.isEmpty() ? " (revision not recorded)" : " at revision " + revision) + ".";
}

void KavorinAudioProcessorEditor::updateMeasurementInfo (const ostrelo::kv::HeadphoneProfile& source,
                                                         const ostrelo::kv::HeadphoneProfile* destination)
{
    // Orange marks only a profile that exists but is unmeasured; a null profile (the neutral
    // reference) stays muted. The label and the button share one tooltip.
    const auto show = [] (juce::Label& info, juce::Button& button, const ostrelo::kv::HeadphoneProfile* profile)
    {
        const bool missing = profile != nullptr && !profile->measured;
        info.setText (measurementLineFor (profile), juce::dontSendNotification);
        info.setColour (juce::Label::textColourId,
                        missing ? EditorPalette::orange : EditorPalette::muted.withAlpha (0.8f));
        const auto tooltip = measurementTooltipFor (profile);
        info.setTooltip (tooltip);
        button.setTooltip (tooltip);
        // Screen readers announce the help text, so the provenance reaches them too.
        button.setHelpText (tooltip);
    };
    show (sourceInfoLabel, sourcePickerButton, &source);
    show (destinationInfoLabel, destinationPickerButton, destination);
}

// The peak gets a "+" and the safety attenuation a "-", while the dip prints its own sign. For
// example, peak 3.24, dip -2.5 and safety 1.0 give "+3.2 dB", "-2.5 dB" and "-1.0 dB".
juce::String KavorinAudioProcessorEditor::correctionFiguresFor (const KavorinAudioProcessor::CorrectionPreview& preview)
{
    return "Correction Peak  +" + juce::String (preview.peakDb, 1) + " dB | Correction Dip  " +
           juce::String (preview.dipDb, 1) + " dB | Safety Attenuation  -" +
           juce::String (preview.safetyAttenuationDb, 1) + " dB";
}

// Every tick reads the processor afresh and rewrites every mirrored widget, so no state here can
// drift from the processor.
void KavorinAudioProcessorEditor::timerCallback()
{
    const bool listening = processorRef.isListeningToDestination();
    const int sourceIndex = processorRef.getSourceIndex();
    const int destinationIndex = processorRef.getDestinationIndex();
    const auto sourceLabel = processorRef.getSourceLabel();
    const auto destinationLabel = processorRef.getDestinationLabel();
    const auto preview = processorRef.getCorrectionPreview();

    sourcePickerButton.setButtonText (sourceLabel);
    destinationPickerButton.setButtonText (destinationLabel);

    // While listening, the button names the destination being heard; otherwise it shows "MY
    // HEADPHONES".
    modeButton.setButtonText (listening ? destinationLabel : juce::String ("MY HEADPHONES"));
    modeButton.setToggleState (listening, juce::dontSendNotification);

    qualityLabel.setText (qualityNoteFor (preview, sourceLabel, destinationLabel), juce::dontSendNotification);
    // A pair without data is a warning, not a verdict on the correction.
    qualityLabel.setColour (juce::Label::textColourId,
                            ostrelo::kv::isCorrectionOff (preview) ? EditorPalette::orange : EditorPalette::green);
    // An import plays over the parameter's model and is shown as what plays.
    const auto importedSource = processorRef.getImportedSource();
    const auto importedDestination = processorRef.getImportedDestination();
    // An import takes the place of the index parameter's catalogue profile. A null destination is
    // shown as the neutral reference.
    updateMeasurementInfo (importedSource != nullptr ? importedSource->profile()
                                                     : ostrelo::kv::sourceProfile (sourceIndex),
                           importedDestination != nullptr ? &importedDestination->profile()
                                                          : ostrelo::kv::targetProfile (destinationIndex));
    sourcePickerButton.setTag (importedSource != nullptr ? "IMPORTED" : "");
    destinationPickerButton.setTag (importedDestination != nullptr ? "IMPORTED" : "");
    correctionGraph.setState (preview, listening);
    correctionStatsLabel.setText (correctionFiguresFor (preview), juce::dontSendNotification);

    updateExportWarning();
}

// Each new report resets the countdown to 32 ticks and shows the warning. Otherwise each tick
// counts down, and the warning hides on reaching zero. For example, with no further reports it
// goes after 32 ticks, about 4 s. At zero the count stays put.
void KavorinAudioProcessorEditor::updateExportWarning()
{
    if (processorRef.consumeExportBypassed())
    {
        exportWarningTicks = exportWarningLifeTicks;
        exportWarningLabel.setVisible (true);
        return;
    }

    if (exportWarningTicks > 0 && --exportWarningTicks == 0)
        exportWarningLabel.setVisible (false);
}
