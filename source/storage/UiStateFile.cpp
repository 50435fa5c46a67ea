/*
 * Stores the editor's per-user UiState as one JSON object and reads it back. On load, the two
 * recent lists and the imported models are always replaced, capped, trimmed and deduplicated on
 * the way in, while each notice field changes only where the file holds a usable value, so an
 * older or partial file keeps the caller's values for the rest. Saving builds the object from
 * every field, writes it to a hidden temporary file beside the target and moves that over the
 * target only after the write has succeeded.
 */
#include "storage/UiStateFile.h"

#include "storage/JsonReading.h"

#include "catalogue/HeadphoneProfile.h"
#include "catalogue/MeasurementRecipe.h"

#include <algorithm>
#include <cmath>

namespace ostrelo::kv
{
namespace
{
// These names are the file's format: renaming one makes files already written load without that
// field.
const juce::Identifier recentSourceKey{"recentSource"};
const juce::Identifier recentTargetKey{"recentTarget"};
const juce::Identifier importedModelsKey{"importedModels"};
const juce::Identifier idKey{"id"}, nameKey{"name"}, formKey{"form"}, responseKey{"responseDb"};
const juce::Identifier noticeEnabledKey{"noticeEnabled"};
const juce::Identifier noticeLine1Key{"noticeLine1"};
const juce::Identifier noticeLine2Key{"noticeLine2"};
const juce::Identifier noticeUrlKey{"noticeUrl"};
const juce::Identifier noticeLastCheckMsKey{"noticeLastCheckMs"};
const juce::Identifier noticeRefreshHoursKey{"noticeRefreshHours"};

// A key holding null reads as absent, like a missing key.
const juce::var* findValue (juce::DynamicObject& object, const juce::Identifier& key)
{
    auto* value = object.getProperties().getVarPointer (key);
    return (value == nullptr || value->isVoid() || value->isUndefined()) ? nullptr : value;
}

// Keeps at most maxRecentIds distinct, trimmed, non-empty ids in file order; for example [" a",
// "a", "", "b"] gives ["a", "b"], and a value that is not an array gives an empty list.
juce::StringArray readRecentList (juce::DynamicObject& object, const juce::Identifier& key)
{
    juce::StringArray ids;
    auto* value = findValue (object, key);
    if (value == nullptr || !value->isArray())
        return ids;

    for (const auto& element : *value->getArray())
    {
        // The cap counts ids kept, not elements read, so blanks and duplicates use up no slot.
        if (ids.size() >= UiState::maxRecentIds)
            break;

        const auto id = json::toText (element).trim();
        if (id.isNotEmpty() && !ids.contains (id))
            ids.add (id);
    }

    return ids;
}

// Entries whose parts are missing or of the wrong kind are skipped; whether a
// curve is a usable one is for the importer to judge, not the file reader.
constexpr double maxStoredLevelDb = 1000.0;

std::vector<StoredImportedModel> readImportedModels (juce::DynamicObject& object)
{
    std::vector<StoredImportedModel> models;
    auto* value = findValue (object, importedModelsKey);
    if (value == nullptr || !value->isArray())
        return models;

    for (const auto& element : *value->getArray())
    {
        // As with the recent lists, only models actually kept count towards maxImportedModels.
        if ((int) models.size() >= UiState::maxImportedModels)
            break;
        auto* entry = element.getDynamicObject();
        if (entry == nullptr)
            continue;

        StoredImportedModel model;
        const auto textOf = [entry] (const juce::Identifier& key)
        {
            auto* v = findValue (*entry, key);
            return v == nullptr ? juce::String() : json::toText (*v);
        };
        // Id and form are trimmed but the name is kept exactly as written.
        model.id = textOf (idKey).trim();
        model.name = textOf (nameKey);
        model.form = textOf (formKey).trim();

        // A curve is 121 levels on 0.01 dB steps; values are put back on
        // them so that what is saved reads back the same.
        auto* curve = findValue (*entry, responseKey);
        // An entry without an id, or whose curve is not an array of exactly kNumResponsePoints
        // elements, is dropped whole.
        if (model.id.isEmpty() || curve == nullptr || !curve->isArray() || curve->size() != kNumResponsePoints)
            continue;
        bool numbers = true;
        for (const auto& v : *curve->getArray())
        {
            // Anything that is not a JSON number, a numeric string such as "3" included, becomes
            // NaN so that the finiteness test rejects it.
            const double level = (v.isDouble() || v.isInt() || v.isInt64()) ? (double) v : std::nan ("");
            // Once numbers turns false it stays false and zeros fill the rest of the curve, only
            // for the whole model to be discarded below; a level beyond 1000 dB either way counts
            // as bad too.
            numbers = numbers && std::isfinite (level) && std::abs (level) <= maxStoredLevelDb;
            model.responseDb.push_back (numbers ? roundToDecimals (level, 2) : 0.0);
        }

        // The first entry with a given id wins; a later one with the same id is skipped even when
        // it is valid.
        const bool repeated = std::any_of (models.begin(), models.end(),
                                           [&model] (const StoredImportedModel& m) { return m.id == model.id; });
        if (numbers && !repeated)
            models.push_back (std::move (model));
    }
    return models;
}

juce::var toJsonArray (const juce::StringArray& ids)
{
    juce::Array<juce::var> array;
    for (const auto& id : ids)
        array.add (id);
    return array;
}
} // namespace

juce::File UiStateFile::defaultFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Ostrelo")
        .getChildFile ("Kavorin");
}

