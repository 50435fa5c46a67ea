// The model picker: opening and closing the overlay, the brand and results
// views, choosing a model, and the recent lists.
#include "ModelPicker.h"

#include "EditorPalette.h"
#include "EditorStyle.h"
#include "WindowSystem.h"

namespace
{
using EditorStyle::styleLabel;
using ostrelo::kv::ModelSide;

// Shown in the empty search box whenever no brand is chosen; open and goBackInPicker restore it,
// and chooseBrand swaps in a brand-specific one.
const juce::String generalPlaceholder = "Search a brand or model - HD 600, Sony, K371...";
// Cap on each recent list: rememberRecent drops entries from the end until at most six remain.
constexpr int maxRecentModels = 6;

// The catalogue answers in UTF-8 C strings; reading them as UTF-8 keeps non-ASCII brand and model
// names intact.
juce::String fromUtf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace

//==============================================================================
ModelPicker::ModelPicker (Host& h) : host (h)
{
    // The default way of asking for a measurement file; it is a public member, so it can be
    // replaced after construction, and it receives the continuation to run with the chosen file.
    chooseMeasurementFile = [this] (std::function<void (const juce::File&)> done)
    { launchSystemFileChooser (std::move (done)); };
    setUpWidgets();
}

ModelPicker::~ModelPicker() = default;

void ModelPicker::setUpWidgets()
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

    for (auto* button : {&closeButton, &backButton, &importButton})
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

    // Passing false keeps brandGrid, a member, owned by the picker rather than by the viewport.
    brandViewport.setViewedComponent (&brandGrid, false);
    // Vertical bar only, shown when needed, and vertical scrolling stays allowed even without the
    // bar.
    brandViewport.setScrollBarsShown (true, false, true, false);
    brandViewport.setColour (juce::ScrollBar::thumbColourId, panelBorder);
    // Scroll bars ask only themselves and the look-and-feel for their colours.
    brandViewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, panelBorder);

    styleSearchEditor (searchEditor);
    setSearchPlaceholder (generalPlaceholder);

    // Every keystroke rebuilds the views except while clearSearchText empties the box; callers
    // change brand or placeholder first and then run updatePicker once themselves.
    searchEditor.onTextChange = [this]
    {
        if (!suppressSearchUpdate)
            updatePicker();
    };
    // Keys that handleSearchKey declines by returning false go on to the editor's normal handling.
    searchEditor.onKeyPress = [this] (const juce::KeyPress& key) { return handleSearchKey (key); };
    closeButton.onClick = [this] { close(); };
    backButton.onClick = [this] { goBackInPicker(); };
    flatButton.onClick = [this] { selectFlat(); };
    brandGrid.onBrandChosen = [this] (const juce::String& brand) { chooseBrand (brand); };
    recentStrip.onModelChosen = [this] (int modelIndex) { chooseRecentModel (modelIndex); };

    importButton.onClick = [this] { startImport(); };
    styleLabel (importMessageLabel, {}, orange, 9.5f, false, juce::Justification::centred);
    importMessageLabel.setMinimumHorizontalScale (0.7f);
    importPanel.onImport = [this] { importPendingMeasurement(); };
    importPanel.onCancel = [this] { leaveImportPage(); };

    // Stacking order inside the panel; the views that only some picker states
    // show start hidden, updatePicker decides from then on.
    for (auto* child : std::initializer_list<juce::Component*>{
             &pickerKindLabel, &pickerTitleLabel, &pickerSummaryLabel, &browseCaption, &matchesCaption,
             &pickerHintLabel, &noResultsLabel, &closeButton, &backButton, &flatButton, &searchEditor, &recentStrip,
             &brandViewport, &resultsList, &importButton, &importMessageLabel, &importPanel})
        addAndMakeVisible (child);

    // Everything that depends on brand, search or import state starts hidden; updatePicker and the
    // import methods decide from here on.
    for (auto* hidden :
         std::initializer_list<juce::Component*>{&matchesCaption, &noResultsLabel, &backButton, &flatButton,
                                                 &recentStrip, &resultsList, &importMessageLabel, &importPanel})
        hidden->setVisible (false);

    // Hidden until a picker opens.
    setVisible (false);
}

