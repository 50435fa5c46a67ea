#pragma once

#include "BrandGrid.h"
#include "PickerPanel.h"
#include "RecentModelsStrip.h"
#include "SearchTextEditor.h"
#include "catalogue/ModelSearch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The overlay in which the listener names a headphone model: a brand grid,
    free-text search with ranked results, the recent models of each side and,
    for the destination, FLAT. It owns all of that state and knows nothing of
    the processor: a choice goes to its Host, which applies it. */
class ModelPicker : public PickerPanel, private juce::ListBoxModel
{
public:
    /** Which picker is open. */
    enum class SearchKind
    {
        none = 0,
        source = 1,
        destination = 2
    };

    /** What the picker asks of the window that shows it. */
    class Host
    {
    public:
        virtual ~Host() = default;

        /** A model was chosen: a source index, or a destination index (0 for FLAT). */
        virtual void modelChosen (SearchKind kind, int index) = 0;

        /** The recent lists changed and should be kept. */
        virtual void recentModelsChanged() = 0;

        /** The overlay closed, with or without a choice. */
        virtual void pickerClosed() = 0;
    };

    explicit ModelPicker (Host& host);
    ~ModelPicker() override;

    void open (SearchKind kind);
    void close();
    SearchKind activeKind() const noexcept { return activeSearchKind; }

    /** Recent model ids, newest first; the window loads and stores them. */
    const juce::StringArray& recentSourceModelIds() const noexcept { return recentSourceIds; }
    const juce::StringArray& recentTargetModelIds() const noexcept { return recentTargetIds; }
    void setRecentModelIds (const juce::StringArray& sourceIds, const juce::StringArray& targetIds);

    void resized() override;

private:
    //==============================================================================
    void setUpWidgets();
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
    void clearSearchText();
    void setSearchPlaceholder (const juce::String& text);

    ostrelo::kv::ModelSide activeSide() const noexcept;
    juce::String labelForResult (int index) const;
    juce::String brandForResult (int index) const;
    bool isConsumerCheckResult (int index) const;
    juce::String suffixForResult (int index) const;
    static juce::String modelIdForResult (SearchKind kind, int index);
    static int resultIndexForModelId (SearchKind kind, const juce::String& id);

    // The results list (ModelPickerResultsList.cpp)
    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    //==============================================================================
    Host& host;

    juce::Label pickerKindLabel, pickerTitleLabel, pickerSummaryLabel, browseCaption, matchesCaption, pickerHintLabel,
        noResultsLabel;
    juce::TextButton closeButton{"CLOSE"};
    juce::TextButton backButton{"BACK TO BRANDS"};
    juce::TextButton flatButton{"FLAT - CORRECT MY HEADPHONES TO A NEUTRAL RESPONSE"};
    SearchTextEditor searchEditor;
    RecentModelsStrip recentStrip;
    BrandGrid brandGrid;
    juce::Viewport brandViewport;
    juce::ListBox resultsList{"Headphone model results", this};

    std::vector<int> searchResults;
    SearchKind activeSearchKind = SearchKind::none;
    juce::String selectedBrand;
    bool suppressSearchUpdate = false;

    juce::StringArray recentSourceIds;
    juce::StringArray recentTargetIds;

    /** Consumer-check boxes asked for, shown or not; a headless host shows none. */
    int consumerCheckInfoRequests = 0;

    friend struct KavorinAudioProcessorEditorTestProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModelPicker)
};
