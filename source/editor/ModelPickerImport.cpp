// The picker's import of a measurement file: the chooser, the page for the
// name and the form, refusals, and imports in the recent lists.
#include "ModelPicker.h"

#include "catalogue/MeasurementRecipe.h"

namespace kv = ostrelo::kv;

namespace
{
// Reads the bytes of a std::string as UTF-8. Because c_str() is passed, the text ends at its first
// zero byte. Error texts, names and content ids from the kv code all pass through here.
juce::String fromUtf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.c_str());
}

// Picks units and decimals by size. For example, 20 gives "20 Hz", 1500 gives "1.50 kHz" and 20000
// gives "20.0 kHz".
juce::String frequencyText (double hz)
{
    return hz >= 1000.0 ? juce::String (hz / 1000.0, hz >= 10000.0 ? 1 : 2) + " kHz" : juce::String (hz, 0) + " Hz";
}
} // namespace

//==============================================================================
void ModelPicker::launchSystemFileChooser (std::function<void (const juce::File&)> done)
{
    // launchAsync returns at once and the dialog runs afterwards, so the chooser is kept in a
    // member. A local would end with this call. A new launch replaces the previous chooser.
    fileChooser = std::make_unique<juce::FileChooser> (
        "Import a headphone measurement", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
        "*.csv;*.txt;*.tsv;*.dat;*.frd");
    // The SafePointer lets the callback find out whether the picker was deleted while the dialog
    // was open. done runs only when the picker still exists and a file came back.
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeThis = juce::Component::SafePointer<ModelPicker> (this),
                               done = std::move (done)] (const juce::FileChooser& chooser)
                              {
                                  // A cancelled chooser answers with no file.
                                  const auto file = chooser.getResult();
                                  if (safeThis != nullptr && file != juce::File())
                                      done (file);
                              });
}

// Does nothing unless the picker is open on a side and a file-choosing function is set. importKind
// records the side at launch so that measurementFileChosen can drop a result meant for another
// side. Any earlier refusal message is cleared first.
void ModelPicker::startImport()
{
    if (activeSearchKind == SearchKind::none || chooseMeasurementFile == nullptr)
        return;

    hideImportMessage();
    importKind = activeSearchKind;
    chooseMeasurementFile (
        [safeThis = juce::Component::SafePointer<ModelPicker> (this)] (const juce::File& file)
        {
            if (safeThis != nullptr)
                safeThis->measurementFileChosen (file);
        });
}

// Reads the file, parses it and keeps the result as pendingMeasurement. It then swaps the search
// page for the import panel. Every refusal leaves the search page as it was and shows a "Not
// imported" message that names the file.
void ModelPicker::measurementFileChosen (const juce::File& file)
{
    // The picker may have closed or moved to the other side while the chooser was up.
    if (activeSearchKind == SearchKind::none || activeSearchKind != importKind || importing)
        return;

    const auto notImported = [this, &file] (const juce::String& why)
    { showImportMessage ("Not imported: " + file.getFileName() + ": " + why); };

    if (file.isDirectory())
        return notImported ("it is a folder");
    juce::FileInputStream in (file);
    if (!in.openedOk())
        return notImported (file.existsAsFile() ? "the file cannot be read" : "the file does not exist");

    // Never more than the limit and one byte: the size alone refuses a larger file.
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) kv::kMaxMeasurementFileBytes + 1);
    auto measurement =
        kv::readMeasurementText (std::string_view (static_cast<const char*> (bytes.getData()), bytes.getSize()));
    // The parser's own error text becomes the reason after the file name.
    if (!measurement.ok())
        return notImported (fromUtf8 (measurement.error));

    pendingMeasurement = std::move (measurement);
    const auto count = pendingMeasurement.frequencyHz.size();
    // The summary line is the file name, then the point count, then the first and last frequency.
    // For example: "x.csv | 480 points, 20 Hz - 20.0 kHz". The suggested model name comes from the
    // full path.
    importPanel.present (file.getFileName() + " | " + juce::String ((int) count) + " points, " +
                             frequencyText (pendingMeasurement.frequencyHz.front()) + " - " +
                             frequencyText (pendingMeasurement.frequencyHz.back()),
                         fromUtf8 (kv::nameFromFilePath (file.getFullPathName().toStdString())), 0);

    // Setting importing before hiding the children matters. hideImportMessage and leaveImportPage
    // read this flag to decide whether the hint may show.
    importing = true;
    for (auto* hidden : std::initializer_list<juce::Component*>{
             &searchEditor, &recentStrip, &flatButton, &backButton, &importButton, &pickerSummaryLabel, &browseCaption,
             &matchesCaption, &brandViewport, &resultsList, &noResultsLabel, &pickerHintLabel, &importMessageLabel})
        hidden->setVisible (false);
    importPanel.setVisible (true);
    importPanel.toFront (false);
    importPanel.focusName();
    repaint();
}

// Builds the profile from the name and form now in the panel, with the stored measurement prepared
// for that form. If the build yields null, nothing happens and the page stays open. Otherwise the
// host gets the import, the side's recent list records it and choosing ends.
void ModelPicker::importPendingMeasurement()
{
    if (!importing || pendingMeasurement.frequencyHz.empty())
        return;

    const auto form = importPanel.getForm();
    const auto imported = kv::ImportedProfile::fromPrepared (
        importPanel.getModelName().toStdString(), form,
        kv::prepareMeasurement (pendingMeasurement.frequencyHz, pendingMeasurement.levelDb, form));
    if (imported == nullptr)
        return;

    const auto kind = importKind;
    host.importedModelChosen (kind, imported);
    rememberImported (kind, imported);
    finishChoosing();
}