void ModelPicker::resized()
{
    // Rows below the recent strip move down while it shows; in the destination
    // picker the FLAT button takes another 40 pixels.
    const int s = recentStrip.isVisible() ? 42 : 0;
    // Worked example: the destination picker with the strip showing gives s = 42 and t = 82, so
    // the brand view and results start at y 271 and are 206 high; their bottom edge stays at 477
    // in every case.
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
    // Right of "BACK TO BRANDS", in every view of both pickers.
    importButton.setBounds (343, 64, 185, 25);
    importMessageLabel.setBounds (16, 505, 512, 18);
    // Added last, the import page stacks above the brand and result views it overlaps, from the
    // back-button row down.
    importPanel.setBounds (16, 64, 512, 441);
}

//==============================================================================
ModelSide ModelPicker::activeSide() const noexcept
{
    // SearchKind::none maps to the source side here.
    return activeSearchKind == SearchKind::destination ? ModelSide::destination : ModelSide::source;
}

juce::String ModelPicker::labelForResult (int index) const
{
    return fromUtf8 (ostrelo::kv::labelForResult (activeSide(), index));
}

juce::String ModelPicker::brandForResult (int index) const
{
    return fromUtf8 (ostrelo::kv::brandForResult (activeSide(), index));
}

bool ModelPicker::isConsumerCheckResult (int index) const
{
    // Consumer-check marks exist only in the destination picker; the source side never asks the
    // catalogue.
    return activeSearchKind == SearchKind::destination &&
           ostrelo::kv::isConsumerCheckResult (ModelSide::destination, index);
}

juce::String ModelPicker::suffixForResult (int index) const
{
    // Unmeasured models still appear in the results, with this suffix as their mark.
    return ostrelo::kv::isMeasuredResult (activeSide(), index) ? juce::String() : juce::String ("no data");
}

// Static so it works for either side whichever picker is open; none yields an empty id, which
// rememberRecent treats as nothing to store.
juce::String ModelPicker::modelIdForResult (SearchKind kind, int index)
{
    if (kind == SearchKind::none)
        return {};

    const auto side = kind == SearchKind::source ? ModelSide::source : ModelSide::destination;
    const auto id = ostrelo::kv::modelIdForResult (side, index);
    // Built from pointer and length, so the id needs no terminating zero.
    return juce::String::fromUTF8 (id.data(), (int) id.size());
}

// Returns -1 for none; refreshRecentModels skips any negative index, so an id no longer in the
// catalogue drops out of the strip.
int ModelPicker::resultIndexForModelId (SearchKind kind, const juce::String& id)
{
    if (kind == SearchKind::none)
        return -1;

    const auto side = kind == SearchKind::source ? ModelSide::source : ModelSide::destination;
    return ostrelo::kv::resultIndexForModelId (side, id.toStdString());
}

//==============================================================================
void ModelPicker::setSearchPlaceholder (const juce::String& text)
{
    searchEditor.setTextToShowWhenEmpty (text, EditorPalette::muted.withAlpha (0.65f));
}

void ModelPicker::clearSearchText()
{
    // The flag stops onTextChange from running updatePicker on this programmatic clear, while
    // state such as selectedBrand may still be half-changed.
    suppressSearchUpdate = true;
    searchEditor.clear();
    suppressSearchUpdate = false;
}

// Brand, import page, message and search text are reset before showing, so every opening starts in
// the brand view of the chosen side.
void ModelPicker::open (SearchKind kind)
{
    activeSearchKind = kind;
    selectedBrand.clear();
    leaveImportPage();
    hideImportMessage();

    clearSearchText();
    setSearchPlaceholder (generalPlaceholder);

    const bool source = kind == SearchKind::source;
    pickerKindLabel.setText (source ? "MY HEADPHONES" : "HEADPHONES TO EXPERIENCE", juce::dontSendNotification);
    pickerTitleLabel.setText (source ? "Find the headphones you are wearing" : "Choose FLAT or find a target model",
                              juce::dontSendNotification);

    setVisible (true);
    // Raised without taking focus; the search box gets keyboard focus at the end, once the views
    // are laid out.
    toFront (false);

    // The recent strip is rebuilt first because its visibility shifts every row below it in
    // resized.
    refreshRecentModels();
    updatePicker();
    resized();
    searchEditor.grabKeyboardFocus();
}