void UiStateFile::load (const juce::File& folder, UiState& state, const NoticeSettings& settings)
{
    const auto file = fileIn (folder);
    if (!file.existsAsFile())
        return;

    loadFromText (file.loadFileAsString(), state, settings);
}

void UiStateFile::loadFromText (const juce::String& text, UiState& state, const NoticeSettings& settings)
{
    const auto parsed = json::parseObject (text);
    auto* object = parsed.getDynamicObject();
    if (object == nullptr)
        return;

    // From here on the three lists are always replaced, so a file lacking them empties the
    // caller's recent lists and imported models.
    state.recentSourceIds = readRecentList (*object, recentSourceKey);
    state.recentTargetIds = readRecentList (*object, recentTargetKey);
    state.importedModels = readImportedModels (*object);

    // The notice fields below are only overwritten when the file holds them, so an older file
    // keeps the defaults.
    if (auto* value = findValue (*object, noticeEnabledKey))
        state.noticeEnabled = json::toBool (*value);

    const auto textOf = [object] (const juce::Identifier& key)
    {
        auto* value = findValue (*object, key);
        return value == nullptr ? juce::String() : json::toText (*value).trim();
    };

    // A line that is blank after trimming keeps the state's current line instead of clearing it.
    if (const auto line = textOf (noticeLine1Key); line.isNotEmpty())
        state.noticeLine1 = line;
    if (const auto line = textOf (noticeLine2Key); line.isNotEmpty())
        state.noticeLine2 = line;
    // A URL outside settings.baseUrl, or none at all, leaves the stored URL unchanged rather than
    // resetting it to the product page.
    if (const auto url = textOf (noticeUrlKey); isUrlUnderBase (url, settings.baseUrl))
        state.noticeUrl = url;

    // Taken without a range check; isDue treats 0 or less as never checked and a future time as
    // not yet due.
    if (auto* value = findValue (*object, noticeLastCheckMsKey))
        state.noticeLastCheckMs = json::toInt64 (*value);

    if (auto* value = findValue (*object, noticeRefreshHoursKey))
        state.noticeRefreshHours = json::toIntClamped (*value, UiState::minRefreshHours, UiState::maxRefreshHours);
}

juce::String UiStateFile::toText (const UiState& state)
{
    // The unique_ptr owns the object until release hands it to the var, whose reference count
    // frees it from then on.
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty (recentSourceKey, toJsonArray (state.recentSourceIds));
    object->setProperty (recentTargetKey, toJsonArray (state.recentTargetIds));
    // Only when there are any, so that a file without imports keeps the form
    // every earlier version wrote.
    if (!state.importedModels.empty())
    {
        juce::Array<juce::var> models;
        for (const auto& model : state.importedModels)
        {
            auto entry = std::make_unique<juce::DynamicObject>();
            entry->setProperty (idKey, model.id);
            entry->setProperty (nameKey, model.name);
            entry->setProperty (formKey, model.form);
            juce::Array<juce::var> curve;
            for (const double v : model.responseDb)
                curve.add (v);
            entry->setProperty (responseKey, curve);
            models.add (juce::var (entry.release()));
        }
        object->setProperty (importedModelsKey, models);
    }
    // The six notice keys are always written, whatever their values.
    object->setProperty (noticeEnabledKey, state.noticeEnabled);
    object->setProperty (noticeLine1Key, state.noticeLine1);
    object->setProperty (noticeLine2Key, state.noticeLine2);
    object->setProperty (noticeUrlKey, state.noticeUrl);
    object->setProperty (noticeLastCheckMsKey, state.noticeLastCheckMs);
    object->setProperty (noticeRefreshHoursKey, state.noticeRefreshHours);
    // true asks for the one-line form, and 15 is the most decimal places written for a double,
    // ample for levels kept to hundredths.
    return juce::JSON::toString (juce::var (object.release()), true, 15);
}

bool UiStateFile::save (const juce::File& folder, const UiState& state)
{
    // A folder that could not be created shows up below as a stream that failed to open.
    if (!folder.isDirectory())
        folder.createDirectory();

    const auto target = fileIn (folder);
    const auto text = toText (state);

    // The toolkit's replaceWithText moves the temporary file over the target
    // even when writing it failed (a full disk), which would swap a good file
    // for a truncated one. So the write is checked before the move.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        // The stream lives in its own block so the file is closed before the temporary is moved
        // over the target.
        juce::FileOutputStream out (temporary.getFile());
        if (!out.openedOk())
            return false;

        out.writeText (text, false, false, "\r\n");
        out.flush();
        // Returning here lets the TemporaryFile destructor delete the temporary, so the target
        // stays as it was.
        if (out.getStatus().failed())
            return false;
    }

    // False when the move itself fails; the target is then left as it was.
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace ostrelo::kv