// Clears the pending data and the flag, then shows only the search field, the import button and
// the summary. The hint returns only while no import message is showing. The list and focus are
// refreshed only when an import page was actually open and the picker is still on a side.
void ModelPicker::leaveImportPage()
{
    const bool wasImporting = importing;
    importing = false;
    pendingMeasurement = {};
    importPanel.setVisible (false);
    for (auto* shown : std::initializer_list<juce::Component*>{&searchEditor, &importButton, &pickerSummaryLabel})
        shown->setVisible (true);
    pickerHintLabel.setVisible (!importMessageLabel.isVisible());

    if (wasImporting && activeSearchKind != SearchKind::none)
    {
        refreshRecentModels();
        updatePicker();
        searchEditor.grabKeyboardFocus();
    }
}

// The message and the hint share one spot, so showing the message hides the hint.
void ModelPicker::showImportMessage (const juce::String& text)
{
    importMessageLabel.setText (text, juce::dontSendNotification);
    importMessageLabel.setVisible (true);
    pickerHintLabel.setVisible (false);
}

// The hint comes back only when the import page is not open.
void ModelPicker::hideImportMessage()
{
    importMessageLabel.setVisible (false);
    pickerHintLabel.setVisible (!importing);
}

//==============================================================================
std::shared_ptr<const kv::ImportedProfile> ModelPicker::importedForId (const juce::String& id) const
{
    // An id not in content-id form cannot name an import, so it returns null without searching.
    // Otherwise this is a linear search of recentImports by content id.
    if (!kv::ImportedProfile::isContentId (id.toStdString()))
        return nullptr;
    for (const auto& imported : recentImports)
        if (fromUtf8 (imported->contentId()) == id)
            return imported;
    return nullptr;
}

// Moves the import's id to the front of the side's list, removing an earlier copy first. It then
// trims the list to maxRecentIds. For example, with a limit of 8 and eight other ids, the insert
// makes nine and the last one is dropped. Next it stores the profile, drops imports that neither
// list names, and tells the host.
void ModelPicker::rememberImported (SearchKind kind, const std::shared_ptr<const kv::ImportedProfile>& imported)
{
    if (kind == SearchKind::none || imported == nullptr)
        return;

    const auto id = fromUtf8 (imported->contentId());
    auto& list = kind == SearchKind::source ? recentSourceIds : recentTargetIds;
    list.removeString (id, false);
    list.insert (0, id);
    while (list.size() > kv::UiState::maxRecentIds)
        list.remove (list.size() - 1);

    // When an import with the same content id is already stored, the stored profile is kept and
    // the new one is not added.
    if (importedForId (id) == nullptr)
        recentImports.push_back (imported);
    // Only the imports a list still names are kept.
    recentImports.erase (std::remove_if (recentImports.begin(), recentImports.end(),
                                         [this] (const auto& kept)
                                         {
                                             const auto keptId = fromUtf8 (kept->contentId());
                                             return !recentSourceIds.contains (keptId) &&
                                                    !recentTargetIds.contains (keptId);
                                         }),
                         recentImports.end());

    // The host saves the UI state from this call. The visible recent strip is rebuilt only when
    // the changed side is the one on screen.
    host.recentModelsChanged();
    if (kind == activeSearchKind)
        refreshRecentModels();
}

// Converts each import still named by a recent list into a stored record: its id, name, form word
// and a copy of its response in dB. The order of recentImports is kept.
std::vector<kv::StoredImportedModel> ModelPicker::importedModelsToKeep() const
{
    std::vector<kv::StoredImportedModel> kept;
    for (const auto& imported : recentImports)
    {
        const auto id = fromUtf8 (imported->contentId());
        if (!recentSourceIds.contains (id) && !recentTargetIds.contains (id))
            continue;
        kv::StoredImportedModel model;
        model.id = id;
        model.name = fromUtf8 (imported->name());
        model.form = kv::formWord (imported->formFactor());
        model.responseDb.assign (imported->profile().responseDb.begin(), imported->profile().responseDb.end());
        kept.push_back (std::move (model));
    }
    return kept;
}

// Replaces both id lists as given; the ids themselves are not checked here. Each stored import is
// rebuilt from its name, form and response. It is dropped if its form word is unknown, the rebuild
// fails, the rebuilt id differs, or the id was already loaded.
void ModelPicker::setRecentModels (const juce::StringArray& sourceIds, const juce::StringArray& targetIds,
                                   const std::vector<kv::StoredImportedModel>& importedModels)
{
    recentSourceIds = sourceIds;
    recentTargetIds = targetIds;

    // A stored import counts only when its content still gives its id: an
    // entry edited or damaged in the file is not offered as what it was.
    recentImports.clear();
    for (const auto& model : importedModels)
    {
        const auto form = kv::formFromWord (model.form.toStdString());
        if (!form)
            continue;
        auto imported = kv::ImportedProfile::fromStored (model.name.toStdString(), *form, model.responseDb);
        if (imported != nullptr && fromUtf8 (imported->contentId()) == model.id && importedForId (model.id) == nullptr)
            recentImports.push_back (std::move (imported));
    }
    refreshRecentModels();
}