// The shown ways out (close, FLAT, a search result, a recent model) all end here; activeSearchKind
// goes back to none before host.pickerClosed runs, so the host sees the picker closed.
void ModelPicker::finishChoosing()
{
    importing = false;
    importPanel.setVisible (false);
    hideImportMessage();
    activeSearchKind = SearchKind::none;
    selectedBrand.clear();
    // Dropping the results and refreshing the list keeps rows from this search out of the next
    // opening.
    searchResults.clear();
    resultsList.updateContent();
    setVisible (false);
    host.pickerClosed();
}

void ModelPicker::close()
{
    finishChoosing();
}

//==============================================================================
void ModelPicker::updatePicker()
{
    // There is nothing to lay out with no picker open, and while importing, typing must not
    // rebuild the views under the import page.
    if (activeSearchKind == SearchKind::none || importing)
        return;

    // A refusal stays up until the user moves on.
    hideImportMessage();

    // Brand view only when the trimmed search text is empty and no brand is chosen; whitespace
    // alone counts as empty.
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
        // Counted before the vector is moved into the grid.
        const auto brandCount = (int) brands.size();
        brandGrid.setBrands (std::move (brands));

        // Only models with a measurement count as verified; the others are
        // still listed (their places are saved in projects) and counted apart.
        const bool source = activeSearchKind == SearchKind::source;
        const int measured = ostrelo::kv::measuredModelCount (activeSide());
        const int withoutData = ostrelo::kv::modelCount (activeSide()) - measured;
        // Example: on the source side with 300 of 320 models measured, this reads "300 verified
        // over-ear models | 20 without data | N manufacturers"; the destination side leads with
        // the total, "320 target models".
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
        updateSearchResults();

        if (selectedBrand.isNotEmpty())
            summary << selectedBrand << " | ";
        // Example: with a brand chosen and 12 hits, this reads "<brand> | 12 matching models".
        summary << (int) searchResults.size() << " matching models";
    }

    // The brand view keeps the last search's results for the Return key's sake;
    // only the results view shows them.
    resultsList.setVisible (!brandView && !searchResults.empty());
    noResultsLabel.setVisible (!brandView && searchResults.empty());

    pickerSummaryLabel.setText (summary, juce::dontSendNotification);
    resized();
    repaint();
}

// Empty when no picker is open; otherwise holds the catalogue's brand names for the active side,
// converted by length.
std::vector<juce::String> ModelPicker::brandsForActivePicker() const
{
    std::vector<juce::String> out;
    if (activeSearchKind == SearchKind::none)
        return out;

    for (const auto& brand : ostrelo::kv::brandsFor (activeSide()))
        out.push_back (juce::String::fromUTF8 (brand.data(), (int) brand.size()));
    return out;
}

void ModelPicker::updateSearchResults()
{
    // Results are catalogue indices for the active side, filtered by the free text and the chosen
    // brand together.
    searchResults =
        ostrelo::kv::searchModels (activeSide(), searchEditor.getText().toStdString(), selectedBrand.toStdString());

    resultsList.updateContent();
    // Deselecting and scrolling to row 0 keeps the top result, the one Return accepts, in view.
    resultsList.deselectAllRows();
    resultsList.scrollToEnsureRowIsOnscreen (0);
}

//==============================================================================
void ModelPicker::chooseBrand (const juce::String& brand)
{
    selectedBrand = brand;

    clearSearchText();
    // The placeholder names the brand so the user sees that the search is narrowed to it.
    setSearchPlaceholder ("Search " + brand + " models...");

    updatePicker();
    searchEditor.grabKeyboardFocus();
}

void ModelPicker::goBackInPicker()
{
    selectedBrand.clear();

    clearSearchText();
    setSearchPlaceholder (generalPlaceholder);

    updatePicker();
    searchEditor.grabKeyboardFocus();
}

bool ModelPicker::handleSearchKey (const juce::KeyPress& key)
{
    // Return always takes the top result, not the selected row.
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
        close();
        return true;
    }

    return false;
}

//==============================================================================
void ModelPicker::selectFlat()
{
    // FLAT exists only on the destination side; the button is hidden on the source side, and this
    // guard backs that up.
    if (activeSearchKind != SearchKind::destination)
        return;

    // Index 0 is FLAT by the Host contract; FLAT is not added to the recent list.
    host.modelChosen (SearchKind::destination, 0);
    finishChoosing();
}

