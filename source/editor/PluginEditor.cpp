#include "PluginEditor.h"

#include "QualityNote.h"

#include "EditorPalette.h"

namespace
{
constexpr int editorWidth = 580;
constexpr int editorHeight = 620;
constexpr int timerHz = 8;

// Ticks the export warning stays up after the last report: four seconds at 8 Hz.
constexpr int exportWarningLifeTicks = 32;

const juce::Colour exportWarningBackground{0xFFA82B2Cu};

juce::Font fontOf (float height, bool bold)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

void styleLabel (juce::Label& label, const juce::String& text, juce::Colour colour, float height, bool bold,
                 juce::Justification justification = juce::Justification::centredLeft)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, colour);
    label.setFont (fontOf (height, bold));
    label.setJustificationType (justification);
}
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

    setUpMainView();

    loadUiState();
    applyRemoteNotice (noticeEnabled, noticeLine1, noticeLine2, noticeUrl, noticeRefreshHours);
    loadRemoteNoticeIfNeeded();

    for (auto* child : std::initializer_list<juce::Component*>{
             &makerLabel, &titleLabel, &sourceCaption, &destinationCaption, &sourceInfoLabel, &destinationInfoLabel,
             &listenCaption, &sourcePickerButton, &destinationPickerButton, &modeButton, &qualityLabel, &graphCaption,
             &correctionGraph, &correctionStatsLabel, &monitoringLabel, &exportWarningLabel, &webToolButton})
        addAndMakeVisible (child);

    exportWarningLabel.setVisible (false);
    webToolButton.setVisible (noticeEnabled);

    setUpPicker();

    startTimerHz (timerHz);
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

    sourcePickerButton.onClick = [this] { openPicker (SearchKind::source); };
    destinationPickerButton.onClick = [this] { openPicker (SearchKind::destination); };
    modeButton.onClick = [this] { processorRef.setListeningToDestination (!processorRef.isListeningToDestination()); };

    exportWarningLabel.setText ("EXPORT DETECTED - AUDIO WAS AUTO-BYPASSED", juce::dontSendNotification);
    exportWarningLabel.setColour (juce::Label::textColourId, white);
    exportWarningLabel.setColour (juce::Label::backgroundColourId, exportWarningBackground);
    exportWarningLabel.setJustificationType (juce::Justification::centred);

    webToolButton.setTooltip (kWebToolTooltip);

    recentStrip.onModelChosen = [this] (int modelIndex) { chooseRecentModel (modelIndex); };
}

void KavorinAudioProcessorEditor::setUpPicker()
{
    using namespace EditorPalette;
    const auto white = juce::Colours::white;

    styleLabel (pickerKindLabel, {}, green, 10.0f, true);
    styleLabel (pickerTitleLabel, {}, white, 19.0f, true);
    styleLabel (pickerSummaryLabel, {}, muted, 10.4f, false);
    styleLabel (browseCaption, "BROWSE BY BRAND", muted, 10.0f, true);
    styleLabel (matchesCaption, "MATCHING MODELS", muted, 10.0f, true);
    styleLabel (noResultsLabel, "No matching model was found. Try fewer words or only the model number.", muted, 11.0f,
                false, juce::Justification::centred);
    styleLabel (pickerHintLabel, "Choose a manufacturer or enter any part of a brand or model name.",
                muted.withAlpha (0.78f), 9.5f, false, juce::Justification::centred);

    for (auto* button : {&closeButton, &backButton})
    {
        button->setColour (juce::TextButton::buttonColourId, panelLight);
        button->setColour (juce::TextButton::buttonOnColourId, panelLight.brighter (0.08f));
        button->setColour (juce::TextButton::textColourOffId, muted);
        button->setColour (juce::TextButton::textColourOnId, white);
    }
    flatButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xFF1F362Du));
    flatButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xFF27483Au));
    flatButton.setColour (juce::TextButton::textColourOffId, green);
    flatButton.setColour (juce::TextButton::textColourOnId, white);

    resultsList.setRowHeight (34);
    resultsList.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xFF151A20u));
    resultsList.setColour (juce::ListBox::outlineColourId, panelBorder);
    resultsList.setOutlineThickness (1);

    brandViewport.setViewedComponent (&brandGrid, false);
    brandViewport.setScrollBarsShown (true, false, true, false);
    brandViewport.setColour (juce::ScrollBar::thumbColourId, panelBorder);
    // Scroll bars ask only themselves and the look-and-feel for their colours.
    brandViewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, panelBorder);

    styleSearchEditor (searchEditor);
    setSearchPlaceholder ("Search a brand or model - HD 600, Sony, K371...");

    searchEditor.onTextChange = [this]
    {
        if (!suppressSearchUpdate)
            updatePicker();
    };
    searchEditor.onKeyPress = [this] (const juce::KeyPress& key) { return handleSearchKey (key); };
    closeButton.onClick = [this] { closePicker(); };
    backButton.onClick = [this] { goBackInPicker(); };
    flatButton.onClick = [this] { selectFlat(); };
    brandGrid.onBrandChosen = [this] (const juce::String& brand) { chooseBrand (brand); };

    // Stacking order inside the panel; the views that only some picker states
    // show start hidden, updatePicker decides from then on.
    for (auto* child : std::initializer_list<juce::Component*>{
             &pickerKindLabel, &pickerTitleLabel, &pickerSummaryLabel, &browseCaption, &matchesCaption,
             &pickerHintLabel, &noResultsLabel, &closeButton, &backButton, &flatButton, &searchEditor, &recentStrip,
             &brandViewport, &resultsList})
        pickerPanel.addAndMakeVisible (child);

    for (auto* hidden : std::initializer_list<juce::Component*>{&matchesCaption, &noResultsLabel, &backButton,
                                                                &flatButton, &recentStrip, &resultsList})
        hidden->setVisible (false);

    addChildComponent (pickerPanel);
    resized();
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
    exportWarningLabel.setBounds (24, 539, 532, 22);
    webToolButton.setBounds (68, 566, 444, 40);
    pickerPanel.setBounds (18, 58, 544, 547);

    layOutPicker();
}

