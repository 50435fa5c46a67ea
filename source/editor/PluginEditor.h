#pragma once

#include "BrandGrid.h"
#include "CorrectionGraph.h"
#include "EditorSettings.h"
#include "ModelModeButton.h"
#include "ModelPickerButton.h"
#include "PickerPanel.h"
#include "RecentModelsStrip.h"
#include "SearchTextEditor.h"
#include "WebToolLinkButton.h"
#include "catalogue/ModelSearch.h"
#include "processor/PluginProcessor.h"
#include "storage/UiState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

/** The plug-in window: the two model buttons, the mode switch, the quality note,
    the correction graph with its figures, the monitoring banner and export
    warning, the link button, and the model picker overlay. An 8 Hz timer mirrors
    the processor into the widgets; every choice goes back through the
    processor's setters, so the host sees each one as an automation gesture. */
class KavorinAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::Timer, public juce::ListBoxModel
{
public:
    /** Which picker is open. */
    enum class SearchKind
    {
        none = 0,
        source = 1,
        destination = 2
    };

    explicit KavorinAudioProcessorEditor (KavorinAudioProcessor&);
    ~KavorinAudioProcessorEditor() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    //==============================================================================
    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

private:
    //==============================================================================
    // Main view (PluginEditor.cpp)
    void setUpMainView();
    void setUpPicker();
    void layOutPicker();
    void updateExportWarning();
    void updateMeasurementInfo (int sourceIndex, int destinationIndex);
    static juce::String qualityNoteFor (const KavorinAudioProcessor::CorrectionPreview& preview,
                                        const juce::String& sourceLabel, const juce::String& destinationLabel);
    static juce::String measurementLineFor (const ostrelo::kv::HeadphoneProfile* profile);
    static juce::String measurementTooltipFor (const ostrelo::kv::HeadphoneProfile* profile);
    static juce::String correctionFiguresFor (const KavorinAudioProcessor::CorrectionPreview& preview);

    //==============================================================================
    // Picker (EditorPicker.cpp)
    void openPicker (SearchKind kind);
    void closePicker();
    void updatePicker();
    void refreshRecentModels();
    std::vector<juce::String> brandsForActivePicker() const;
    void updateSearchResults();
    void chooseBrand (const juce::String& brand);
    void goBackInPicker();
    void selectFlat();
    void acceptSearchResult (int row);
    void chooseRecentModel (int modelIndex);
    void rememberRecent (SearchKind kind, int modelIndex);
    void showConsumerCheckInfo();
    bool handleSearchKey (const juce::KeyPress& key);
    void finishChoosing();
    void setSearchPlaceholder (const juce::String& text);

    ostrelo::kv::ModelSide activeSide() const noexcept;
    juce::String labelForResult (int index) const;
    juce::String brandForResult (int index) const;
    bool isConsumerCheckResult (int index) const;
    juce::String suffixForResult (int index) const;
    static juce::String modelIdForResult (SearchKind kind, int index);
    static int resultIndexForModelId (SearchKind kind, const juce::String& id);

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
    RecentModelsStrip recentStrip;
    WebToolLinkButton webToolButton{juce::String (kDefaultNoticeLine1) + "\n" + kDefaultNoticeLine2,
                                    juce::URL (kProductPageUrl)};
    PickerPanel pickerPanel;

    juce::Label pickerKindLabel, pickerTitleLabel, pickerSummaryLabel, browseCaption, matchesCaption, pickerHintLabel,
        noResultsLabel;
    juce::TextButton closeButton{"CLOSE"};
    juce::TextButton backButton{"BACK TO BRANDS"};
    juce::TextButton flatButton{"FLAT - CORRECT MY HEADPHONES TO A NEUTRAL RESPONSE"};
    SearchTextEditor searchEditor;
    BrandGrid brandGrid;
    juce::Viewport brandViewport;
    juce::ListBox resultsList{"Headphone model results", this};

    std::vector<int> searchResults;
    SearchKind activeSearchKind = SearchKind::none;
    juce::String selectedBrand;
    bool suppressSearchUpdate = false;

    std::int32_t exportWarningTicks = 0;

    juce::StringArray recentSourceIds;
    juce::StringArray recentTargetIds;

    bool noticeEnabled = true;
    juce::String noticeLine1{kDefaultNoticeLine1};
    juce::String noticeLine2{kDefaultNoticeLine2};
    juce::String noticeUrl{kProductPageUrl};
    std::int64_t noticeLastCheckMs = 0;
    std::int32_t noticeRefreshHours = 1;

    /** Consumer-check boxes asked for, shown or not; a headless host shows none. */
    int consumerCheckInfoRequests = 0;

    friend struct KavorinAudioProcessorEditorTestProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavorinAudioProcessorEditor)
};