void ModelPicker::acceptSearchResult (int row)
{
    // Out-of-range rows are ignored and the picker stays open.
    if (row < 0 || row >= (int) searchResults.size())
        return;

    const int index = searchResults[(std::size_t) row];
    // Maps the open picker to the side the host is told about.
    const auto kind = activeSearchKind == SearchKind::source ? SearchKind::source : SearchKind::destination;

    host.modelChosen (kind, index);
    rememberRecent (kind, index);
    finishChoosing();
}

void ModelPicker::chooseRecentModel (int modelIndex)
{
    // Negative indices mark imports: strip item i carries -1 - i, so -1 is the first import and -3
    // decodes to place 2.
    if (modelIndex < 0)
    {
        // An import the strip shows: -1 - its place among them.
        const auto place = (std::size_t) (-1 - modelIndex);
        // A place past the current strip, or no open picker, chooses nothing, but the picker still
        // closes below.
        if (activeSearchKind != SearchKind::none && place < stripImports.size())
        {
            const auto imported = stripImports[place];
            const auto kind = activeSearchKind;
            host.importedModelChosen (kind, imported);
            rememberImported (kind, imported);
        }
    }
    else if (activeSearchKind == SearchKind::source || (activeSearchKind == SearchKind::destination && modelIndex > 0))
    {
        const auto kind = activeSearchKind;
        host.modelChosen (kind, modelIndex);
        rememberRecent (kind, modelIndex);
    }

    finishChoosing();
}

void ModelPicker::rememberRecent (SearchKind kind, int modelIndex)
{
    // Moves the id to the front: choosing B in [A, B, C] gives [B, A, C]; a new id goes first and
    // the oldest entry beyond six falls off. Matching is case-sensitive.
    const auto id = modelIdForResult (kind, modelIndex);
    if (id.isEmpty())
        return;

    auto& list = kind == SearchKind::source ? recentSourceIds : recentTargetIds;
    list.removeString (id, false);
    list.insert (0, id);
    while (list.size() > maxRecentModels)
        list.remove (list.size() - 1);

    // The host is told so it can store the lists.
    host.recentModelsChanged();

    // The strip is rebuilt only when it shows this side.
    if (kind == activeSearchKind)
        refreshRecentModels();
}

// Each stored id is tried first as an import, then as a catalogue model; ids that match neither
// are left out of the strip but stay in the list.
void ModelPicker::refreshRecentModels()
{
    std::vector<RecentModelsStrip::Item> items;
    stripImports.clear();

    if (activeSearchKind != SearchKind::none)
    {
        const auto& list = activeSearchKind == SearchKind::source ? recentSourceIds : recentTargetIds;
        for (const auto& id : list)
        {
            if (const auto imported = importedForId (id))
            {
                stripImports.push_back (imported);
                // After the push, minus the size equals -1 minus the place, which is the encoding
                // chooseRecentModel decodes.
                items.push_back (
                    {juce::String::fromUTF8 (imported->name().c_str()) + " (imported)", -(int) stripImports.size()});
                continue;
            }
            const int index = resultIndexForModelId (activeSearchKind, id);
            if (index >= 0)
                items.push_back ({labelForResult (index), index});
        }
    }

    const bool any = !items.empty();
    recentStrip.setItems (std::move (items));
    // An empty strip is hidden so that resized closes the 42-pixel gap it would leave.
    recentStrip.setVisible (any);
    resized();
}

//==============================================================================
void ModelPicker::showConsumerCheckInfo()
{
    // Counted before the window-system check, so a headless host still records each request though
    // no box appears.
    ++consumerCheckInfoRequests;

    if (!windowSystemIsAvailable())
        return;

    // Shown asynchronously with no callback, so the call returns at once.
    juce::AlertWindow::showMessageBoxAsync (
        juce::MessageBoxIconType::InfoIcon, "Consumer Check",
        "Use this target to check how your mix may translate to a common consumer listening device.\n\n"
        "In-ear fit, ear tips, seal, ANC, adaptive processing, and device DSP can change the actual response. "
        "Use this simulation as a practical listening reference, not as an exact reproduction.",
        {}, nullptr, nullptr);
}
