#pragma once

#include "CorrectionGraph.h"
#include "EditorSettings.h"
#include "ModelModeButton.h"
#include "ModelPicker.h"
#include "ModelPickerButton.h"
#include "WebToolLinkButton.h"
#include "processor/PluginProcessor.h"
#include "storage/UiState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

/** The plug-in window: the two model buttons, the mode switch, the quality note,
    the correction graph with its figures, the monitoring banner and export
    warning, the link button, and the model picker overlay. An 8 Hz timer mirrors
    the processor into the widgets; every choice goes back through the
    processor's setters, so the host sees each one as an automation gesture. */
class KavorinAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::Timer, private ModelPicker::Host
{
public:
    using SearchKind = ModelPicker::SearchKind;

    explicit KavorinAudioProcessorEditor (KavorinAudioProcessor&);
    ~KavorinAudioProcessorEditor() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

private:
    //==============================================================================
    // Main view (PluginEditor.cpp)
    void setUpMainView();
    void updateExportWarning();
    void updateMeasurementInfo (const ostrelo::kv::HeadphoneProfile& source,
                                const ostrelo::kv::HeadphoneProfile* destination);
    static juce::String qualityNoteFor (const KavorinAudioProcessor::CorrectionPreview& preview,
                                        const juce::String& sourceLabel, const juce::String& destinationLabel);
    static juce::String measurementLineFor (const ostrelo::kv::HeadphoneProfile* profile);
    static juce::String measurementTooltipFor (const ostrelo::kv::HeadphoneProfile* profile);
    static juce::String correctionFiguresFor (const KavorinAudioProcessor::CorrectionPreview& preview);

    //==============================================================================
    // What the picker asks of the window
    void modelChosen (SearchKind kind, int index) override;
    void importedModelChosen (SearchKind kind, std::shared_ptr<const ostrelo::kv::ImportedProfile> imported) override;
    void recentModelsChanged() override;
    void pickerClosed() override;

    //==============================================================================
    // UI state file and remote notice (EditorUiState.cpp)
    ostrelo::kv::UiState currentUiState() const;
    void loadUiState();
    void saveUiState();
    void applyRemoteNotice (bool enabled, const juce::String& line1, const juce::String& line2, const juce::String& url,
                            int refreshHours);
    void loadRemoteNoticeIfNeeded();

    //==============================================================================
    KavorinAudioProcessor& processorRef;

    juce::Label makerLabel, titleLabel, sourceCaption, destinationCaption, listenCaption, qualityLabel, graphCaption,
        correctionStatsLabel, monitoringLabel, exportWarningLabel;

    /** Who measured the chosen models, beside their captions. */
    juce::Label sourceInfoLabel, destinationInfoLabel;

    ModelPickerButton sourcePickerButton{"Choose my headphones"};
    ModelPickerButton destinationPickerButton{"Choose FLAT or headphones"};
    ModelModeButton modeButton{"Listen to my headphones"};
    CorrectionGraph correctionGraph;
    WebToolLinkButton webToolButton{juce::String (kDefaultNoticeLine1) + "\n" + kDefaultNoticeLine2,
                                    juce::URL (kProductPageUrl)};
    ModelPicker modelPicker{*this};

    std::int32_t exportWarningTicks = 0;

    bool noticeEnabled = true;
    juce::String noticeLine1{kDefaultNoticeLine1};
    juce::String noticeLine2{kDefaultNoticeLine2};
    juce::String noticeUrl{kProductPageUrl};
    std::int64_t noticeLastCheckMs = 0;
    std::int32_t noticeRefreshHours = 1;

    friend struct KavorinAudioProcessorEditorTestProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavorinAudioProcessorEditor)
};
