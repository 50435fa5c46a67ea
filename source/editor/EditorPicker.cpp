// The model picker: opening and closing the overlay, the brand and results
// views, choosing a model, and the recent lists.
#include "PluginEditor.h"

#include "EditorPalette.h"
#include "WindowSystem.h"

#include <string_view>

namespace
{
using ostrelo::kv::ModelSide;

// This placeholder appears in the empty search box whenever the picker opens or goes back to the
// brand view.
const juce::String generalPlaceholder = "Search a brand or model - HD 600, Sony, K371...";
// Each recent list is capped at this length; rememberRecent drops the oldest entries beyond it.
constexpr int maxRecentModels = 6;

static_assert (std::string_view (ostrelo::kv::kFlatResultLabel) ==
                   std::string_view (KavorinAudioProcessor::flatChoiceName),
               "the picker's FLAT label must read like the destination parameter's first choice");

juce::String fromUtf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace

//==============================================================================
ModelSide KavorinAudioProcessorEditor::activeSide() const noexcept
{
    // SearchKind::none also maps to the source side, so callers that must not search while no
    // picker is open check activeSearchKind themselves.
    return activeSearchKind == SearchKind::destination ? ModelSide::destination : ModelSide::source;
}

juce::String KavorinAudioProcessorEditor::labelForResult (int index) const
{
    return fromUtf8 (ostrelo::kv::labelForResult (activeSide(), index));
}

juce::String KavorinAudioProcessorEditor::brandForResult (int index) const
{
    return fromUtf8 (ostrelo::kv::brandForResult (activeSide(), index));
}

// The source picker never marks a row as a consumer check, whatever the catalogue says.
bool KavorinAudioProcessorEditor::isConsumerCheckResult (int index) const
{
    return activeSearchKind == SearchKind::destination &&
           ostrelo::kv::isConsumerCheckResult (ModelSide::destination, index);
}

juce::String KavorinAudioProcessorEditor::suffixForResult (int index) const
{
    return ostrelo::kv::isMeasuredResult (activeSide(), index) ? juce::String() : juce::String ("no data");
}

// With no picker the id is empty, which rememberRecent treats as nothing to remember. The id is
// built with its explicit length, so it need not be null-terminated.
juce::String KavorinAudioProcessorEditor::modelIdForResult (SearchKind kind, int index)
{
    if (kind == SearchKind::none)
        return {};

    const auto side = kind == SearchKind::source ? ModelSide::source : ModelSide::destination;
    const auto id = ostrelo::kv::modelIdForResult (side, index);
    return juce::String::fromUTF8 (id.data(), (int) id.size());
}

// A result of -1 means no model. refreshRecentModels skips such ids, so a remembered id missing
// from the catalogue stays in the list but not in the strip.
int KavorinAudioProcessorEditor::resultIndexForModelId (SearchKind kind, const juce::String& id)
{
    if (kind == SearchKind::none)
        return -1;

    const auto side = kind == SearchKind::source ? ModelSide::source : ModelSide::destination;
    return ostrelo::kv::resultIndexForModelId (side, id.toStdString());
}

//==============================================================================
void KavorinAudioProcessorEditor::setSearchPlaceholder (const juce::String& text)
{
    searchEditor.setTextToShowWhenEmpty (text, EditorPalette::muted.withAlpha (0.65f));
}

// The kind is set first because every later step reads it. The clear is bracketed by
// suppressSearchUpdate, as in chooseBrand and goBackInPicker, and the view is then built by the
// explicit updatePicker call. toFront (false) raises the panel without taking focus; the search
// box takes focus last, after the layout is redone.
void KavorinAudioProcessorEditor::openPicker (SearchKind kind)
{
    activeSearchKind = kind;
    selectedBrand.clear();

    suppressSearchUpdate = true;
    searchEditor.clear();
    suppressSearchUpdate = false;
    setSearchPlaceholder (generalPlaceholder);

    const bool source = kind == SearchKind::source;
    pickerKindLabel.setText (source ? "MY HEADPHONES" : "HEADPHONES TO EXPERIENCE", juce::dontSendNotification);
    pickerTitleLabel.setText (source ? "Find the headphones you are wearing" : "Choose FLAT or find a target model",
                              juce::dontSendNotification);

    pickerPanel.setVisible (true);
    pickerPanel.toFront (false);

    refreshRecentModels();
    updatePicker();
    resized();
    searchEditor.grabKeyboardFocus();
}

// Resetting the kind turns updatePicker and brandsForActivePicker into no-ops. The results are
// emptied before the list box updates, so getNumRows returns 0, and keyboard focus goes back to
// the editor.
void KavorinAudioProcessorEditor::finishChoosing()
{
    activeSearchKind = SearchKind::none;
    selectedBrand.clear();
    searchResults.clear();
    resultsList.updateContent();
    pickerPanel.setVisible (false);
    grabKeyboardFocus();
}

// Closing leaves both parameters as they were; only choosing a model or FLAT sets one.
void KavorinAudioProcessorEditor::closePicker()
{
    finishChoosing();
}

//==============================================================================
void KavorinAudioProcessorEditor::updatePicker()
{
    if (activeSearchKind == SearchKind::none)
        return;

    // Text made only of spaces counts as empty, so the brand view stays until real text is typed
    // or a brand is picked.
    const bool brandView = searchEditor.getText().trim().isEmpty() && selectedBrand.isEmpty();

    flatButton.setVisible (activeSearchKind == SearchKind::destination);
    backButton.setVisible (!brandView);
    matchesCaption.setVisible (!brandView);
    browseCaption.setVisible (brandView);
    brandViewport.setVisible (brandView);

    juce::String summary;

    if (brandView)
    {
        auto brands = brandsForActivePicker();
        const auto brandCount = (int) brands.size();
        brandGrid.setBrands (std::move (brands));

        // Only models with a measurement count as verified; the others are
        // still listed (their places are saved in projects) and counted apart.
        const bool source = activeSearchKind == SearchKind::source;
        const int measured = ostrelo::kv::measuredModelCount (activeSide());
        const int withoutData = ostrelo::kv::modelCount (activeSide()) - measured;
        // A source catalogue of 300 models, 280 of them measured, from 40 brands reads "280
        // verified over-ear models | 20 without data | 40 manufacturers". The destination side
        // counts all 300 as "300 target models".
        if (source)
            summary << measured << " verified over-ear models";
        else
            summary << ostrelo::kv::modelCount (activeSide()) << " target models";
        if (withoutData > 0)
            summary << " | " << withoutData << " without data";
        summary << " | " << brandCount << " manufacturers";
    }
    else
    {
        // In the results view, the search is rerun on every update from the current text and
        // brand.
        updateSearchResults();

        if (selectedBrand.isNotEmpty())
            summary << selectedBrand << " | ";
        summary << (int) searchResults.size() << " matching models";
    }

    // The brand view keeps the last search's results for the Return key's sake;
    // only the results view shows them.
    resultsList.setVisible (!brandView && !searchResults.empty());
    noResultsLabel.setVisible (!brandView && searchResults.empty());

    pickerSummaryLabel.setText (summary, juce::dontSendNotification);
    resized();
    pickerPanel.repaint();
}

std::vector<juce::String> KavorinAudioProcessorEditor::brandsForActivePicker() const
{
    std::vector<juce::String> out;
    if (activeSearchKind == SearchKind::none)
        return out;

    for (const auto& brand : ostrelo::kv::brandsFor (activeSide()))
        out.push_back (juce::String::fromUTF8 (brand.data(), (int) brand.size()));
    return out;
}

// An unset brand is passed as an empty string. Afterwards the list drops its old selection and
// scrolls to the first row, which is the row Return would choose.
void KavorinAudioProcessorEditor::updateSearchResults()
{
    searchResults =
        ostrelo::kv::searchModels (activeSide(), searchEditor.getText().toStdString(), selectedBrand.toStdString());

    resultsList.updateContent();
    resultsList.deselectAllRows();
    resultsList.scrollToEnsureRowIsOnscreen (0);
}

//==============================================================================
void KavorinAudioProcessorEditor::chooseBrand (const juce::String& brand)
{
    // A non-empty brand is enough to leave the brand view, so the brand's models are listed while
    // the search box is still empty.
    selectedBrand = brand;

    suppressSearchUpdate = true;
    searchEditor.clear();
    suppressSearchUpdate = false;
    setSearchPlaceholder ("Search " + brand + " models...");

    updatePicker();
    searchEditor.grabKeyboardFocus();
}

void KavorinAudioProcessorEditor::goBackInPicker()
{
    // Clearing both the brand and the text brings back the brand view.
    selectedBrand.clear();

    suppressSearchUpdate = true;
    searchEditor.clear();
    suppressSearchUpdate = false;
    setSearchPlaceholder (generalPlaceholder);

    updatePicker();
    searchEditor.grabKeyboardFocus();
}

bool KavorinAudioProcessorEditor::handleSearchKey (const juce::KeyPress& key)
{
    // Returns true only for keys it handled; any other key is left to the search box.
    if (key == juce::KeyPress::returnKey)
    {
        // Results left over from an earlier search stay in memory while the brand
        // view hides them; Return must not choose a model the user cannot see.
        if (searchResults.empty() || !resultsList.isVisible())
            return false;

        acceptSearchResult (0);
        return true;
    }

    if (key == juce::KeyPress::escapeKey)
    {
        closePicker();
        return true;
    }

    return false;
}

//==============================================================================
void KavorinAudioProcessorEditor::selectFlat()
{
    if (activeSearchKind != SearchKind::destination)
        return;

    // Destination index 0 is FLAT. It is never added to the recent list, and chooseRecentModel
    // ignores index 0 in the destination picker.
    processorRef.setDestinationIndex (0);
    processorRef.setListeningToDestination (true);
    finishChoosing();
}

void KavorinAudioProcessorEditor::acceptSearchResult (int row)
{
    if (row < 0 || row >= (int) searchResults.size())
        return;

    // Rows index into searchResults, which holds catalogue indices. The index is copied here
    // because finishChoosing clears the results.
    const int index = searchResults[(std::size_t) row];

    if (activeSearchKind == SearchKind::source)
    {
        processorRef.setSourceIndex (index);
        rememberRecent (SearchKind::source, index);
    }
    else
    {
        processorRef.setDestinationIndex (index);
        processorRef.setListeningToDestination (true);
        rememberRecent (SearchKind::destination, index);
    }

    finishChoosing();
}

void KavorinAudioProcessorEditor::chooseRecentModel (int modelIndex)
{
    // With no picker open, neither branch runs and the call only closes the picker.
    if (activeSearchKind == SearchKind::source)
    {
        processorRef.setSourceIndex (modelIndex);
        rememberRecent (SearchKind::source, modelIndex);
    }
    else if (activeSearchKind == SearchKind::destination && modelIndex > 0)
    {
        processorRef.setDestinationIndex (modelIndex);
        processorRef.setListeningToDestination (true);
        rememberRecent (SearchKind::destination, modelIndex);
    }

    finishChoosing();
}

// The list is move-to-front, and removal of the old copy is case-sensitive. Remembering B in [A,
// B, C] gives [B, A, C], and a seventh distinct id pushes out the last one. Every call saves the
// UI state, but the strip is rebuilt only when this side's picker is the one open.
void KavorinAudioProcessorEditor::rememberRecent (SearchKind kind, int modelIndex)
{
    const auto id = modelIdForResult (kind, modelIndex);
    if (id.isEmpty())
        return;

    auto& list = kind == SearchKind::source ? recentSourceIds : recentTargetIds;
    list.removeString (id, false);
    list.insert (0, id);
    while (list.size() > maxRecentModels)
        list.remove (list.size() - 1);

    saveUiState();

    if (kind == activeSearchKind)
        refreshRecentModels();
}

void KavorinAudioProcessorEditor::refreshRecentModels()
{
    std::vector<RecentModelsStrip::Item> items;

    if (activeSearchKind != SearchKind::none)
    {
        const auto& list = activeSearchKind == SearchKind::source ? recentSourceIds : recentTargetIds;
        for (const auto& id : list)
        {
            const int index = resultIndexForModelId (activeSearchKind, id);
            if (index >= 0)
                items.push_back ({labelForResult (index), index});
        }
    }

    // The strip hides when it is empty, and resized lays the picker out again around it.
    const bool any = !items.empty();
    recentStrip.setItems (std::move (items));
    recentStrip.setVisible (any);
    resized();
}

//==============================================================================
void KavorinAudioProcessorEditor::showConsumerCheckInfo()
{
    // The counter goes up before the window-system check, so a request counts even where no box
    // can be shown.
    ++consumerCheckInfoRequests;

    if (!windowSystemIsAvailable())
        return;

    juce::AlertWindow::showMessageBoxAsync (
        juce::MessageBoxIconType::InfoIcon, "Consumer Check",
        "Use this target to check how your mix may translate to a common consumer listening device.\n\n"
        "In-ear fit, ear tips, seal, ANC, adaptive processing, and device DSP can change the actual response. "
        "Use this simulation as a practical listening reference, not as an exact reproduction.",
        {}, nullptr, nullptr);
}
