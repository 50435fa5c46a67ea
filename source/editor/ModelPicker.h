#pragma once

#include "BrandGrid.h"
#include "MeasurementImportPanel.h"
#include "PickerPanel.h"
#include "RecentModelsStrip.h"
#include "SearchTextEditor.h"
#include "catalogue/ImportedProfile.h"
#include "catalogue/MeasurementText.h"
#include "catalogue/ModelSearch.h"
#include "storage/UiState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The overlay in which the listener names a headphone model: a brand grid,
    free-text search with ranked results, the recent models of each side, for
    the destination FLAT, and the import of a measurement file. It owns all of
    that state and knows nothing of the processor: a choice goes to its Host,
    which applies it. */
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

        /** A model the user imported was chosen for that side. */
        virtual void importedModelChosen (SearchKind kind, std::shared_ptr<const ostrelo::kv::ImportedProfile>) = 0;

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

    /** Recent model ids, newest first; the window loads and stores them. An
        imported model stands in them by its content id, and its data goes
        with them (only the imports the lists name). */
    const juce::StringArray& recentSourceModelIds() const noexcept { return recentSourceIds; }
    const juce::StringArray& recentTargetModelIds() const noexcept { return recentTargetIds; }
    std::vector<ostrelo::kv::StoredImportedModel> importedModelsToKeep() const;
    void setRecentModels (const juce::StringArray& sourceIds, const juce::StringArray& targetIds,
                          const std::vector<ostrelo::kv::StoredImportedModel>& importedModels);

    /** How the picker asks for a measurement file: it calls this with what to do
        with the file chosen (nothing when the user cancels). By default the
        system's file chooser opens; tests answer with a file of their own. */
    std::function<void (std::function<void (const juce::File&)>)> chooseMeasurementFile;

    /** Reads a chosen measurement file: a file that is no usable measurement
        gives a one-line message in the picker and changes nothing; a good one
        opens the page for its name and form. */
    void measurementFileChosen (const juce::File& file);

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

    // Importing (ModelPickerImport.cpp)
    void startImport();
    void launchSystemFileChooser (std::function<void (const juce::File&)> done);
    void importPendingMeasurement();
    void leaveImportPage();
    void showImportMessage (const juce::String& text);
    void hideImportMessage();
    void rememberImported (SearchKind kind, const std::shared_ptr<const ostrelo::kv::ImportedProfile>& imported);
    std::shared_ptr<const ostrelo::kv::ImportedProfile> importedForId (const juce::String& id) const;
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
    juce::TextButton importButton{juce::String::fromUTF8 ("IMPORT MEASUREMENT\xE2\x80\xA6")};
    juce::Label importMessageLabel;
    MeasurementImportPanel importPanel;

    std::vector<int> searchResults;
    SearchKind activeSearchKind = SearchKind::none;
    juce::String selectedBrand;
    bool suppressSearchUpdate = false;

    juce::StringArray recentSourceIds;
    juce::StringArray recentTargetIds;

    /** Imports the recent lists name, by content id. */
    std::vector<std::shared_ptr<const ostrelo::kv::ImportedProfile>> recentImports;
    /** Imports the recent strip shows, in its order; item i has model index -1 - i. */
    std::vector<std::shared_ptr<const ostrelo::kv::ImportedProfile>> stripImports;

    /** The measurement being imported, between the file and the name and form. */
    bool importing = false;
    SearchKind importKind = SearchKind::none;
    ostrelo::kv::MeasurementText pendingMeasurement;
    std::unique_ptr<juce::FileChooser> fileChooser;

    /** Consumer-check boxes asked for, shown or not; a headless host shows none. */
    int consumerCheckInfoRequests = 0;

    friend struct KavorinAudioProcessorEditorTestProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModelPicker)
};