void KavorinAudioProcessorEditor::layOutPicker()
{
    // Rows below the recent strip move down while it shows; in the destination
    // picker the FLAT button takes another 40 pixels.
    const int s = recentStrip.isVisible() ? 42 : 0;
    const int t = s + (activeSearchKind == SearchKind::destination ? 40 : 0);

    pickerKindLabel.setBounds (16, 13, 250, 16);
    pickerTitleLabel.setBounds (15, 29, 390, 29);
    closeButton.setBounds (456, 16, 72, 27);
    backButton.setBounds (16, 64, 135, 25);
    recentStrip.setBounds (16, 94, 512, recentStrip.isVisible() ? 39 : 0);
    searchEditor.setBounds (16, 96 + s, 512, 36);
    flatButton.setBounds (16, 141 + s, 512, 36);
    pickerSummaryLabel.setBounds (16, 143 + t, 512, 18);
    browseCaption.setBounds (16, 169 + t, 250, 17);
    matchesCaption.setBounds (16, 169 + t, 250, 17);
    brandViewport.setBounds (16, 189 + t, 512, 288 - t);
    resultsList.setBounds (16, 189 + t, 512, 288 - t);
    noResultsLabel.setBounds (26, 250 + t, 492, 55);
    pickerHintLabel.setBounds (16, 505, 512, 18);
}

//==============================================================================
juce::String KavorinAudioProcessorEditor::qualityNoteFor (const KavorinAudioProcessor::CorrectionPreview& preview,
                                                          const juce::String& sourceLabel,
                                                          const juce::String& destinationLabel)
{
    return juce::String::fromUTF8 (
        ::qualityNoteFor (preview, sourceLabel.toStdString(), destinationLabel.toStdString()).c_str());
}

juce::String KavorinAudioProcessorEditor::measurementLineFor (const ostrelo::kv::HeadphoneProfile* profile)
{
    if (profile == nullptr)
        return "Neutral reference";
    if (!profile->measured)
        return "No measurement - correction off";
    return "Measured by " + juce::String::fromUTF8 (profile->measurementSource);
}

juce::String KavorinAudioProcessorEditor::measurementTooltipFor (const ostrelo::kv::HeadphoneProfile* profile)
{
    if (profile == nullptr)
        return "FLAT is the neutral reference itself; it needs no measurement.";
    if (!profile->measured)
        return juce::String::fromUTF8 (profile->name) +
               " has no published measurement yet, so Kavorin applies no correction while it is chosen.";

    const juce::String revision = profile->measurementRevision;
    return juce::String::fromUTF8 (profile->name) + ": measured by " +
           juce::String::fromUTF8 (profile->measurementSource) + "; data from " +
           juce::String::fromUTF8 (profile->measurementDataset) +
           (revision.isEmpty() ? " (revision not recorded)" : " at revision " + revision) + ".";
}

void KavorinAudioProcessorEditor::updateMeasurementInfo (int sourceIndex, int destinationIndex)
{
    const auto* source = &ostrelo::kv::sourceProfile (sourceIndex);
    const auto* destination = ostrelo::kv::targetProfile (destinationIndex);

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
    show (sourceInfoLabel, sourcePickerButton, source);
    show (destinationInfoLabel, destinationPickerButton, destination);
}

juce::String KavorinAudioProcessorEditor::correctionFiguresFor (const KavorinAudioProcessor::CorrectionPreview& preview)
{
    return "Correction Peak  +" + juce::String (preview.peakDb, 1) + " dB | Correction Dip  " +
           juce::String (preview.dipDb, 1) + " dB | Safety Attenuation  -" +
           juce::String (preview.safetyAttenuationDb, 1) + " dB";
}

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

    modeButton.setButtonText (listening ? destinationLabel : juce::String ("MY HEADPHONES"));
    modeButton.setToggleState (listening, juce::dontSendNotification);

    qualityLabel.setText (qualityNoteFor (preview, sourceLabel, destinationLabel), juce::dontSendNotification);
    // A pair without data is a warning, not a verdict on the correction.
    qualityLabel.setColour (juce::Label::textColourId,
                            ostrelo::kv::isCorrectionOff (preview) ? EditorPalette::orange : EditorPalette::green);
    updateMeasurementInfo (sourceIndex, destinationIndex);
    correctionGraph.setState (preview, listening);
    correctionStatsLabel.setText (correctionFiguresFor (preview), juce::dontSendNotification);

    updateExportWarning();
}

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
